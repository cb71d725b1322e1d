#pragma once

#include <QKeyEvent>

#include "platform/qt/EditBuffer.h"

// Applies a key to the text as QLineEdit does: the editing keys, the clipboard's and undo's, and
// typed text. Returns false for a key that is none of these, which the field leaves to its parent.
// A read-only field takes the keys that would change the text and does nothing with them.
bool ApplyEditingKey(EditBuffer& buffer, const QKeyEvent& event, bool readOnly);

// The clipboard commands, for the context menu as for the keys.
void CopySelection(const EditBuffer& buffer);
void CutSelection(EditBuffer& buffer);
void PasteClipboard(EditBuffer& buffer);
