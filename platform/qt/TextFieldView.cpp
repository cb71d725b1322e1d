#include "platform/qt/TextFieldView.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLine>
#include <algorithm>

namespace {

// No field is wide enough to show more characters than this; a longer stretch is never measured.
constexpr qsizetype kMostInView = 4096;
// How much text the view lays out at first; it takes four times as much until the field is full.
constexpr qsizetype kFirstViewLength = 64;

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

}  // namespace

void TextFieldView::SetFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  ++settings_;
}

void TextFieldView::SetWidth(int width) {
  if (width == width_) return;
  width_ = width;
  ++settings_;
}

void TextFieldView::SetComposition(const QString& text, qsizetype caret,
                                   const QList<QTextLayout::FormatRange>& formats) {
  composition_ = text;
  compositionCaret_ = caret;
  compositionFormats_ = formats;
  ++settings_;
}

qsizetype TextFieldView::ShownLength() const { return buffer_.Text().size() + composition_.size(); }

qsizetype TextFieldView::ShownCaret() const { return buffer_.Caret() + compositionCaret_; }

qsizetype TextFieldView::ShownPositionOf(qsizetype position) const {
  return position <= buffer_.Caret() ? position : position + composition_.size();
}

qsizetype TextFieldView::TextPositionOf(qsizetype shown) const {
  const qsizetype caret = buffer_.Caret();
  if (shown <= caret) return shown;
  return shown < caret + composition_.size() ? caret : shown - composition_.size();
}

QString TextFieldView::ShownText(qsizetype from, qsizetype to) const {
  const QStringView text = buffer_.Text();
  const qsizetype caret = buffer_.Caret();
  const qsizetype composed = composition_.size();
  QString shown;
  shown.reserve(to - from);
  if (from < caret) shown += text.sliced(from, std::min(to, caret) - from);
  const qsizetype compositionFrom = std::max(from, caret);
  const qsizetype compositionTo = std::min(to, caret + composed);
  if (compositionFrom < compositionTo) {
    shown +=
        QStringView(composition_).sliced(compositionFrom - caret, compositionTo - compositionFrom);
  }
  const qsizetype rest = std::max(from, caret + composed);
  if (rest < to) shown += text.sliced(rest - composed, to - rest);
  // A tab shows as a space too, unlike in QLineEdit: its width depends on where the line starts,
  // and the view starts wherever it is scrolled to.
  return ShownOnOneLine(shown);
}

int TextFieldView::WidthOf(qsizetype from, qsizetype to) const {
  QTextLayout layout;
  LayOut(layout, ShownText(from, to), font_);
  return qRound(layout.lineAt(0).naturalTextWidth());
}

// Scrolls so that position lies x pixels from the left of the text area.
void TextFieldView::ScrollToPut(qsizetype position, int x) {
  for (qsizetype reach = kFirstViewLength;; reach *= 4) {
    qsizetype start = std::max<qsizetype>(0, position - reach);
    if (start > 0 && ShownText(start, start + 1).front().isLowSurrogate()) --start;
    const QString slice = ShownText(start, position);
    QTextLayout layout;
    LayOut(layout, slice, font_);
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

void TextFieldView::ScrollToCaret() {
  const qsizetype caret = ShownCaret();
  const qsizetype end = ShownLength();
  if (end <= kMostInView && WidthOf(0, end) + 1 <= width_) {
    scroll_ = 0;
    scrollPixels_ = 0;
  } else if (caret >= scroll_ &&
             (caret - scroll_ > kMostInView || WidthOf(scroll_, caret) - scrollPixels_ >= width_)) {
    ScrollToPut(caret, width_ - 1);
  } else if (caret < scroll_ || (caret == scroll_ && scrollPixels_ > 0)) {
    scroll_ = caret;
    scrollPixels_ = 0;
  } else if (end - scroll_ <= kMostInView && WidthOf(scroll_, end) + 1 - scrollPixels_ < width_) {
    ScrollToPut(end, width_ - 2);
  }
}

void TextFieldView::ScrollToStart() {
  scroll_ = 0;
  scrollPixels_ = 0;
}

TextFieldView::LayoutKey TextFieldView::CurrentKey() const {
  const bool composing = !composition_.isEmpty() || !compositionFormats_.isEmpty();
  return {.textRevision = buffer_.Revision(),
          .settings = settings_,
          .scroll = scroll_,
          .scrollPixels = scrollPixels_,
          .compositionAt = composing ? buffer_.Caret() : -1};
}

const QTextLayout& TextFieldView::Layout() const {
  const LayoutKey key = CurrentKey();
  if (key == laidOut_) return layout_;
  // The text is drawn up to the frame, past the margin on the right.
  const int reach = scrollPixels_ + width_ + kHorizontalMargin;
  QList<QTextLayout::FormatRange> formats;
  for (QTextLayout::FormatRange format : compositionFormats_) {
    format.start += static_cast<int>(buffer_.Caret() - scroll_);
    formats.append(format);
  }
  qsizetype length = kFirstViewLength;
  for (;; length *= 4) {
    length = std::min(length, ShownLength() - scroll_);
    LayOut(layout_, ShownText(scroll_, scroll_ + length), font_, formats);
    if (scroll_ + length == ShownLength() || length >= kMostInView ||
        layout_.lineAt(0).naturalTextWidth() > reach) {
      break;
    }
  }
  laidOut_ = key;
  laidOutLength_ = length;
  return layout_;
}

QPoint TextFieldView::Origin() const {
  const int ascent = qRound(Layout().lineAt(0).ascent());
  return {-scrollPixels_, QFontMetrics(font_).ascent() - ascent};
}

qsizetype TextFieldView::PositionAt(int x, QTextLine::CursorPosition mode) const {
  const QTextLine line = Layout().lineAt(0);
  if (x < 0) {
    const qsizetype first = TextPositionOf(scroll_);
    return scrollPixels_ > 0 ? first : buffer_.PreviousCursorPosition(first);
  }
  return TextPositionOf(scroll_ + line.xToCursor(x - Origin().x(), mode));
}

int TextFieldView::CaretX() const {
  return Origin().x() +
         qRound(Layout().lineAt(0).cursorToX(static_cast<int>(ShownCaret() - scroll_)));
}

QRect TextFieldView::CharacterRect(qsizetype position) const {
  const QTextLine line = Layout().lineAt(0);
  const qsizetype shown = ShownPositionOf(position) - scroll_;
  if (shown < 0 || shown >= laidOutLength_) return {};
  const QPoint origin = Origin();
  const int left = origin.x() + qRound(line.cursorToX(static_cast<int>(shown)));
  const int right = origin.x() + qRound(line.cursorToX(static_cast<int>(shown + 1)));
  return QRect(left, origin.y(), right - left, qRound(line.height()));
}

void TextFieldView::Draw(QPainter& painter, QPoint textArea, const QRect& clip,
                         const QTextCharFormat& selection) const {
  const QTextLayout& layout = Layout();
  QList<QTextLayout::FormatRange> selections;
  if (buffer_.HasSelection()) {
    const qsizetype from = std::max(ShownPositionOf(buffer_.SelectionStart()), scroll_);
    const qsizetype to =
        std::min(ShownPositionOf(buffer_.SelectionEnd()), scroll_ + laidOutLength_);
    if (from < to) {
      selections.append({static_cast<int>(from - scroll_), static_cast<int>(to - from), selection});
    }
  }
  layout.draw(&painter, textArea + Origin(), selections, clip);
}

void TextFieldView::DrawCaret(QPainter& painter, QPoint textArea, int width) const {
  Layout().drawCursor(&painter, textArea + Origin(), static_cast<int>(ShownCaret() - scroll_),
                      width);
}
