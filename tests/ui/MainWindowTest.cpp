#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "ProgramIdentity.h"
#include "platform/qt/QtTextField.h"
#include "tests/support/Fakes.h"
#include "ui/Main.h"

namespace {

// One main window per test, on the offscreen platform, with a recording pointer and a timer on a
// fake clock. The window is shown and active, with the focus where a test puts it.
class MainWindow : public testing::Test {
 protected:
  MainWindow() : input(clock, log) {
    auto owned = std::make_unique<ManualTimerDriver>(clock);
    driver = owned.get();
    form = std::make_unique<TfrmMain>(input, std::move(owned));
    form->DoCreate();
    form->Show();
    window = FindWindow();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }

  static QWidget* FindWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == "frmMain" && widget->isVisible()) return widget;
    }
    return nullptr;
  }

  template <class Widget = QWidget>
  Widget* Control(const char* name) const {
    auto* widget = window->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QWidget* Focus(const char* name) const {
    QWidget* widget = Control(name);
    widget->setFocus(Qt::OtherFocusReason);
    return widget;
  }

  std::vector<std::string> log;
  FakeClock clock;
  RecordingInput input;
  ManualTimerDriver* driver = nullptr;
  std::unique_ptr<TfrmMain> form;
  QWidget* window = nullptr;
};

TEST_F(MainWindow, IsBuiltFromItsDesign) {
  EXPECT_EQ(window->windowTitle(), "Quenvar (v" QUENVAR_VERSION ")");
  EXPECT_EQ(window->minimumSize(), QSize(251, 73));
  EXPECT_EQ(window->maximumSize(), QSize(251, 73));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window->font().pixelSize(), 12);
  EXPECT_TRUE(window->font().families().contains("IPAPGothic"));

  struct Row {
    const char* name;
    QRect geometry;
    QString text;
  };
  for (const Row& row : std::vector<Row>{
           {"edtClick", {88, 8, 50, 20}, "2000"},
           {"edtCount", {192, 8, 49, 20}, "0"},
           {"btnStart", {8, 40, 75, 25}, "開始(&S)"},
           {"btnStop", {88, 40, 75, 25}, "停止(&P)"},
           {"btnExit", {168, 40, 75, 25}, "終了(&X)"},
       }) {
    QWidget* widget = Control(row.name);
    EXPECT_EQ(widget->geometry(), row.geometry) << row.name;
    const QString text = widget->property("text").toString();
    EXPECT_EQ(text, row.text) << row.name;
  }
  for (const auto& [name, text] : std::vector<std::pair<const char*, QString>>{
           {"Label1", "クリック間隔"}, {"Label2", "カウント"}}) {
    auto* label = Control<QLabel>(name);
    EXPECT_EQ(label->text(), text);
    EXPECT_GT(label->width(), 0) << "a label sizes itself to its text";
  }
  EXPECT_EQ(Control<QLabel>("Label1")->pos(), QPoint(16, 12));
  EXPECT_EQ(Control<QLabel>("Label2")->pos(), QPoint(152, 12));

  auto* count = Control<QtTextField>("edtCount");
  EXPECT_TRUE(count->isReadOnly());
  EXPECT_EQ(count->palette().color(QPalette::Base), window->palette().color(QPalette::Button));
  EXPECT_FALSE(Control<QtTextField>("edtClick")->isReadOnly());
  EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));
}

TEST_F(MainWindow, AssistiveTechnologyNamesEveryControl) {
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  EXPECT_EQ(frame->text(QAccessible::Name), "Quenvar (v" QUENVAR_VERSION ")");

  struct Row {
    const char* name;
    QAccessible::Role role;
    QString accessibleName;
  };
  for (const Row& row : std::vector<Row>{
           {"edtClick", QAccessible::EditableText, "クリック間隔"},
           {"edtCount", QAccessible::EditableText, "カウント"},
           {"btnStart", QAccessible::Button, "開始(S)"},
           {"btnStop", QAccessible::Button, "停止(P)"},
           {"btnExit", QAccessible::Button, "終了(X)"},
       }) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Control(row.name));
    ASSERT_NE(accessible, nullptr) << row.name;
    EXPECT_EQ(accessible->role(), row.role) << row.name;
    EXPECT_EQ(accessible->text(QAccessible::Name), row.accessibleName) << row.name;
  }
}

TEST_F(MainWindow, FirstFocusIsStartAndTabFollowsTheTabOrderSelectingEditText) {
  EXPECT_EQ(QApplication::focusWidget(), Control("btnStart"));
  for (const char* expected : {"btnStop", "btnExit", "edtClick", "edtCount", "btnStart"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Control(expected)) << expected;
    if (auto* edit = qobject_cast<QtTextField*>(QApplication::focusWidget())) {
      EXPECT_EQ(edit->selectedText(), edit->text()) << expected;
    }
  }
  for (const char* expected : {"edtCount", "edtClick", "btnExit", "btnStop", "btnStart"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Control(expected)) << expected;
  }
}

TEST_F(MainWindow, TheButtonEnterWouldClickWearsTheDefaultBorder) {
  struct Row {
    const char* focus;
    const char* drawnAsDefault;
  };
  for (const Row& row : std::vector<Row>{{"btnStart", "btnStart"},
                                         {"btnStop", "btnStop"},
                                         {"btnExit", "btnExit"},
                                         {"edtClick", "btnStart"},
                                         {"edtCount", "btnStart"}}) {
    Focus(row.focus);
    for (const char* button : {"btnStart", "btnStop", "btnExit"}) {
      EXPECT_EQ(Control<QPushButton>(button)->isDefault(),
                std::string(button) == row.drawnAsDefault)
          << "focus on " << row.focus << ", button " << button;
    }
  }
}

TEST_F(MainWindow, CommandsFromOutsideActAsTheButtonsAndItsStateIsPublished) {
  form->btnStopClick(nullptr);  // the state other tests left behind goes
  std::vector<RunState> published;
  Application().OnRunStateChanged = [&](const RunState& state) { published.push_back(state); };
  form->edtClick.SetText("100");

  ASSERT_TRUE(Application().PerformRunCommand(RunCommand::Start));
  EXPECT_TRUE(form->Timer1.Enabled());
  EXPECT_EQ(form->Timer1.Interval(), 100U) << "Start reads the interval field as the button does";
  driver->RunFor(250ms);
  ASSERT_TRUE(Application().PerformRunCommand(RunCommand::Toggle));
  EXPECT_FALSE(form->Timer1.Enabled());
  form->edtClick.SetText("300");
  ASSERT_TRUE(Application().PerformRunCommand(RunCommand::Toggle));
  EXPECT_EQ(form->Timer1.Interval(), 300U);
  ASSERT_TRUE(Application().PerformRunCommand(RunCommand::Stop));
  ASSERT_TRUE(Application().PerformRunCommand(RunCommand::Stop));

  EXPECT_EQ(published, (std::vector<RunState>{
                           {true, 0}, {true, 1}, {true, 2}, {false, 2}, {true, 0}, {false, 0}}));
  EXPECT_EQ(Application().CurrentRunState(), (RunState{false, 0}));
  EXPECT_EQ(input.pressTimes.size(), 2U);
  Application().OnRunStateChanged = nullptr;
}

// What a key did, told apart by the run it leaves behind: the window is running with interval 555
// and then the interval field says 777, so Start, Stop and Exit each leave their own trace.
enum class Effect { Start, Stop, Exit, Nothing, TypedIntoInterval };

struct KeyCase {
  const char* focus;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  Effect effect;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << "key " << QTest::toString(QKeySequence(c.key | c.modifiers)) << " on " << c.focus;
}

class KeyInWindow : public MainWindow, public testing::WithParamInterface<KeyCase> {
 protected:
  Effect Observed() const {
    if (!window->isVisible()) return Effect::Exit;
    if (form->edtClick.Text() != "777") return Effect::TypedIntoInterval;
    if (!form->Timer1.Enabled()) return Effect::Stop;
    return form->Timer1.Interval() == 777 ? Effect::Start : Effect::Nothing;
  }
};

TEST_P(KeyInWindow, RunsItsCommandOrGoesToTheFocusedControl) {
  form->edtClick.SetText("555");
  form->btnStartClick(nullptr);
  form->edtClick.SetText("777");
  QWidget* focus = Focus(GetParam().focus);

  QTest::keyClick(focus, GetParam().key, GetParam().modifiers);

  EXPECT_EQ(Observed(), GetParam().effect);
  if (GetParam().effect != Effect::Exit) {
    EXPECT_EQ(QApplication::focusWidget(), focus) << "the focus stays where it was";
  }
}

constexpr auto kNone = Qt::NoModifier;
constexpr auto kAlt = Qt::AltModifier;

INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, KeyInWindow,
    testing::Values(KeyCase{"btnStart", Qt::Key_F10, kNone, Effect::Start},
                    KeyCase{"edtClick", Qt::Key_F10, kNone, Effect::Start},
                    KeyCase{"edtCount", Qt::Key_F10, Qt::ShiftModifier, Effect::Start},
                    KeyCase{"btnExit", Qt::Key_F10, Qt::ControlModifier, Effect::Start},
                    KeyCase{"btnStop", Qt::Key_F10, kAlt, Effect::Start},
                    KeyCase{"edtClick", Qt::Key_F11, kNone, Effect::Stop},
                    KeyCase{"btnStart", Qt::Key_F11, Qt::ControlModifier, Effect::Stop},
                    KeyCase{"edtClick", Qt::Key_F12, kNone, Effect::Exit},
                    KeyCase{"btnStop", Qt::Key_F12, kAlt, Effect::Exit},
                    KeyCase{"btnStart", Qt::Key_F9, kNone, Effect::Nothing},
                    KeyCase{"edtClick", Qt::Key_F1, kNone, Effect::Nothing}));

INSTANTIATE_TEST_SUITE_P(
    EnterAndEsc, KeyInWindow,
    testing::Values(KeyCase{"btnStart", Qt::Key_Return, kNone, Effect::Start},
                    KeyCase{"btnStop", Qt::Key_Return, kNone, Effect::Stop},
                    KeyCase{"btnExit", Qt::Key_Return, kNone, Effect::Exit},
                    KeyCase{"edtClick", Qt::Key_Return, kNone, Effect::Start},
                    KeyCase{"edtCount", Qt::Key_Enter, Qt::KeypadModifier, Effect::Start},
                    KeyCase{"edtClick", Qt::Key_Return, Qt::ControlModifier, Effect::Nothing},
                    KeyCase{"btnStart", Qt::Key_Escape, kNone, Effect::Stop},
                    KeyCase{"btnExit", Qt::Key_Escape, kNone, Effect::Stop},
                    KeyCase{"edtClick", Qt::Key_Escape, kNone, Effect::Stop},
                    KeyCase{"edtCount", Qt::Key_Escape, kNone, Effect::Stop},
                    KeyCase{"btnStart", Qt::Key_Escape, Qt::ShiftModifier, Effect::Nothing}));

INSTANTIATE_TEST_SUITE_P(AccessLetters, KeyInWindow,
                         testing::Values(KeyCase{"edtClick", Qt::Key_S, kAlt, Effect::Start},
                                         KeyCase{"edtCount", Qt::Key_P, kAlt, Effect::Stop},
                                         KeyCase{"btnStart", Qt::Key_X, kAlt, Effect::Exit},
                                         KeyCase{"btnStop", Qt::Key_S, kNone, Effect::Start},
                                         KeyCase{"btnStart", Qt::Key_P, kNone, Effect::Stop},
                                         KeyCase{"btnStop", Qt::Key_X, kNone, Effect::Exit},
                                         KeyCase{"edtClick", Qt::Key_S, kNone,
                                                 Effect::TypedIntoInterval},
                                         KeyCase{"btnStart", Qt::Key_Q, kAlt, Effect::Nothing},
                                         KeyCase{"btnStop", Qt::Key_Space, kNone, Effect::Stop},
                                         KeyCase{"btnExit", Qt::Key_Space, kNone, Effect::Exit}));

TEST_F(MainWindow, TypingAnAccessLetterInTheIntervalFieldTypesIt) {
  Focus("edtClick");
  QTest::keyClicks(QApplication::focusWidget(), "spx");
  EXPECT_EQ(form->edtClick.Text(), "2000spx");
  EXPECT_FALSE(form->Timer1.Enabled());
}

TEST_F(MainWindow, ATickShowsTheCountInTheCountField) {
  form->edtClick.SetText("100");
  QTest::keyClick(Focus("edtClick"), Qt::Key_F10);
  driver->RunFor(250ms);
  EXPECT_EQ(Control<QtTextField>("edtCount")->text(), "2");
  EXPECT_EQ(input.pressTimes.size(), 2u);
}

// A 10 MiB interval text, zeros ending in 100, pasted over the field's text: Start reads all of
// it, the keys that follow are answered, and a copy gives it back whole.
TEST_F(MainWindow, AnIntervalTextOfTenMebibytesIsReadWholeAndCopiedBackWhole) {
  const QString text = QString((10 << 20) - 3, u'0') + "100";
  QGuiApplication::clipboard()->setText(text);
  QWidget* field = Focus("edtClick");
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_F10);
  EXPECT_EQ(form->Timer1.Interval(), 100u);
  driver->RunFor(250ms);
  EXPECT_EQ(Control<QtTextField>("edtCount")->text(), "2");

  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, "5");
  QTest::keyClick(field, Qt::Key_F10);
  EXPECT_EQ(form->Timer1.Interval(), 105u);

  QGuiApplication::clipboard()->clear();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text.chopped(1) + "5");
  EXPECT_EQ(form->edtClick.Text(), (text.chopped(1) + "5").toStdString());
}

TEST_F(MainWindow, NoTimerShowsTheErrorBoxAndTheWindowCarriesOn) {
  driver->failToArm = true;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    box->accept();
  });

  QTest::keyClick(Focus("edtClick"), Qt::Key_F10);

  EXPECT_EQ(caption.toStdString(), Application().Title());
  EXPECT_EQ(text, "タイマーを取得できません.");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(form->Timer1.Enabled()) << "left running, without ticks";

  driver->failToArm = false;
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(Focus("edtClick"), Qt::Key_F11);
  QTest::keyClick(Focus("edtClick"), Qt::Key_F10);
  driver->RunFor(2000ms);
  EXPECT_EQ(Control<QtTextField>("edtCount")->text(), "1");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The window's own clicks go to a recorder; the platform is Qt's offscreen one.
  FakeClock unusedClock;
  std::vector<std::string> unusedLog;
  Application().UseInput(std::make_unique<RecordingInput>(unusedClock, unusedLog));
  Application().Initialize();
  return RUN_ALL_TESTS();
}
