#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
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

  // Both widgets wide enough for a line of words.
  void Widen() {
    field.setGeometry(10, 10, 180, 20);
    lineEdit.setGeometry(10, 40, 180, 20);
  }

  // What a user's double-click sends.
  static void DoubleClick(QWidget& widget, QPoint at) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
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
  QString text;  // entered with the caret at its end
  std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  QString typed;  // typed after the keys
  QString expectedText;
  QString expectedSelection;
  int expectedCaret;
  bool readOnly = false;
  // Qt's offscreen platform keys this as Windows does, where QLineEdit moves on from a selection's
  // edge; the field keeps to Linux desktops' rule, so QLineEdit here is no reference.
  bool desktopRule = false;
  // QLineEdit before this Qt deleted the word beyond a selection too, a fault Qt has mended: the
  // field deletes the selection alone, and older QLineEdits are no reference.
  int sameAsQLineEditFrom = 0;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class EditingKeys : public TextField, public testing::WithParamInterface<KeyCase> {};

// The keys, then the typing, on the field and on QLineEdit: the same text, selection and caret.
TEST_P(EditingKeys, EditAsInQLineEdit) {
  const KeyCase& c = GetParam();
  const auto edit = [&c](auto& widget) {
    widget.setReadOnly(c.readOnly);
    widget.setText(c.text);
    widget.setFocus(Qt::OtherFocusReason);
    for (const auto& [key, modifiers] : c.keys) QTest::keyClick(&widget, key, modifiers);
    QTest::keyClicks(&widget, c.typed);
    return std::tuple(widget.text().toStdString(), widget.selectedText().toStdString(),
                      widget.cursorPosition());
  };
  const auto edited = edit(field);
  EXPECT_EQ(edited, std::tuple(c.expectedText.toStdString(), c.expectedSelection.toStdString(),
                               c.expectedCaret));
  if (!c.desktopRule && QT_VERSION >= c.sameAsQLineEditFrom) {
    EXPECT_EQ(edited, edit(lineEdit)) << "QLineEdit";
  }
}

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
const QString kFace = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
const QString kJapanese = QString::fromUtf8("間隔を入力 して");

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
                1,
                false,
                true},
        KeyCase{"Left ends a selection at its start",
                "2000",
                {{Qt::Key_A, kCtrl}, {Qt::Key_Left, kNone}},
                "",
                "2000",
                "",
                0,
                false,
                true},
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

INSTANTIATE_TEST_SUITE_P(
    WordKeys, EditingKeys,
    testing::Values(
        KeyCase{"Ctrl+Left steps back a word at a time, punctuation a word of its own",
                "1,000.5 ms",
                {{Qt::Key_Left, kCtrl}, {Qt::Key_Left, kCtrl}, {Qt::Key_Left, kCtrl}},
                "",
                "1,000.5 ms",
                "",
                5},
        KeyCase{"Ctrl+Right stops after the spaces that end a word",
                "foo.bar  baz",
                {{Qt::Key_Home, kNone},
                 {Qt::Key_Right, kCtrl},
                 {Qt::Key_Right, kCtrl},
                 {Qt::Key_Right, kCtrl}},
                "",
                "foo.bar  baz",
                "",
                9},
        KeyCase{"Ctrl+Right at the end stays there",
                "2000",
                {{Qt::Key_Right, kCtrl}},
                "",
                "2000",
                "",
                4},
        KeyCase{"Ctrl+Left at the start stays there",
                "2000",
                {{Qt::Key_Home, kNone}, {Qt::Key_Left, kCtrl}},
                "",
                "2000",
                "",
                0},
        KeyCase{"Japanese runs to a space as one word",
                kJapanese,
                {{Qt::Key_Home, kNone}, {Qt::Key_Right, kCtrl}},
                "",
                kJapanese,
                "",
                6},
        KeyCase{"a full-width space ends a word",
                QString::fromUtf8("１２３　４５６"),
                {{Qt::Key_Left, kCtrl}},
                "",
                QString::fromUtf8("１２３　４５６"),
                "",
                4},
        KeyCase{"Ctrl+Right steps over a character of two code units",
                "a" + kFace + " b",
                {{Qt::Key_Home, kNone}, {Qt::Key_Right, kCtrl}},
                "",
                "a" + kFace + " b",
                "",
                4},
        KeyCase{"a control character parts words: the field shows it as a space",
                QString::fromUtf8("ab\x01"
                                  "cd"),
                {{Qt::Key_Left, kCtrl}},
                "",
                QString::fromUtf8("ab\x01"
                                  "cd"),
                "",
                3},
        KeyCase{"Ctrl+Shift+Left selects the word before the caret",
                "foo bar baz",
                {{Qt::Key_Left, kCtrlShift}},
                "",
                "foo bar baz",
                "baz",
                8},
        KeyCase{"Ctrl+Shift+Right takes a selection on to the next word",
                "foo bar baz",
                {{Qt::Key_Home, kNone}, {Qt::Key_Right, kShift}, {Qt::Key_Right, kCtrlShift}},
                "",
                "foo bar baz",
                "foo ",
                4},
        KeyCase{"Ctrl+Shift+Left takes back a word of a selection made rightwards",
                "foo bar baz",
                {{Qt::Key_Home, kNone},
                 {Qt::Key_Right, kCtrlShift},
                 {Qt::Key_Right, kCtrlShift},
                 {Qt::Key_Left, kCtrlShift}},
                "",
                "foo bar baz",
                "foo ",
                4},
        KeyCase{"Ctrl+Right ends a selection and moves on from the caret",
                "foo bar baz",
                {{Qt::Key_Home, kNone},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kCtrl}},
                "",
                "foo bar baz",
                "",
                8},
        KeyCase{"Ctrl+Left ends a selection and moves on from the caret",
                "foo bar baz",
                {{Qt::Key_A, kCtrl}, {Qt::Key_Left, kCtrl}},
                "",
                "foo bar baz",
                "",
                8},
        KeyCase{"Ctrl+Backspace deletes the word before the caret",
                "foo bar baz",
                {{Qt::Key_Backspace, kCtrl}},
                "",
                "foo bar ",
                "",
                8},
        KeyCase{"Ctrl+Backspace inside a word deletes the part before the caret",
                "foo bar baz",
                {{Qt::Key_Left, kNone}, {Qt::Key_Left, kNone}, {Qt::Key_Backspace, kCtrl}},
                "",
                "foo bar az",
                "",
                8},
        KeyCase{"Ctrl+Backspace takes punctuation as a word of its own",
                "1,000.5",
                {{Qt::Key_Backspace, kCtrl}, {Qt::Key_Backspace, kCtrl}},
                "",
                "1,000",
                "",
                5},
        KeyCase{"Ctrl+Backspace takes a selection alone",
                "foo bar baz",
                {{Qt::Key_Left, kNone},
                 {Qt::Key_Left, kNone},
                 {Qt::Key_Left, kShift},
                 {Qt::Key_Left, kShift},
                 {Qt::Key_Left, kShift},
                 {Qt::Key_Backspace, kCtrl}},
                "",
                "foo baaz",
                "",
                6,
                false,
                false,
                QT_VERSION_CHECK(6, 8, 0)},
        KeyCase{"Ctrl+Shift+Backspace deletes a word too",
                "foo bar baz",
                {{Qt::Key_Backspace, kCtrlShift}},
                "",
                "foo bar ",
                "",
                8},
        KeyCase{"Ctrl+Backspace at the start deletes nothing",
                "2000",
                {{Qt::Key_Home, kNone}, {Qt::Key_Backspace, kCtrl}},
                "",
                "2000",
                "",
                0},
        KeyCase{"Ctrl+Backspace in Japanese",
                kJapanese,
                {{Qt::Key_Backspace, kCtrl}},
                "",
                QString::fromUtf8("間隔を入力 "),
                "",
                6},
        KeyCase{"typing after Ctrl+Backspace puts a new word in its place",
                "2000 ms",
                {{Qt::Key_Backspace, kCtrl}},
                "s",
                "2000 s",
                "",
                6},
        KeyCase{"Ctrl+Delete deletes up to the next word",
                "foo bar baz",
                {{Qt::Key_Home, kNone}, {Qt::Key_Delete, kCtrl}},
                "",
                "bar baz",
                "",
                0},
        KeyCase{"Ctrl+Delete takes a selection alone",
                "foo bar baz",
                {{Qt::Key_Home, kNone},
                 {Qt::Key_Right, kNone},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Right, kShift},
                 {Qt::Key_Delete, kCtrl}},
                "",
                "far baz",
                "",
                1,
                false,
                false,
                QT_VERSION_CHECK(6, 8, 0)},
        KeyCase{"Ctrl+Delete at the end deletes nothing",
                "2000",
                {{Qt::Key_Delete, kCtrl}},
                "",
                "2000",
                "",
                4},
        KeyCase{"undo brings back the word Ctrl+Backspace took, selected",
                "foo bar baz",
                {{Qt::Key_Backspace, kCtrl}, {Qt::Key_Z, kCtrl}},
                "",
                "foo bar baz",
                "baz",
                8},
        KeyCase{"read-only: word moves and word selection work",
                "foo bar baz",
                {{Qt::Key_Left, kCtrl}, {Qt::Key_Left, kCtrlShift}},
                "",
                "foo bar baz",
                "bar ",
                4,
                true},
        KeyCase{"read-only: word deletes delete nothing",
                "foo bar baz",
                {{Qt::Key_Backspace, kCtrl}, {Qt::Key_Home, kNone}, {Qt::Key_Delete, kCtrl}},
                "",
                "foo bar baz",
                "",
                0,
                true},
        KeyCase{"read-only: Ctrl+Backspace leaves a selection as it was",
                "foo bar baz",
                {{Qt::Key_Left, kCtrlShift}, {Qt::Key_Backspace, kCtrl}},
                "",
                "foo bar baz",
                "baz",
                8,
                true}));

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

// A double-click selects the word it lands on as QLineEdit's does: punctuation, spaces and
// Japanese included.
TEST_F(TextField, DoubleClickSelectsAWordAsQLineEdit) {
  Widen();
  const QString text = QString::fromUtf8("1,000.5  ms 間隔を入力");
  // Ten pixels apart, so that no double-click is the third click of the one before.
  for (int start : {3, 8}) {
    for (int x = start; x < 140; x += 10) {
      const auto selectWordAt = [&text, x](auto& widget) {
        widget.setText(text);
        DoubleClick(widget, QPoint(x, 10));
        return std::tuple(widget.selectedText().toStdString(), widget.cursorPosition());
      };
      EXPECT_EQ(selectWordAt(field), selectWordAt(lineEdit)) << "at x " << x;
    }
  }
  EXPECT_EQ(field.selectedText(), QString::fromUtf8("間隔を入力"));
}

// A third click soon after a double-click and near it selects the whole text, as in QLineEdit;
// one farther off, or after the double-click time, is a click of its own.
TEST_F(TextField, TripleClickSelectsEverythingAsQLineEdit) {
  Widen();
  const int doubleClickTime = QApplication::doubleClickInterval();
  struct Row {
    const char* what;
    int doubleClickX;
    int thirdClickX;
    bool late;
  };
  for (const Row& row : std::vector<Row>{
           {"near", 20, 24, false}, {"far off", 100, 150, false}, {"late", 60, 64, true}}) {
    QApplication::setDoubleClickInterval(row.late ? 0 : doubleClickTime);
    const auto clickThrice = [&row](auto& widget) {
      widget.setText("foo bar baz");
      DoubleClick(widget, QPoint(row.doubleClickX, 10));
      if (row.late) QCoreApplication::processEvents();  // the double-click time runs out
      QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(row.thirdClickX, 10));
      return std::tuple(widget.selectedText().toStdString(), widget.cursorPosition());
    };
    const auto clicked = clickThrice(field);
    EXPECT_EQ(clicked, clickThrice(lineEdit)) << row.what;
    EXPECT_EQ(std::get<0>(clicked) == "foo bar baz", row.what == std::string("near")) << row.what;
  }
  QApplication::setDoubleClickInterval(doubleClickTime);
}

// A press on the selection and a move away drags the selected text out as QLineEdit with dragging
// enabled does: the same text, offered for copying, from the read-only field too; the field keeps
// its text. A press on the selection let go before it moved away ends the selection instead.
TEST_F(TextField, DragsItsSelectionOutAsQLineEdit) {
  lineEdit.setDragEnabled(true);
  const int away = QApplication::startDragDistance() + 1;
  struct Row {
    const char* what;
    bool readOnly;
    int moveBy;
  };
  for (const Row& row : std::vector<Row>{{"moved away", false, away},
                                         {"from the read-only field", true, away},
                                         {"let go before it moved away", false, away - 2}}) {
    const auto drag = [&row](auto& widget) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // earlier drags
      widget.setReadOnly(row.readOnly);
      widget.setText("hello world");
      widget.setSelection(0, 5);
      const QPoint from(10, 10);
      const QPoint to = from + QPoint(row.moveBy, 0);
      QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, from);
      QMouseEvent move(QEvent::MouseMove, QPointF(to), widget.mapToGlobal(QPointF(to)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&widget, &move);
      // Qt's offscreen platform ends a drag at once, dropped nowhere.
      const QDrag* started = widget.template findChild<QDrag*>();
      QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, to);
      return std::tuple(started ? started->mimeData()->text().toStdString() : "(no drag)",
                        started ? started->supportedActions().toInt() : 0,
                        widget.text().toStdString(), widget.selectedText().toStdString(),
                        widget.cursorPosition());
    };
    const auto dragged = drag(field);
    EXPECT_EQ(dragged, drag(lineEdit)) << row.what;
    EXPECT_EQ(std::get<0>(dragged), row.moveBy == away ? "hello" : "(no drag)") << row.what;
  }
}

// Text dragged over the field shows the caret where it would go, and goes in there when dropped,
// as in QLineEdit. The read-only field takes none, nor does any field take a drag without text.
TEST_F(TextField, TakesDroppedTextAsQLineEdit) {
  QMimeData text;
  text.setText("15");
  QMimeData picture;
  picture.setData("image/png", QByteArray("\x89PNG"));
  struct Row {
    const char* what;
    bool readOnly;
    const QMimeData* dragged;
  };
  struct Dropped {
    bool entered;
    bool dropped;
    std::tuple<std::string, std::string, int> after;
    QImage over;  // while the drag is over the widget
    QImage left;  // after it has left again
  };
  for (const Row& row : std::vector<Row>{{"text", false, &text},
                                         {"on the read-only field", true, &text},
                                         {"a picture", false, &picture}}) {
    const auto dropOn = [this, &row](auto& widget) {
      widget.setReadOnly(row.readOnly);
      widget.setText("2000 ms");
      // Dropped from another window, where the focus is.
      widget.setFocus();
      button.setFocus();
      widget.repaint();  // QLineEdit scrolls when it paints
      const QPoint at(24, 10);
      const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
      Dropped result;
      QDragEnterEvent enter(at, actions, row.dragged, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&widget, &enter);
      result.entered = enter.isAccepted();
      result.over = widget.grab().toImage();
      QDragLeaveEvent leave;
      QApplication::sendEvent(&widget, &leave);
      result.left = widget.grab().toImage();
      QDragEnterEvent again(at, actions, row.dragged, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&widget, &again);
      QDropEvent drop(at, actions, row.dragged, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&widget, &drop);
      result.dropped = drop.isAccepted();
      result.after = std::tuple(widget.text().toStdString(), widget.selectedText().toStdString(),
                                widget.cursorPosition());
      return result;
    };
    const Dropped onField = dropOn(field);
    const Dropped onLineEdit = dropOn(lineEdit);
    EXPECT_EQ(onField.entered, onLineEdit.entered) << row.what;
    EXPECT_EQ(onField.dropped, onLineEdit.dropped) << row.what;
    EXPECT_EQ(onField.after, onLineEdit.after) << row.what;
    EXPECT_TRUE(onField.over == onLineEdit.over) << row.what << ": the caret over the field";
    EXPECT_TRUE(onField.left == onLineEdit.left) << row.what << ": after the drag left";
    const bool takesIt = row.dragged == &text && !row.readOnly;
    EXPECT_EQ(onField.dropped, takesIt) << row.what;
    EXPECT_EQ(onField.over != onField.left, takesIt) << row.what << ": a caret shown";
  }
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

// Word keys in 10 MiB look at the text near the caret only: a word boundary there is found as in
// a short text, and a word longer than that look is crossed a step at a time.
TEST_F(TextField, WordKeysInTenMebibytesLookNearTheCaret) {
  const QString digits(10 << 20, u'0');
  const QString text = digits + " 12 34";
  Enter(text);
  QTest::keyClick(&field, Qt::Key_Left, kCtrl);
  EXPECT_EQ(field.cursorPosition(), text.size() - 2);
  QTest::keyClick(&field, Qt::Key_Left, kCtrl);
  EXPECT_EQ(field.cursorPosition(), text.size() - 5);

  QTest::keyClick(&field, Qt::Key_Backspace, kCtrl);
  const qsizetype step = text.size() - field.text().size();
  EXPECT_GT(step, 1);
  EXPECT_LT(step, 100000) << "a step into the long word, not a leap to its start";
  EXPECT_EQ(field.text(), digits.left(digits.size() + 1 - step) + "12 34");
  EXPECT_EQ(field.cursorPosition(), field.text().size() - 5);

  QTest::keyClick(&field, Qt::Key_Home);
  QTest::keyClick(&field, Qt::Key_Right, kCtrl);
  EXPECT_GT(field.cursorPosition(), 1);
  EXPECT_LT(field.cursorPosition(), 100000);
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

// A screen reader listening: what it is told of each widget, a line for each event. Qt's offscreen
// platform has no bridge to one, so it is turned on where the bridge would turn it on.
class ScreenReader {
 public:
  ScreenReader() : previous_(QAccessible::installUpdateHandler(&Hear)) { Bridge().setActive(true); }
  ~ScreenReader() {
    Bridge().setActive(false);
    QAccessible::installUpdateHandler(previous_);
    heard_.clear();
  }

  // What it heard of the widget since the last call: the changes to the text and, with
  // caretAndSelection, the moves of the caret and the selection.
  std::vector<std::string> Take(const QObject& widget, bool caretAndSelection = false) {
    std::vector<std::string> taken;
    for (const auto& [object, type, line] : heard_) {
      const bool text = type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
                        type == QAccessible::TextUpdated;
      if (object == &widget && (text || caretAndSelection)) taken.push_back(line);
    }
    heard_.clear();
    return taken;
  }

 private:
  static QPlatformAccessibility& Bridge() {
    return *QGuiApplicationPrivate::platformIntegration()->accessibility();
  }

  static void Hear(QAccessibleEvent* event) {
    const auto caret = [](const QAccessibleTextCursorEvent& e) {
      return ", caret " + QString::number(e.cursorPosition());
    };
    QString line;
    if (event->type() == QAccessible::TextInserted) {
      const auto& e = static_cast<const QAccessibleTextInsertEvent&>(*event);
      line = QString("inserted at %1: %2").arg(e.changePosition()).arg(e.textInserted()) + caret(e);
    } else if (event->type() == QAccessible::TextRemoved) {
      const auto& e = static_cast<const QAccessibleTextRemoveEvent&>(*event);
      line = QString("removed at %1: %2").arg(e.changePosition()).arg(e.textRemoved()) + caret(e);
    } else if (event->type() == QAccessible::TextUpdated) {
      const auto& e = static_cast<const QAccessibleTextUpdateEvent&>(*event);
      line = QString("at %1: %2 became %3")
                 .arg(e.changePosition())
                 .arg(e.textRemoved(), e.textInserted()) +
             caret(e);
    } else if (event->type() == QAccessible::TextSelectionChanged) {
      const auto& e = static_cast<const QAccessibleTextSelectionEvent&>(*event);
      line = QString("selected %1 to %2").arg(e.selectionStart()).arg(e.selectionEnd()) + caret(e);
    } else if (event->type() == QAccessible::TextCaretMoved) {
      line = caret(static_cast<const QAccessibleTextCursorEvent&>(*event)).mid(2);
    } else {
      return;
    }
    heard_.emplace_back(event->object(), event->type(), line.toStdString());
  }

  static inline std::vector<std::tuple<const QObject*, QAccessible::Event, std::string>> heard_;
  QAccessible::UpdateHandler previous_;
};

// A screen reader hears of each change to the text as QLineEdit tells of it: what went in and
// what came out, and where, so that it can echo what is typed.
TEST_F(TextField, ScreenReadersHearEachEditAsFromQLineEdit) {
  ScreenReader reader;
  QGuiApplication::clipboard()->setText("12");
  QMimeData dropped;
  dropped.setText("15");
  const auto keys = [](std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> sequence) {
    return [sequence](QWidget& widget) {
      for (const auto& [key, modifiers] : sequence) QTest::keyClick(&widget, key, modifiers);
    };
  };
  const auto inputMethod = [](QString commit, int from, int length) {
    return [commit, from, length](QWidget& widget) {
      QInputMethodEvent event;
      event.setCommitString(commit, from, length);
      QApplication::sendEvent(&widget, &event);
    };
  };
  struct Step {
    const char* what;
    std::function<void(QWidget&)> apply;
  };
  const std::vector<Step> steps{
      {"a text set", [](QWidget& widget) { widget.setProperty("text", "2000"); }},
      {"typing", [](QWidget& widget) { QTest::keyClicks(&widget, "5"); }},
      {"Backspace", keys({{Qt::Key_Backspace, kNone}})},
      {"Delete", keys({{Qt::Key_Home, kNone}, {Qt::Key_Delete, kNone}})},
      {"typing over a selection",
       [](QWidget& widget) {
         QTest::keyClick(&widget, Qt::Key_End, kShift);
         QTest::keyClicks(&widget, "7");
       }},
      {"cut", keys({{Qt::Key_A, kCtrl}, {Qt::Key_X, kCtrl}})},
      {"paste", keys({{Qt::Key_V, kCtrl}, {Qt::Key_V, kCtrl}})},
      {"another text set", [](QWidget& widget) { widget.setProperty("text", "foo bar baz"); }},
      {"Ctrl+Backspace", keys({{Qt::Key_Backspace, kCtrl}})},
      {"Ctrl+Delete", keys({{Qt::Key_Left, kCtrl}, {Qt::Key_Delete, kCtrl}})},
      {"an input method's text", inputMethod(QString::fromUtf8("間隔"), 0, 0)},
      {"an input method's replacement", inputMethod("x", -2, 2)},
      {"a drop",
       [&dropped](QWidget& widget) {
         QDropEvent drop(QPointF(5, 10), Qt::CopyAction, &dropped, Qt::LeftButton, kNone);
         QApplication::sendEvent(&widget, &drop);
       }},
      {"the text cleared", [](QWidget& widget) { widget.setProperty("text", ""); }},
  };
  const auto heardOf = [&reader, &steps](QWidget& widget) {
    widget.setProperty("text", "");
    widget.setFocus(Qt::OtherFocusReason);
    reader.Take(widget);
    std::vector<std::vector<std::string>> heard;
    for (const Step& step : steps) {
      step.apply(widget);
      heard.push_back(reader.Take(widget));
    }
    return heard;
  };
  const auto fromField = heardOf(field);
  const auto fromLineEdit = heardOf(lineEdit);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(fromField[i], fromLineEdit[i]) << steps[i].what;
  }
  EXPECT_EQ(fromField[1], std::vector<std::string>{"inserted at 4: 5, caret 5"});
}

// A screen reader follows the caret and the selection as QLineEdit tells of them.
TEST_F(TextField, ScreenReadersFollowTheCaretAndSelectionAsFromQLineEdit) {
  ScreenReader reader;
  const auto heardOf = [&reader](auto& widget) {
    widget.setText("foo bar baz");
    widget.setFocus(Qt::OtherFocusReason);
    reader.Take(widget);
    std::vector<std::string> heard;
    for (const auto& [key, modifiers] :
         std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{{Qt::Key_Left, kCtrl},
                                                                {Qt::Key_Left, kCtrlShift},
                                                                {Qt::Key_Left, kCtrlShift},
                                                                {Qt::Key_Right, kShift},
                                                                {Qt::Key_Home, kNone},
                                                                {Qt::Key_Right, kCtrl}}) {
      QTest::keyClick(&widget, key, modifiers);
      for (std::string& line : reader.Take(widget, true)) heard.push_back(std::move(line));
    }
    return heard;
  };
  const std::vector<std::string> fromField = heardOf(field);
  EXPECT_EQ(fromField, heardOf(lineEdit));
  EXPECT_EQ(fromField.front(), "caret 8");
}

// Where QLineEdit says nothing, or a character in halves, the field tells the whole change: what
// undo and redo change, and a character of two code units that Backspace takes.
TEST_F(TextField, ScreenReadersHearUndoRedoAndWholeCharacters) {
  ScreenReader reader;
  Enter("2000");
  QTest::keyClicks(&field, "5");
  reader.Take(field);
  QTest::keyClick(&field, Qt::Key_Z, kCtrl);
  EXPECT_EQ(reader.Take(field), std::vector<std::string>{"removed at 4: 5, caret 4"});
  QTest::keySequence(&field, QKeySequence::Redo);
  EXPECT_EQ(reader.Take(field), std::vector<std::string>{"inserted at 4: 5, caret 5"});

  field.setText("a" + kFace);
  reader.Take(field);
  QTest::keyClick(&field, Qt::Key_Backspace);
  EXPECT_EQ(reader.Take(field),
            std::vector<std::string>{"removed at 1: " + kFace.toStdString() + ", caret 1"});
}

}  // namespace
