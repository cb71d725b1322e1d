#pragma once

#include <QBasicTimer>
#include <QWidget>

#include "platform/qt/EditBuffer.h"
#include "platform/qt/QtTextFieldAccessible.h"
#include "platform/qt/TextFieldView.h"

class QStyleOptionFrame;

// A one-line edit field for text of any length. It looks like QLineEdit and answers the keys, the
// mouse, drag and drop, the clipboard, undo, the context menu, input methods and screen readers as
// QLineEdit does (one with dragging enabled), but it lays out only the part of the text in view.
// QLineEdit lays out and measures the whole text on every edit and every repaint, the caret's blink
// included, which takes seconds and hundreds of megabytes once the text runs to megabytes.
//
// The widget is thin, as QLineEdit is over its control: the text, caret and undo are the
// EditBuffer's, what is shown of them the TextFieldView's, the keys EditingKeys' and what screen
// readers hear QtTextFieldAccessible's. Its API and Qt's overrides keep QLineEdit's names, so that
// callers and tests treat the two alike; the rest is named as elsewhere in the program.
class QtTextField : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)

 public:
  explicit QtTextField(QWidget* parent);

  const QString& text() const { return buffer_.Text(); }
  void setText(const QString& text);
  QString selectedText() const { return buffer_.SelectedText(); }
  bool hasSelectedText() const { return buffer_.HasSelection(); }
  int selectionStart() const { return static_cast<int>(buffer_.SelectionStart()); }
  int selectionEnd() const { return static_cast<int>(buffer_.SelectionEnd()); }
  // From start, length characters on (back when negative); the caret ends at the far end.
  void setSelection(int start, int length);
  void deselect();
  int cursorPosition() const { return static_cast<int>(buffer_.Caret()); }
  void setCursorPosition(int position);
  int cursorPositionAt(const QPoint& position) const;
  // Where the character at position is drawn; empty while it is out of view.
  QRect characterRect(int position) const;
  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void InitStyleOption(QStyleOptionFrame& option) const;
  QRect Contents() const;  // inside the frame
  QRect TextArea() const;  // where the text begins; the view is as wide as it
  void ScrollToCaret();
  qsizetype PositionAt(int x,
                       QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters) const;

  // After every change of the text, caret or selection.
  void Changed();
  void RestartBlinking();
  void StopBlinking();
  QRect CaretRect() const;

  bool InSelection(int x) const;
  void StartDrag();

  EditBuffer buffer_;
  TextFieldView view_{buffer_};
  bool readOnly_ = false;
  bool caretHidden_ = false;  // the input method draws its own

  QBasicTimer blink_;
  bool caretOn_ = false;
  bool dropCaret_ = false;  // text dragged over the field would go in at the caret

  bool selecting_ = false;  // the left button went down to place the caret or select
  // A press on the selection starts a drag once the pointer moves away or the press is held.
  QBasicTimer dragStart_;
  QPoint pressedAt_;
  // A third click soon after a double-click, near it, selects everything.
  QBasicTimer tripleClick_;
  QPoint doubleClickedAt_;

  TextFieldAnnouncer announcer_{this};
};
