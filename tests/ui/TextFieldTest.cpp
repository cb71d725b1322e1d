#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtTextField.h"

namespace {

// A window holding the field, a QLineEdit to compare it with, and a button that takes the focus
// from both; the caret does not blink, so that what is drawn does not depend on when.
class TextField : public testing::Test {
 protected:
  TextField() {
    QApplication::setCursorFlashTime(0);
    window.setGeometry(0, 0, 200, 100);
    QFont font;
    font.setFamilies({"MS PGothic", "IPAPGothic"});
    font.setPixelSize(12);
    window.setFont(font);
    button.setGeometry(150, 10, 40, 20);
    field.setGeometry(10, 10, 50, 20);
    lineEdit.setGeometry(10, 40, 50, 20);
    lineEdit.setMaxLength(std::numeric_limits<int>::max());
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    button.setFocus();
    QGuiApplication::clipboard()->clear();
  }
  ~TextField() override { QApplication::setCursorFlashTime(1000); }

  // The field focused with the caret at the end of text, nothing selected.
  void Enter(const QString& text) {
    field.setText(text);
    field.setFocus(Qt::OtherFocusReason);
  }

  // Runs a step on both widgets and says whether the caret then stands in the same place.
  static QRect CaretOf(QWidget& widget) {
    widget.repaint();  // QLineEdit scrolls when it paints
    return widget.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  }

  QWidget window;
  QPushButton button{"x", &window};
  QtTextField field{&window};
  QLineEdit lineEdit{&window};
};

// The field draws what QLineEdit draws: frame, font, colours, text, selection and caret.
TEST_F(TextField, LooksLikeQLineEdit) {
  struct Row {
    const char* what;
    QString text;
    bool readOnly;
    std::function<void(QWidget&)> setUp;
  };
  const auto tabInto = [](QWidget& widget) { widget.setFocus(Qt::TabFocusReason); };
  const auto caretAtEnd = [](QWidget& widget) { widget.setFocus(Qt::OtherFocusReason); };
  const auto nothing = [](QWidget&) {};
  for (const Row& row : std::vector<Row>{
           {"unfocused", "2000", false, nothing},
           {"empty", "", false, nothing},
           {"Japanese", "間隔", false, nothing},
           {"entered by Tab, all selected", "2000", false, tabInto},
           {"focused, caret at the end", "2000", false, caretAtEnd},
           {"read-only", "42", true, nothing},
           {"read-only, entered by Tab", "42", true, tabInto},
       }) {
    button.setFocus();
    QPalette palette = window.palette();
    if (row.readOnly) palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field.setPalette(palette);
    lineEdit.setPalette(palette);
    field.setReadOnly(row.readOnly);
    lineEdit.setReadOnly(row.readOnly);
    field.setText(row.text);
    lineEdit.setText(row.text);
    row.setUp(field);
    const QImage fieldImage = field.grab().toImage();
    row.setUp(lineEdit);
    EXPECT_EQ(fieldImage, lineEdit.grab().toImage()) << row.what;
  }
}

// Where QLineEdit scrolls its text, the field does too: the caret stands where QLineEdit's does
// after each step, with text too long for the field.
TEST_F(TextField, ScrollsAsQLineEdit) {
  const QString text = "1234567890123456789012345";
  field.setText(text);
  lineEdit.setText(text);
  struct Step {
    const char* what;
    std::function<void(QWidget&)> apply;
  };
  // Each key is followed by a repaint, as the event loop paints after each; QLineEdit decides
  // where to scroll when it paints.
  const auto keys = [](std::vector<Qt::Key> sequence) {
    return [sequence](QWidget& widget) {
      for (Qt::Key key : sequence) {
        QTest::keyClick(&widget, key);
        widget.repaint();
      }
    };
  };
  for (const Step& step : std::vector<Step>{
           {"set, caret at the end", [](QWidget& widget) { widget.setFocus(); }},
           {"Home", keys({Qt::Key_Home})},
           {"End", keys({Qt::Key_End})},
           {"back to just inside the left edge",
            keys({Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left,
                  Qt::Key_Left, Qt::Key_Left, Qt::Key_Left})},
           {"one past the left edge", keys({Qt::Key_Left, Qt::Key_Left})},
           {"right again", keys({Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})},
           {"deleting at the end pulls the text back",
            keys({Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace})},
           {"typing at the start", keys({Qt::Key_Home, Qt::Key_7, Qt::Key_8})},
           {"deleting until it fits", keys(std::vector<Qt::Key>(16, Qt::Key_Delete))},
       }) {
    step.apply(field);
    step.apply(lineEdit);
    ASSERT_EQ(field.text(), lineEdit.text()) << step.what;
    EXPECT_EQ(CaretOf(field), CaretOf(lineEdit)) << step.what;
  }
}

struct KeyCase {
  const char* what;
  QString text;  // the field is entered with the caret at its end
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  QString typed;  // typed after the keys
  QString expectedText;
  QString expectedSelection;
  int expectedCaret;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class EditingKeys : public TextField, public testing::WithParamInterface<KeyCase> {};

TEST_P(EditingKeys, EditAsInQLineEdit) {
  const KeyCase& c = GetParam();
  Enter(c.text);
  for (const auto& [key, modifiers] : c.keys) QTest::keyClick(&field, key, modifiers);
  QTest::keyClicks(&field, c.typed);
  EXPECT_EQ(field.text(), c.expectedText);
  EXPECT_EQ(field.selectedText(), c.expectedSelection);
  EXPECT_EQ(field.cursorPosition(), c.expectedCaret);
}

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
const QString kFace = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units

INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    testing::Values(
        KeyCase{"Backspace at the end", "2000", {{Qt::Key_Backspace, kNone}}, "", "200", "", 3},
        KeyCase{"Delete at the start",
                "2000",
                {{Qt::Key_Home, kNone}, {Qt::Key_Delete, kNone}},
                "",
                "000",
                "",
                0},
        KeyCase{"typing in the middle",
                "2000",
                {{Qt::Key_Left, kNone}, {Qt::Key_Left, kNone}},
                "5",
                "20500",
                "",
                3},
        KeyCase{"Shift+Home selects, typing replaces",
                "2000",
                {{Qt::Key_Home, kShift}},
                "7",
                "7",
                "",
                1},
        KeyCase{"Shift+Right selects",
                "2000",
                {{Qt::Key_Home, kNone}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
                "",
                "2000",
                "20",
                2},
        KeyCase{"Shift+End from the middle",
                "2000",
                {{Qt::Key_Home, kNone}, {Qt::Key_Right, kNone}, {Qt::Key_End, kShift}},
                "",
                "2000",
                "000",
                4},
        KeyCase{"Right ends a selection at its end",
                "2000",
                {{Qt::Key_Home, kNone}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kNone}},
                "",
                "2000",
                "",
                1},
        KeyCase{"Left ends a selection at its start",
                "2000",
                {{Qt::Key_A, kCtrl}, {Qt::Key_Left, kNone}},
                "",
                "2000",
                "",
                0},
        KeyCase{"Delete takes the selection",
                "2000",
                {{Qt::Key_Left, kShift}, {Qt::Key_Delete, kNone}},
                "",
                "200",
                "",
                3},
        KeyCase{"Ctrl+A and typing replace everything",
                "2000",
                {{Qt::Key_A, kCtrl}},
                "15",
                "15",
                "",
                2},
        KeyCase{
            "Ctrl with a letter types nothing", "2000", {{Qt::Key_B, kCtrl}}, "", "2000", "", 4},
        KeyCase{"Left steps over a character of two code units",
                "a" + kFace + "b",
                {{Qt::Key_Left, kNone}, {Qt::Key_Left, kNone}},
                "",
                "a" + kFace + "b",
                "",
                1},
        KeyCase{"Backspace takes both code units",
                "a" + kFace + "b",
                {{Qt::Key_Left, kNone}, {Qt::Key_Backspace, kNone}},
                "",
                "ab",
                "",
                1},
        KeyCase{"Delete takes a letter with its accent",
                QString::fromUtf8("e\xCC\x81x"),
                {{Qt::Key_Home, kNone}, {Qt::Key_Delete, kNone}},
                "",
                "x",
                "",
                0},
        KeyCase{"Backspace takes the accent alone",
                QString::fromUtf8("e\xCC\x81x"),
                {{Qt::Key_Left, kNone}, {Qt::Key_Backspace, kNone}},
                "",
                "ex",
                "",
                1}));

TEST_F(TextField, UndoTakesBackTypingAsOneAndRedoPutsItBack) {
  Enter("2000");
  QTest::keyClicks(&field, "12");
  QTest::keyClick(&field, Qt::Key_Backspace);
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(field.text(), "200012");
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(field.text(), "2000");
  EXPECT_EQ(field.cursorPosition(), 4);
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(field.text(), "2000") << "nothing before the field was entered";
  QTest::keySequence(&field, QKeySequence::Redo);
  EXPECT_EQ(field.text(), "200012");
  QTest::keySequence(&field, QKeySequence::Redo);
  EXPECT_EQ(field.text(), "20001");

  QGuiApplication::clipboard()->setText("99");
  QTest::keyClick(&field, Qt::Key_A, kCtrl);
  QTest::keyClick(&field, Qt::Key_V, kCtrl);
  EXPECT_EQ(field.text(), "99");
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(field.text(), "20001");
  EXPECT_EQ(field.selectedText(), "20001") << "the selection the paste replaced";

  field.setText("5");
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(field.text(), "5") << "a text set by the program starts a new history";
}

TEST_F(TextField, CutCopyAndPasteGoThroughTheClipboard) {
  QClipboard& clipboard = *QGuiApplication::clipboard();
  Enter("12345");
  QTest::keyClick(&field, Qt::Key_Left, kShift);
  QTest::keyClick(&field, Qt::Key_Left, kShift);
  QTest::keyClick(&field, Qt::Key_C, kCtrl);
  EXPECT_EQ(clipboard.text(), "45");
  EXPECT_EQ(field.text(), "12345");
  QTest::keyClick(&field, Qt::Key_X, kCtrl);
  EXPECT_EQ(clipboard.text(), "45");
  EXPECT_EQ(field.text(), "123");
  QTest::keyClick(&field, Qt::Key_Home);
  QTest::keyClick(&field, Qt::Key_V, kCtrl);
  EXPECT_EQ(field.text(), "45123");
  EXPECT_EQ(field.cursorPosition(), 2);
  // Nothing selected: Ctrl+C leaves the clipboard as it was.
  QTest::keyClick(&field, Qt::Key_C, kCtrl);
  EXPECT_EQ(clipboard.text(), "45");
}

TEST_F(TextField, ReadOnlySelectsAndCopiesButNeverChanges) {
  field.setReadOnly(true);
  field.setText("42");
  field.setFocus(Qt::TabFocusReason);
  EXPECT_EQ(field.selectedText(), "42");
  QTest::keyClick(&field, Qt::Key_C, kCtrl);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "42");
  QTest::keyClick(&field, Qt::Key_X, kCtrl);
  QTest::keyClick(&field, Qt::Key_V, kCtrl);
  QTest::keyClicks(&field, "7");
  QTest::keyClick(&field, Qt::Key_Backspace);
  QTest::keyClick(&field, Qt::Key_Delete);
  QInputMethodEvent commit;
  commit.setCommitString("9");
  QApplication::sendEvent(&field, &commit);
  EXPECT_EQ(field.text(), "42");
  EXPECT_FALSE(field.inputMethodQuery(Qt::ImEnabled).toBool());
  QTest::keyClick(&field, Qt::Key_End);
  QTest::keyClick(&field, Qt::Key_Left, kShift);
  EXPECT_EQ(field.selectedText(), "2");
}

TEST_F(TextField, KeyboardEntrySelectsAllAndLeavingDeselects) {
  field.setText("2000");
  for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason}) {
    field.setFocus(reason);
    EXPECT_EQ(field.selectedText(), "2000") << reason;
    button.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(field.selectedText(), "") << reason;
  }
  QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, QPoint(45, 10));
  EXPECT_TRUE(field.hasFocus());
  EXPECT_EQ(field.selectedText(), "") << "a click puts the caret, it selects nothing";
  EXPECT_EQ(field.cursorPosition(), 4);
}

TEST_F(TextField, MouseSetsTheCaretAndSelects) {
  Enter("12 34");
  QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
  EXPECT_EQ(field.cursorPosition(), 0);
  QTest::mouseClick(&field, Qt::LeftButton, Qt::ShiftModifier, QPoint(48, 10));
  EXPECT_EQ(field.selectedText(), "12 34");

  QTest::mousePress(&field, Qt::LeftButton, Qt::NoModifier, QPoint(48, 10));
  QMouseEvent drag(QEvent::MouseMove, QPointF(2, 10), field.mapToGlobal(QPointF(2, 10)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&field, &drag);
  QTest::mouseRelease(&field, Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
  EXPECT_EQ(field.selectedText(), "12 34");
  EXPECT_EQ(field.cursorPosition(), 0) << "the caret follows the drag";

  QTest::mouseDClick(&field, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
  EXPECT_EQ(field.selectedText(), "34");
}

// Dragging past either edge of a text too long for the field scrolls it, a character at a time.
TEST_F(TextField, DraggingPastAnEdgeScrollsOn) {
  Enter("123456789012345678901234567890");
  QTest::keyClick(&field, Qt::Key_Home);
  QTest::mousePress(&field, Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
  const auto dragTo = [this](int x, int times) {
    for (int i = 0; i < times; ++i) {
      QMouseEvent drag(QEvent::MouseMove, QPointF(x, 10), field.mapToGlobal(QPointF(x, 10)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&field, &drag);
    }
  };
  dragTo(60, 1);
  EXPECT_GT(field.selectedText().size(), 0);
  EXPECT_LT(field.selectedText().size(), 15) << "a step past the edge is a step, not a leap";
  dragTo(60, 40);
  EXPECT_EQ(field.selectedText(), field.text());
  dragTo(-10, 40);
  EXPECT_EQ(field.cursorPosition(), 0);
  QTest::mouseRelease(&field, Qt::LeftButton, Qt::NoModifier, QPoint(-10, 10));
}

TEST_F(TextField, InputMethodTextArrives) {
  Enter("20");
  QInputMethodEvent composing("ひゃく", {});
  QApplication::sendEvent(&field, &composing);
  EXPECT_EQ(field.text(), "20") << "text being composed is not in the field yet";
  QInputMethodEvent commit;
  commit.setCommitString("１００");
  QApplication::sendEvent(&field, &commit);
  EXPECT_EQ(field.text(), "20１００");
  EXPECT_EQ(field.cursorPosition(), 5);

  // An input method may replace text next to the caret: here the last two characters.
  QInputMethodEvent replace;
  replace.setCommitString("〇", -2, 2);
  QApplication::sendEvent(&field, &replace);
  EXPECT_EQ(field.text(), "20１〇");

  QTest::keyClick(&field, Qt::Key_A, kCtrl);
  QInputMethodEvent overSelection;
  overSelection.setCommitString("5");
  QApplication::sendEvent(&field, &overSelection);
  EXPECT_EQ(field.text(), "5") << "committed text replaces the selection";
}

// The input method is told about the text near the caret only: all of it would be megabytes
// passed to it on every change.
TEST_F(TextField, InputMethodSeesTheTextNearTheCaret) {
  QString text(10 << 20, u'0');
  for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(static_cast<char16_t>(u'0' + i % 10));
  Enter(text);
  for (const qsizetype caret : {qsizetype{0}, text.size() / 2 + 3, text.size()}) {
    // Input methods move the caret with a selection attribute.
    QInputMethodEvent moveCaret({}, {{QInputMethodEvent::Selection, int(caret), 0, {}}});
    QApplication::sendEvent(&field, &moveCaret);
    ASSERT_EQ(field.cursorPosition(), caret);
    const QString around = field.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int position = field.inputMethodQuery(Qt::ImCursorPosition).toInt();
    EXPECT_LE(around.size(), 1024) << caret;
    EXPECT_EQ(text.mid(caret - position, around.size()), around) << caret;
  }
}

// A text of 10 MiB stays whole through typing, Backspace, Home and End, undo and a copy.
TEST_F(TextField, TenMebibytesStayWhole) {
  const QString text = QString(10 << 20, u'0') + "100";
  QGuiApplication::clipboard()->setText(text);
  field.setText("2000");
  field.setFocus(Qt::TabFocusReason);
  QTest::keyClick(&field, Qt::Key_V, kCtrl);
  ASSERT_EQ(field.text(), text);
  QTest::keyClick(&field, Qt::Key_Backspace);
  QTest::keyClicks(&field, "5");
  QTest::keyClick(&field, Qt::Key_Home);
  QTest::keyClicks(&field, "7");
  EXPECT_EQ(field.text(), "7" + text.chopped(1) + "5");
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(field.text(), text);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(&field, Qt::Key_A, kCtrl);
  QTest::keyClick(&field, Qt::Key_C, kCtrl);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

// The context menu offers what QLineEdit's offers in the same state, and its entries act.
TEST_F(TextField, ContextMenuIsQLineEdits) {
  const auto entries = [](const QMenu& menu) {
    std::vector<std::string> found;
    for (const QAction* action : menu.actions()) {
      found.push_back(action->isSeparator()
                          ? "-"
                          : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    return found;
  };
  const auto fieldMenu = [this, &entries] {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            field.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_NE(menu, nullptr);
    return menu;
  };
  struct Row {
    const char* what;
    bool readOnly;
    bool selectAll;
    bool clipboardHasText;
    bool typed;  // something to undo
  };
  for (const Row& row : std::vector<Row>{{"nothing selected", false, false, false, false},
                                         {"all selected, clipboard full", false, true, true, true},
                                         {"read-only", true, false, false, false},
                                         {"read-only, all selected", true, true, true, false}}) {
    // Each widget is set up and asked for its menu while it has the focus: leaving deselects.
    const auto setUp = [&row](QWidget& widget) {
      widget.setProperty("text", "2000");
      widget.setFocus(Qt::OtherFocusReason);
      if (row.typed) QTest::keyClicks(&widget, "1");
      if (row.selectAll) QTest::keyClick(&widget, Qt::Key_A, kCtrl);
    };
    if (row.clipboardHasText) {
      QGuiApplication::clipboard()->setText("7");
    } else {
      QGuiApplication::clipboard()->clear();
    }
    lineEdit.setReadOnly(row.readOnly);
    setUp(lineEdit);
    std::unique_ptr<QMenu> expected(lineEdit.createStandardContextMenu());
    field.setReadOnly(row.readOnly);
    setUp(field);
    QMenu* menu = fieldMenu();
    ASSERT_NE(menu, nullptr) << row.what;
    EXPECT_EQ(entries(*menu), entries(*expected)) << row.what;
    menu->close();
  }

  field.setReadOnly(false);
  field.setText("2000");
  QMenu* menu = fieldMenu();
  ASSERT_NE(menu, nullptr);
  for (QAction* action : menu->actions()) {
    if (action->text().startsWith("Select All")) action->trigger();
  }
  menu->close();
  EXPECT_EQ(field.selectedText(), "2000");
}

// A screen reader reads the text, the caret and the selection, and can move them, as in QLineEdit.
TEST_F(TextField, AssistiveTechnologyReadsAndMovesTheTextCaretAndSelection) {
  Enter("2000");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_EQ(accessible->text(QAccessible::Value), "2000");
  EXPECT_TRUE(accessible->state().editable);
  EXPECT_FALSE(accessible->state().readOnly);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 4);
  EXPECT_EQ(text->text(0, text->characterCount()), "2000");
  EXPECT_EQ(text->cursorPosition(), 4);
  EXPECT_EQ(text->selectionCount(), 0);

  text->setSelection(0, 1, 3);
  EXPECT_EQ(field.selectedText(), "00");
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(1, 3));
  text->setCursorPosition(2);
  EXPECT_EQ(field.cursorPosition(), 2);
  EXPECT_EQ(text->selectionCount(), 0);
  // The second character is in view: its box lies inside the field, and a point in it names it.
  const QRect box = text->characterRect(1);
  EXPECT_TRUE(field.rect().translated(field.mapToGlobal(QPoint(0, 0))).contains(box));
  EXPECT_EQ(text->offsetAtPoint(box.center() - QPoint(box.width() / 4, 0)), 1);

  field.setReadOnly(true);
  EXPECT_FALSE(accessible->state().editable);
  EXPECT_TRUE(accessible->state().readOnly);
}

}  // namespace
