#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

// The text as a one-line field shows it: control characters and line breaks as spaces, so that
// the font draws no box for them.
QString ShownOnOneLine(QString text);

// The text of a one-line edit field with its caret, its selection and its undo history. Nothing
// here lays out or scans the whole text, so an edit costs at most one copy of it, however long.
// Positions count UTF-16 code units, as QString does.
class EditBuffer {
 public:
  // Told of each change to the text once it is made: at position, removed gave way to inserted
  // (either may be empty). A text set whole with SetText is not a change.
  using EditListener =
      std::function<void(qsizetype position, const QString& removed, const QString& inserted)>;
  void OnEdit(EditListener listener) { listener_ = std::move(listener); }

  const QString& Text() const { return text_; }
  // Goes up with every change to the text, a text set whole included, so that what is made from
  // the text can tell whether it is still current.
  quint64 Revision() const { return revision_; }
  // Caret at the end, nothing selected, nothing to undo.
  void SetText(const QString& text);

  qsizetype Caret() const { return caret_; }
  qsizetype Anchor() const { return anchor_; }
  bool HasSelection() const { return caret_ != anchor_; }
  qsizetype SelectionStart() const { return std::min(caret_, anchor_); }
  qsizetype SelectionEnd() const { return std::max(caret_, anchor_); }
  QString SelectedText() const;

  // Moves the caret; with extend, the selection runs from the anchor to it, else it collapses.
  void MoveCaret(qsizetype position, bool extend);
  void SelectAll();
  // Selects the word that holds the character after position, without the spaces after it.
  void SelectWordAt(qsizetype position);

  // Puts text in place of the selection. Typed text that follows typed text undoes with it.
  void Insert(const QString& text, bool typed = false);
  // Replaces the text from start (relative to the caret) of the given length, as input methods
  // ask; the caret ends after the new text.
  void ReplaceAroundCaret(qsizetype start, qsizetype length, const QString& text);
  // The selection if there is one; else one character before the caret (Backspace) or one
  // grapheme after it (Delete).
  void DeleteBackward();
  void DeleteForward();

  bool CanUndo() const { return applied_ > 0; }
  bool CanRedo() const { return applied_ < history_.size(); }
  void Undo();
  void Redo();

  // Where the caret goes one grapheme to either side of position.
  qsizetype NextCursorPosition(qsizetype position) const;
  qsizetype PreviousCursorPosition(qsizetype position) const;
  // Where the caret goes one word to either side of position: the start of the next word, or of
  // the word before. A word longer than a few thousand characters is crossed that many at a time.
  qsizetype NextWordPosition(qsizetype position) const;
  qsizetype PreviousWordPosition(qsizetype position) const;

 private:
  // One change, kept as the text it took away: undoing it swaps that text back in and keeps the
  // text it takes out for redoing. So the history never holds a second copy of text that is in
  // the field, which for a pasted text of megabytes would double what the field costs.
  struct Change {
    qsizetype position;
    qsizetype length;  // of the change's text now in the field
    QString swappedOut;
    qsizetype caretBefore;
    qsizetype anchorBefore;
    bool typed;
  };

  void Swap(Change& change);
  void Tell(qsizetype position, const QString& removed, const QString& inserted) const;

  void Replace(qsizetype start, qsizetype length, const QString& text, bool typed);

  QString text_;
  quint64 revision_ = 0;
  qsizetype caret_ = 0;
  qsizetype anchor_ = 0;
  std::vector<Change> history_;
  std::size_t applied_ = 0;    // history_[0, applied_) is in the text; the rest can be redone
  bool typingGoesOn_ = false;  // the last change was typed and the caret has not moved since
  EditListener listener_;
};
