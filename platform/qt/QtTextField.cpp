#include "platform/qt/QtTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLine>
#include <algorithm>

#include "platform/qt/EditingKeys.h"

namespace {

// How far to either side of the caret an input method sees the text.
constexpr qsizetype kSurroundingReach = 256;

QString ShortcutText(QKeySequence::StandardKey key) {
  return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

QtTextField::QtTextField(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setBackgroundRole(QPalette::Base);
  setCursor(Qt::IBeamCursor);
  setAcceptDrops(true);
  buffer_.OnEdit([this](qsizetype position, const QString& removed, const QString& inserted) {
    announcer_.Edited(position, removed, inserted);
  });
  ScrollToCaret();
}

void QtTextField::setText(const QString& text) {
  const QString before = buffer_.Text();
  buffer_.SetText(text);
  view_.ScrollToStart();
  Changed();
  announcer_.TextSet(before, text);
}

void QtTextField::setSelection(int start, int length) {
  buffer_.MoveCaret(start, false);
  buffer_.MoveCaret(start + length, true);
  Changed();
}

void QtTextField::deselect() {
  buffer_.MoveCaret(buffer_.Caret(), false);
  Changed();
}

void QtTextField::setCursorPosition(int position) {
  buffer_.MoveCaret(position, false);
  Changed();
}

int QtTextField::cursorPositionAt(const QPoint& position) const {
  return static_cast<int>(PositionAt(position.x()));
}

QRect QtTextField::characterRect(int position) const {
  const QRect rect = view_.CharacterRect(position);
  if (rect.isNull()) return rect;
  return rect.translated(TextArea().topLeft()).intersected(Contents());
}

void QtTextField::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  Changed();
}

void QtTextField::InitStyleOption(QStyleOptionFrame& option) const {
  option.initFrom(this);
  option.rect = contentsRect();
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (readOnly_) option.state |= QStyle::State_ReadOnly;
  option.features = QStyleOptionFrame::None;
}

QRect QtTextField::Contents() const {
  QStyleOptionFrame option;
  InitStyleOption(option);
  return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

QRect QtTextField::TextArea() const {
  const QRect contents = Contents();
  const int height = fontMetrics().height();
  return {contents.x() + TextFieldView::kHorizontalMargin,
          contents.y() + (contents.height() - height + 1) / 2,
          contents.width() - 2 * TextFieldView::kHorizontalMargin, height};
}

// The view takes the font and the width as they are now.
void QtTextField::ScrollToCaret() {
  view_.SetFont(font());
  view_.SetWidth(TextArea().width());
  view_.ScrollToCaret();
}

qsizetype QtTextField::PositionAt(int x, QTextLine::CursorPosition mode) const {
  return view_.PositionAt(x - TextArea().left(), mode);
}

QRect QtTextField::CaretRect() const {
  const QRect area = TextArea();
  QStyleOptionFrame option;
  InitStyleOption(option);
  const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
  // As QLineEdit's: wide enough for an italic caret.
  return {area.left() + view_.CaretX() - 5, area.top() + view_.Origin().y(), width + 9,
          fontMetrics().height() + 1};
}

void QtTextField::Changed() {
  ScrollToCaret();
  if (hasFocus()) RestartBlinking();
  update();
  updateMicroFocus();
  announcer_.CaretAndSelection(buffer_);
}

void QtTextField::RestartBlinking() {
  caretOn_ = true;
  const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
  if (!readOnly_ && flashTime >= 2) {
    blink_.start(flashTime / 2, this);
  } else {
    blink_.stop();
  }
}

void QtTextField::StopBlinking() {
  blink_.stop();
  caretOn_ = false;
}

void QtTextField::timerEvent(QTimerEvent* event) {
  if (event->timerId() == dragStart_.timerId()) return StartDrag();
  if (event->timerId() == tripleClick_.timerId()) return tripleClick_.stop();
  if (event->timerId() != blink_.timerId()) return QWidget::timerEvent(event);
  caretOn_ = !caretOn_;
  update(CaretRect());
}

void QtTextField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionFrame panel;
  InitStyleOption(panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  painter.setClipRect(contents);

  QTextCharFormat selection;
  selection.setBackground(palette().brush(QPalette::Highlight));
  selection.setForeground(palette().brush(QPalette::HighlightedText));
  painter.setPen(palette().text().color());
  const QPoint textArea = TextArea().topLeft();
  view_.Draw(painter, textArea, contents, selection);
  // The style says whether a selection hides the caret; an input method may hide it too.
  const bool caretWithSelection =
      style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this);
  // Unfocused, the caret shows only where dragged text would go, and does not blink there.
  const bool caretShown = hasFocus() ? caretOn_ : dropCaret_;
  if (caretShown && !readOnly_ && !caretHidden_ &&
      (!buffer_.HasSelection() || caretWithSelection)) {
    view_.DrawCaret(painter, textArea,
                    style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this));
  }
}

void QtTextField::keyPressEvent(QKeyEvent* event) {
  if (!ApplyEditingKey(buffer_, *event, readOnly_)) return event->ignore();
  event->accept();
  Changed();
}

void QtTextField::inputMethodEvent(QInputMethodEvent* event) {
  if (readOnly_) return event->ignore();
  const bool input = !event->commitString().isEmpty() ||
                     event->preeditString() != view_.Composition() ||
                     event->replacementLength() > 0;
  if (input && buffer_.HasSelection()) buffer_.Insert(QString());
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    buffer_.ReplaceAroundCaret(event->replacementStart(), event->replacementLength(),
                               event->commitString());
  }
  const QString composition = event->preeditString();
  qsizetype compositionCaret = composition.size();
  QList<QTextLayout::FormatRange> formats;
  caretHidden_ = false;
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      compositionCaret = std::clamp<qsizetype>(attribute.start, 0, composition.size());
      caretHidden_ = attribute.length == 0;
    } else if (attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
      if (format.isValid()) formats.append({attribute.start, attribute.length, format});
    } else if (attribute.type == QInputMethodEvent::Selection) {
      buffer_.MoveCaret(attribute.start, false);
      buffer_.MoveCaret(attribute.start + attribute.length, true);
    }
  }
  view_.SetComposition(composition, compositionCaret, formats);
  Changed();
}

QVariant QtTextField::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The input method sees the text near the caret only; all of it could be megabytes.
  const qsizetype caret = buffer_.Caret();
  const qsizetype from = std::max<qsizetype>(0, caret - kSurroundingReach);
  const qsizetype to = std::min(buffer_.Text().size(), caret + kSurroundingReach);
  const auto inReach = [from, to](qsizetype position) {
    return static_cast<int>(std::clamp(position, from, to) - from);
  };
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImReadOnly:
      return readOnly_;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
      return CaretRect();
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return inReach(caret);
    case Qt::ImAnchorPosition:
      return inReach(buffer_.Anchor());
    case Qt::ImSurroundingText:
      return buffer_.Text().mid(from, to - from);
    case Qt::ImCurrentSelection: {
      const qsizetype start = inReach(buffer_.SelectionStart());
      return buffer_.Text().mid(from + start, inReach(buffer_.SelectionEnd()) - start);
    }
    case Qt::ImMaximumTextLength:
      return QVariant();  // no limit
    default:
      return QWidget::inputMethodQuery(query);
  }
}

void QtTextField::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
       reason == Qt::ShortcutFocusReason) &&
      !buffer_.HasSelection()) {
    buffer_.SelectAll();
  }
  Changed();
  QWidget::focusInEvent(event);
}

void QtTextField::focusOutEvent(QFocusEvent* event) {
  // The selection outlives a visit to another window or to the context menu.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
    buffer_.MoveCaret(buffer_.Caret(), false);
  }
  StopBlinking();
  update();
  QWidget::focusOutEvent(event);
}

void QtTextField::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (!view_.Composition().isEmpty()) QGuiApplication::inputMethod()->commit();
  const QPoint at = event->position().toPoint();
  selecting_ = true;
  if (tripleClick_.isActive() &&
      (at - doubleClickedAt_).manhattanLength() < QApplication::startDragDistance()) {
    buffer_.SelectAll();
    return Changed();
  }
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  if (!extend && InSelection(at.x())) {
    selecting_ = false;
    pressedAt_ = at;
    dragStart_.start(QApplication::startDragTime(), this);
    return;
  }
  buffer_.MoveCaret(PositionAt(at.x()), extend);
  Changed();
}

void QtTextField::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  if (dragStart_.isActive()) {
    if ((at - pressedAt_).manhattanLength() > QApplication::startDragDistance()) StartDrag();
    return;
  }
  if (!selecting_) return;
  buffer_.MoveCaret(PositionAt(at.x()), true);
  Changed();
}

void QtTextField::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (event->button() == Qt::LeftButton) {
    selecting_ = false;
    if (dragStart_.isActive()) {
      // A click on the selection that dragged nothing: the selection ends, the caret stays.
      dragStart_.stop();
      buffer_.MoveCaret(buffer_.Caret(), false);
      return Changed();
    }
    // X11's primary selection: what is selected can be pasted elsewhere with the middle button.
    if (buffer_.HasSelection() && clipboard->supportsSelection()) {
      clipboard->setText(buffer_.SelectedText(), QClipboard::Selection);
    }
  } else if (event->button() == Qt::MiddleButton && !readOnly_ && clipboard->supportsSelection()) {
    buffer_.MoveCaret(PositionAt(qRound(event->position().x())), false);
    buffer_.Insert(clipboard->text(QClipboard::Selection));
    Changed();
  }
}

void QtTextField::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  doubleClickedAt_ = event->position().toPoint();
  buffer_.SelectWordAt(PositionAt(doubleClickedAt_.x()));
  tripleClick_.start(QApplication::doubleClickInterval(), this);
  Changed();
}

bool QtTextField::InSelection(int x) const {
  const qsizetype position = PositionAt(x, QTextLine::CursorOnCharacter);
  return position >= buffer_.SelectionStart() && position < buffer_.SelectionEnd();
}

// QLineEdit offers its text for copying only: dropped back into the field it goes in again there.
void QtTextField::StartDrag() {
  dragStart_.stop();
  auto* dragged = new QMimeData;
  dragged->setText(buffer_.SelectedText());
  auto* drag = new QDrag(this);
  drag->setMimeData(dragged);
  drag->exec(Qt::CopyAction);
}

void QtTextField::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

// Text dragged over the field would go in at the caret, shown where the pointer is.
void QtTextField::dragMoveEvent(QDragMoveEvent* event) {
  if (readOnly_ || !event->mimeData()->hasFormat(QStringLiteral("text/plain"))) return;
  event->acceptProposedAction();
  buffer_.MoveCaret(PositionAt(qRound(event->position().x())), false);
  dropCaret_ = true;
  Changed();
}

void QtTextField::dragLeaveEvent(QDragLeaveEvent*) {
  dropCaret_ = false;
  update();
}

void QtTextField::dropEvent(QDropEvent* event) {
  const QString text = event->mimeData()->text();
  if (readOnly_ || text.isNull()) {
    event->ignore();
    return update();
  }
  const qsizetype position = PositionAt(qRound(event->position().x()));
  dropCaret_ = false;
  event->acceptProposedAction();
  buffer_.MoveCaret(position, false);
  buffer_.Insert(text);
  // Text dragged from the field itself stays selected where it went.
  if (event->source() == this) {
    buffer_.MoveCaret(position, false);
    buffer_.MoveCaret(position + text.size(), true);
  }
  Changed();
}

void QtTextField::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // QLineEdit's entries, in its words, so that a translation of Qt's own applies to them too.
  const auto add = [this, menu](const char* text, const QString& shortcut, bool enabled,
                                auto action) {
    QAction* entry = menu->addAction(QCoreApplication::translate("QLineEdit", text) + shortcut);
    entry->setEnabled(enabled);
    QObject::connect(entry, &QAction::triggered, this, [this, action] {
      action();
      Changed();
    });
  };
  const bool selected = buffer_.HasSelection();
  if (!readOnly_) {
    add("&Undo", ShortcutText(QKeySequence::Undo), buffer_.CanUndo(), [this] { buffer_.Undo(); });
    add("&Redo", ShortcutText(QKeySequence::Redo), buffer_.CanRedo(), [this] { buffer_.Redo(); });
    menu->addSeparator();
    add("Cu&t", ShortcutText(QKeySequence::Cut), selected, [this] { CutSelection(buffer_); });
  }
  add("&Copy", ShortcutText(QKeySequence::Copy), selected, [this] { CopySelection(buffer_); });
  if (!readOnly_) {
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    add("&Paste", ShortcutText(QKeySequence::Paste), clipboard && clipboard->hasText(),
        [this] { PasteClipboard(buffer_); });
    add("Delete", QString(), selected, [this] { buffer_.Insert(QString()); });
  }
  menu->addSeparator();
  const bool allSelected =
      buffer_.SelectionStart() == 0 && buffer_.SelectionEnd() == buffer_.Text().size();
  add("Select All", ShortcutText(QKeySequence::SelectAll),
      !buffer_.Text().isEmpty() && !allSelected, [this] { buffer_.SelectAll(); });
  menu->popup(event->globalPos());
}

void QtTextField::resizeEvent(QResizeEvent* event) {
  ScrollToCaret();
  QWidget::resizeEvent(event);
}

void QtTextField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::ContentsRectChange) {
    ScrollToCaret();
  }
  QWidget::changeEvent(event);
}
