#include "platform/qt/EditBuffer.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace {

// Grapheme boundaries are looked for this far around a position only: no grapheme is longer,
// and a look at the whole text would cost as much as the text is long.
constexpr qsizetype kGraphemeReach = 64;
// Word boundaries are looked for this far to either side of a position, for the same reason.
constexpr qsizetype kWordReach = 4096;

// The words around a position, as QLineEdit finds them: QTextLayout's word steps (SkipWords) in
// the text as the field shows it.
class WordsAround {
 public:
  WordsAround(const QString& text, qsizetype position)
      : start_(std::max<qsizetype>(0, position - kWordReach)),
        layout_(ShownOnOneLine(
            text.mid(start_, std::min(text.size(), position + kWordReach) - start_))),
        position_(static_cast<int>(position - start_)) {}

  qsizetype Next() const {
    return start_ + layout_.nextCursorPosition(position_, QTextLayout::SkipWords);
  }
  qsizetype Previous() const {
    return start_ + layout_.previousCursorPosition(position_, QTextLayout::SkipWords);
  }

 private:
  qsizetype start_;
  QTextLayout layout_;
  int position_;
};

}  // namespace

QString ShownOnOneLine(QString text) {
  for (QChar& c : text) {
    if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      c = u' ';
    }
  }
  return text;
}

void EditBuffer::SetText(const QString& text) {
  text_ = text;
  ++revision_;
  caret_ = anchor_ = text_.size();
  history_.clear();
  applied_ = 0;
  typingGoesOn_ = false;
}

QString EditBuffer::SelectedText() const {
  return text_.mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

void EditBuffer::MoveCaret(qsizetype position, bool extend) {
  caret_ = std::clamp<qsizetype>(position, 0, text_.size());
  if (!extend) anchor_ = caret_;
  typingGoesOn_ = false;
}

void EditBuffer::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
  typingGoesOn_ = false;
}

void EditBuffer::SelectWordAt(qsizetype position) {
  position = std::clamp<qsizetype>(position, 0, text_.size());
  const qsizetype start = PreviousWordPosition(std::min(position + 1, text_.size()));
  qsizetype end = NextWordPosition(start);
  while (end > position && text_[end - 1].isSpace()) --end;
  anchor_ = start;
  caret_ = end;
  typingGoesOn_ = false;
}

void EditBuffer::Insert(const QString& text, bool typed) {
  Replace(SelectionStart(), SelectionEnd() - SelectionStart(), text, typed);
}

void EditBuffer::ReplaceAroundCaret(qsizetype start, qsizetype length, const QString& text) {
  const qsizetype from = std::clamp<qsizetype>(caret_ + start, 0, text_.size());
  const qsizetype to = std::clamp<qsizetype>(from + length, from, text_.size());
  Replace(from, to - from, text, false);
}

void EditBuffer::DeleteBackward() {
  if (HasSelection()) return Insert(QString());
  if (caret_ == 0) return;
  // One character back, a surrogate pair whole, so that an accent can be taken off its letter.
  const bool pair =
      caret_ >= 2 && text_[caret_ - 1].isLowSurrogate() && text_[caret_ - 2].isHighSurrogate();
  const qsizetype start = caret_ - (pair ? 2 : 1);
  Replace(start, caret_ - start, QString(), false);
}

void EditBuffer::DeleteForward() {
  if (HasSelection()) return Insert(QString());
  if (caret_ == text_.size()) return;
  Replace(caret_, NextCursorPosition(caret_) - caret_, QString(), false);
}

void EditBuffer::Undo() {
  if (!CanUndo()) return;
  Change& change = history_[--applied_];
  Swap(change);
  caret_ = change.caretBefore;
  anchor_ = change.anchorBefore;
  typingGoesOn_ = false;
}

void EditBuffer::Redo() {
  if (!CanRedo()) return;
  Change& change = history_[applied_++];
  Swap(change);
  caret_ = anchor_ = change.position + change.length;
  typingGoesOn_ = false;
}

void EditBuffer::Swap(Change& change) {
  const QString inserted = change.swappedOut;
  QString swappedIn = text_.mid(change.position, change.length);
  text_.replace(change.position, change.length, inserted);
  ++revision_;
  change.length = inserted.size();
  change.swappedOut = std::move(swappedIn);
  Tell(change.position, change.swappedOut, inserted);
}

void EditBuffer::Tell(qsizetype position, const QString& removed, const QString& inserted) const {
  if (listener_) listener_(position, removed, inserted);
}

qsizetype EditBuffer::NextCursorPosition(qsizetype position) const {
  if (position >= text_.size()) return text_.size();
  const qsizetype length = std::min(kGraphemeReach, text_.size() - position);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                             QStringView(text_).mid(position, length));
  const qsizetype next = finder.toNextBoundary();
  return position + (next > 0 ? next : length);
}

qsizetype EditBuffer::PreviousCursorPosition(qsizetype position) const {
  if (position <= 0) return 0;
  const qsizetype start = std::max<qsizetype>(0, position - kGraphemeReach);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                             QStringView(text_).mid(start, position - start));
  finder.toEnd();
  const qsizetype previous = finder.toPreviousBoundary();
  return start + (previous >= 0 ? previous : 0);
}

qsizetype EditBuffer::NextWordPosition(qsizetype position) const {
  return WordsAround(text_, position).Next();
}

qsizetype EditBuffer::PreviousWordPosition(qsizetype position) const {
  return WordsAround(text_, position).Previous();
}

void EditBuffer::Replace(qsizetype start, qsizetype length, const QString& text, bool typed) {
  if (length == 0 && text.isEmpty()) return;
  const QString removed = text_.mid(start, length);
  history_.resize(applied_);
  Change* last = history_.empty() ? nullptr : &history_.back();
  if (typed && typingGoesOn_ && length == 0 && last && last->typed &&
      last->position + last->length == start) {
    last->length += text.size();
  } else {
    history_.push_back({start, text.size(), removed, caret_, anchor_, typed});
    applied_ = history_.size();
  }
  text_.replace(start, length, text);
  ++revision_;
  caret_ = anchor_ = start + text.size();
  typingGoesOn_ = typed;
  Tell(start, removed, text);
}
