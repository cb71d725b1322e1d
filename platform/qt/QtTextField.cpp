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

// QLineEdit's gap between the frame's contents and the text.
constexpr int kHorizontalMargin = 2;
// No field is wide enough to show more characters than this; a longer stretch is never measured.
constexpr qsizetype kMostInView = 4096;
// How much text the view lays out at first; it takes four times as much until the field is full.
constexpr qsizetype kFirstViewLength = 64;
// How far to either side of the caret an input method sees the text.
constexpr qsizetype kSurroundingReach = 256;

void LayOut(QTextLayout& layout, const QString& text, const QFont& font,
            const QList<QTextLayout::FormatRange>& formats = {}) {
  layout.setFont(font);
  layout.setText(text);
  layout.setFormats(formats);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}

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
}

void QtTextField::setText(const QString& text) {
  const QString before = buffer_.Text();
  buffer_.SetText(text);
  scroll_ = 0;
  scrollPixels_ = 0;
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
  const QTextLine line = View().lineAt(0);
  const qsizetype shown = ShownPositionOf(position) - viewStart_;
  if (shown < 0 || shown >= viewLength_) return {};
  const QPoint origin = TextOrigin();
  const int left = origin.x() + qRound(line.cursorToX(static_cast<int>(shown)));
  const int right = origin.x() + qRound(line.cursorToX(static_cast<int>(shown + 1)));
  return QRect(left, origin.y(), right - left, qRound(line.height())).intersected(Contents());
}

void QtTextField::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  Changed();
}

qsizetype QtTextField::ShownLength() const { return buffer_.Text().size() + preedit_.size(); }

qsizetype QtTextField::ShownCaret() const { return buffer_.Caret() + preeditCaret_; }

qsizetype QtTextField::ShownPositionOf(qsizetype position) const {
  return position <= buffer_.Caret() ? position : position + preedit_.size();
}

qsizetype QtTextField::TextPositionOf(qsizetype shown) const {
  const qsizetype caret = buffer_.Caret();
  if (shown <= caret) return shown;
  return shown < caret + preedit_.size() ? caret : shown - preedit_.size();
}

QString QtTextField::ShownText(qsizetype from, qsizetype to) const {
  const QStringView text = buffer_.Text();
  const qsizetype caret = buffer_.Caret();
  const qsizetype composed = preedit_.size();
  QString shown;
  shown.reserve(to - from);
  if (from < caret) shown += text.sliced(from, std::min(to, caret) - from);
  const qsizetype preeditFrom = std::max(from, caret);
  const qsizetype preeditTo = std::min(to, caret + composed);
  if (preeditFrom < preeditTo) {
    shown += QStringView(preedit_).sliced(preeditFrom - caret, preeditTo - preeditFrom);
  }
  const qsizetype rest = std::max(from, caret + composed);
  if (rest < to) shown += text.sliced(rest - composed, to - rest);
  // A tab shows as a space too, unlike in QLineEdit: its width depends on where the line starts,
  // and the view starts wherever it is scrolled to.
  return ShownOnOneLine(shown);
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
  return {contents.x() + kHorizontalMargin, contents.y() + (contents.height() - height + 1) / 2,
          contents.width() - 2 * kHorizontalMargin, height};
}

// The baseline stays put when a character from a taller fallback font comes into view.
QPoint QtTextField::TextOrigin() const {
  const int ascent = qRound(View().lineAt(0).ascent());
  return TextArea().topLeft() - QPoint(scrollPixels_, ascent - fontMetrics().ascent());
}

int QtTextField::WidthOf(qsizetype from, qsizetype to) const {
  QTextLayout layout;
  LayOut(layout, ShownText(from, to), font());
  return qRound(layout.lineAt(0).naturalTextWidth());
}

// Scrolls so that position lies x pixels from the left of the text area.
void QtTextField::ScrollToPut(qsizetype position, int x) {
  for (qsizetype reach = kFirstViewLength;; reach *= 4) {
    qsizetype start = std::max<qsizetype>(0, position - reach);
    if (start > 0 && ShownText(start, start + 1).front().isLowSurrogate()) --start;
    const QString slice = ShownText(start, position);
    QTextLayout layout;
    LayOut(layout, slice, font());
    const QTextLine line = layout.lineAt(0);
    const int left = qRound(line.cursorToX(static_cast<int>(slice.size()))) - x;
    if (left < 0 && start > 0 && reach < kMostInView) continue;  // the edge lies further left
    if (left <= 0) {
      scroll_ = start;
      scrollPixels_ = 0;
      return;
    }
    // The character the left edge cuts through comes first, partly hidden.
    int first = line.xToCursor(left, QTextLine::CursorOnCharacter);
    while (first > 0 && qRound(line.cursorToX(first)) > left) {
      first = layout.previousCursorPosition(first);
    }
    scroll_ = start + first;
    // Measured from the view's own start, so that position lands on x to the pixel.
    scrollPixels_ = std::max(0, WidthOf(scroll_, position) - x);
    return;
  }
}

// QLineEdit's rules: text that fits starts at the left; a caret that leaves the view on the right
// brings it to the right edge, on the left to the left edge; and text that ends short of the right
// edge is drawn back to it.
void QtTextField::ScrollToCaret() {
  viewStart_ = -1;
  const int width = TextArea().width();
  const qsizetype caret = ShownCaret();
  const qsizetype end = ShownLength();
  if (end <= kMostInView && WidthOf(0, end) + 1 <= width) {
    scroll_ = 0;
    scrollPixels_ = 0;
  } else if (caret >= scroll_ &&
             (caret - scroll_ > kMostInView || WidthOf(scroll_, caret) - scrollPixels_ >= width)) {
    ScrollToPut(caret, width - 1);
  } else if (caret < scroll_ || (caret == scroll_ && scrollPixels_ > 0)) {
    scroll_ = caret;
    scrollPixels_ = 0;
  } else if (end - scroll_ <= kMostInView && WidthOf(scroll_, end) + 1 - scrollPixels_ < width) {
    ScrollToPut(end, width - 2);
  }
}

const QTextLayout& QtTextField::View() const {
  if (viewStart_ == scroll_) return view_;
  // The text is drawn up to the frame, past the margin on the right.
  const int reach = scrollPixels_ + TextArea().width() + kHorizontalMargin;
  QList<QTextLayout::FormatRange> formats;
  for (QTextLayout::FormatRange format : preeditFormats_) {
    format.start += static_cast<int>(buffer_.Caret() - scroll_);
    formats.append(format);
  }
  qsizetype length = kFirstViewLength;
  for (;; length *= 4) {
    length = std::min(length, ShownLength() - scroll_);
    LayOut(view_, ShownText(scroll_, scroll_ + length), font(), formats);
    if (scroll_ + length == ShownLength() || length >= kMostInView ||
        view_.lineAt(0).naturalTextWidth() > reach) {
      break;
    }
  }
  viewStart_ = scroll_;
  viewLength_ = length;
  return view_;
}

qsizetype QtTextField::PositionAt(int x, QTextLine::CursorPosition mode) const {
  const QTextLine line = View().lineAt(0);
  // The view holds no text left of the field, so past its left edge the position is one
  // character out of view, and dragging there scrolls. Past the right edge the view goes on.
  if (x < TextArea().left()) {
    const qsizetype first = TextPositionOf(viewStart_);
    return scrollPixels_ > 0 ? first : buffer_.PreviousCursorPosition(first);
  }
  return TextPositionOf(viewStart_ + line.xToCursor(x - TextOrigin().x(), mode));
}

QRect QtTextField::CaretRect() const {
  const int x = TextOrigin().x() +
                qRound(View().lineAt(0).cursorToX(static_cast<int>(ShownCaret() - viewStart_)));
  QStyleOptionFrame option;
  InitStyleOption(option);
  const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
  // As QLineEdit's: wide enough for an italic caret.
  return {x - 5, TextOrigin().y(), width + 9, fontMetrics().height() + 1};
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

  const QTextLayout& view = View();
  QList<QTextLayout::FormatRange> selections;
  if (buffer_.HasSelection()) {
    const qsizetype from = std::max(ShownPositionOf(buffer_.SelectionStart()), viewStart_);
    const qsizetype to =
        std::min(ShownPositionOf(buffer_.SelectionEnd()), viewStart_ + viewLength_);
    if (from < to) {
      QTextLayout::FormatRange selection;
      selection.start = static_cast<int>(from - viewStart_);
      selection.length = static_cast<int>(to - from);
      selection.format.setBackground(palette().brush(QPalette::Highlight));
      selection.format.setForeground(palette().brush(QPalette::HighlightedText));
      selections.append(selection);
    }
  }
  painter.setPen(palette().text().color());
  const QPoint origin = TextOrigin();
  view.draw(&painter, origin, selections, contents);
  // The style says whether a selection hides the caret; an input method may hide it too.
  const bool caretWithSelection =
      style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this);
  // Unfocused, the caret shows only where dragged text would go, and does not blink there.
  const bool caretShown = hasFocus() ? caretOn_ : dropCaret_;
  if (caretShown && !readOnly_ && !caretHidden_ &&
      (!buffer_.HasSelection() || caretWithSelection)) {
    view.drawCursor(&painter, origin, static_cast<int>(ShownCaret() - viewStart_),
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
  const bool input = !event->commitString().isEmpty() || event->preeditString() != preedit_ ||
                     event->replacementLength() > 0;
  if (input && buffer_.HasSelection()) buffer_.Insert(QString());
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    buffer_.ReplaceAroundCaret(event->replacementStart(), event->replacementLength(),
                               event->commitString());
  }
  preedit_ = event->preeditString();
  preeditCaret_ = preedit_.size();
  caretHidden_ = false;
  preeditFormats_.clear();
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      preeditCaret_ = std::clamp<qsizetype>(attribute.start, 0, preedit_.size());
      caretHidden_ = attribute.length == 0;
    } else if (attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
      if (format.isValid()) preeditFormats_.append({attribute.start, attribute.length, format});
    } else if (attribute.type == QInputMethodEvent::Selection) {
      buffer_.MoveCaret(attribute.start, false);
      buffer_.MoveCaret(attribute.start + attribute.length, true);
    }
  }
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
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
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
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    ScrollToCaret();
  }
  QWidget::changeEvent(event);
}
