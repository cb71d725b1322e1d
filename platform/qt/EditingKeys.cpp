#include "platform/qt/EditingKeys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>

namespace {

// Where a key sends the caret, worked out from the text and caret as they stand.
using Target = qsizetype (*)(const EditBuffer&);

qsizetype Start(const EditBuffer&) { return 0; }
qsizetype End(const EditBuffer& buffer) { return buffer.Text().size(); }
qsizetype NextCharacter(const EditBuffer& buffer) {
  return buffer.NextCursorPosition(buffer.Caret());
}
qsizetype PreviousCharacter(const EditBuffer& buffer) {
  return buffer.PreviousCursorPosition(buffer.Caret());
}
// A selection collapses to its edge first.
qsizetype SelectionEndOrNextCharacter(const EditBuffer& buffer) {
  return buffer.HasSelection() ? buffer.SelectionEnd() : NextCharacter(buffer);
}
qsizetype SelectionStartOrPreviousCharacter(const EditBuffer& buffer) {
  return buffer.HasSelection() ? buffer.SelectionStart() : PreviousCharacter(buffer);
}
qsizetype NextWord(const EditBuffer& buffer) { return buffer.NextWordPosition(buffer.Caret()); }
qsizetype PreviousWord(const EditBuffer& buffer) {
  return buffer.PreviousWordPosition(buffer.Caret());
}

// A key either moves the caret to its target or, when it edits, deletes the text from the caret to
// the target; a command takes the place of both.
struct EditingKey {
  QKeySequence::StandardKey keys = QKeySequence::UnknownKey;
  Target target = nullptr;
  bool selects = false;  // the selection runs from the anchor to the target, else it collapses
  bool edits = false;    // changes the text: a read-only field takes the key and does nothing
  void (*command)(EditBuffer&) = nullptr;
};

// Tried in this order; the first that matches takes the key.
constexpr EditingKey kEditingKeys[] = {
    {.keys = QKeySequence::SelectAll, .command = [](EditBuffer& buffer) { buffer.SelectAll(); }},
    {.keys = QKeySequence::Copy, .command = [](EditBuffer& buffer) { CopySelection(buffer); }},
    {.keys = QKeySequence::Cut, .edits = true, .command = CutSelection},
    {.keys = QKeySequence::Paste, .edits = true, .command = PasteClipboard},
    {.keys = QKeySequence::Undo,
     .edits = true,
     .command = [](EditBuffer& buffer) { buffer.Undo(); }},
    {.keys = QKeySequence::Redo,
     .edits = true,
     .command = [](EditBuffer& buffer) { buffer.Redo(); }},
    // The one line is the block and the document too.
    {.keys = QKeySequence::MoveToStartOfLine, .target = Start},
    {.keys = QKeySequence::MoveToStartOfBlock, .target = Start},
    {.keys = QKeySequence::MoveToStartOfDocument, .target = Start},
    {.keys = QKeySequence::MoveToEndOfLine, .target = End},
    {.keys = QKeySequence::MoveToEndOfBlock, .target = End},
    {.keys = QKeySequence::MoveToEndOfDocument, .target = End},
    {.keys = QKeySequence::SelectStartOfLine, .target = Start, .selects = true},
    {.keys = QKeySequence::SelectStartOfBlock, .target = Start, .selects = true},
    {.keys = QKeySequence::SelectStartOfDocument, .target = Start, .selects = true},
    {.keys = QKeySequence::SelectEndOfLine, .target = End, .selects = true},
    {.keys = QKeySequence::SelectEndOfBlock, .target = End, .selects = true},
    {.keys = QKeySequence::SelectEndOfDocument, .target = End, .selects = true},
    {.keys = QKeySequence::MoveToNextChar, .target = SelectionEndOrNextCharacter},
    {.keys = QKeySequence::MoveToPreviousChar, .target = SelectionStartOrPreviousCharacter},
    {.keys = QKeySequence::SelectNextChar, .target = NextCharacter, .selects = true},
    {.keys = QKeySequence::SelectPreviousChar, .target = PreviousCharacter, .selects = true},
    {.keys = QKeySequence::MoveToNextWord, .target = NextWord},
    {.keys = QKeySequence::MoveToPreviousWord, .target = PreviousWord},
    {.keys = QKeySequence::SelectNextWord, .target = NextWord, .selects = true},
    {.keys = QKeySequence::SelectPreviousWord, .target = PreviousWord, .selects = true},
    // Delete and Backspace take their character without selecting it, so undoing them selects
    // nothing.
    {.keys = QKeySequence::Delete,
     .edits = true,
     .command = [](EditBuffer& buffer) { buffer.DeleteForward(); }},
    {.keys = QKeySequence::DeleteEndOfWord, .target = NextWord, .edits = true},
    {.keys = QKeySequence::DeleteStartOfWord, .target = PreviousWord, .edits = true},
};

// Any other Backspace, as QLineEdit takes it: with Ctrl held, the word before the caret goes;
// without, one character, so that an accent can be taken off its letter.
constexpr EditingKey kBackspace{.edits = true,
                                .command = [](EditBuffer& buffer) { buffer.DeleteBackward(); }};
constexpr EditingKey kCtrlBackspace{.target = PreviousWord, .edits = true};

const EditingKey* EditingKeyFor(const QKeyEvent& event) {
  for (const EditingKey& key : kEditingKeys) {
    if (event.matches(key.keys)) return &key;
  }
  if (event.key() != Qt::Key_Backspace) return nullptr;
  return event.modifiers() & Qt::ControlModifier ? &kCtrlBackspace : &kBackspace;
}

// Letters typed, not keys that command: the rule QLineEdit applies.
bool IsTypedText(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  const QChar first = text.front();
  if (first.category() == QChar::Other_Format) return true;  // joiners, direction marks
  // Ctrl and Ctrl+Shift make commands; Ctrl+Alt is AltGr, which types on some keyboards.
  const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
  if (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier)) {
    return false;
  }
  return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
         (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// The selection goes alone, as in QLineEdit since Qt 6.8 (before, the word beyond it went too).
// Else the text up to position goes, selected first, so that undoing it brings it back selected.
void DeleteTo(EditBuffer& buffer, qsizetype position) {
  if (!buffer.HasSelection()) buffer.MoveCaret(position, true);
  buffer.Insert(QString());
}

}  // namespace

bool ApplyEditingKey(EditBuffer& buffer, const QKeyEvent& event, bool readOnly) {
  const EditingKey* key = EditingKeyFor(event);
  if (!key) {
    if (readOnly || !IsTypedText(event)) return false;
    buffer.Insert(event.text(), true);
    return true;
  }
  if (key->edits && readOnly) return true;
  if (key->command) {
    key->command(buffer);
  } else if (key->edits) {
    DeleteTo(buffer, key->target(buffer));
  } else {
    buffer.MoveCaret(key->target(buffer), key->selects);
  }
  return true;
}

void CopySelection(const EditBuffer& buffer) {
  if (buffer.HasSelection()) QGuiApplication::clipboard()->setText(buffer.SelectedText());
}

void CutSelection(EditBuffer& buffer) {
  if (!buffer.HasSelection()) return;
  CopySelection(buffer);
  buffer.Insert(QString());
}

void PasteClipboard(EditBuffer& buffer) {
  const QString pasted = QGuiApplication::clipboard()->text();
  if (!pasted.isEmpty() || buffer.HasSelection()) buffer.Insert(pasted);
}
