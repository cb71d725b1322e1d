#pragma once

#include <QObject>
#include <QString>
#include <utility>

#include "platform/qt/EditBuffer.h"

// What screen readers hear of a field's changes, told as QLineEdit tells them. The field's
// accessibility interface itself, and the factory that hands it out, are in the .cpp file.
class TextFieldAnnouncer {
 public:
  explicit TextFieldAnnouncer(QObject* field) : field_(field) {}

  // A text set whole, even the same text again.
  void TextSet(const QString& before, const QString& after) const;
  // One change to the text: at position, removed gave way to inserted.
  void Edited(qsizetype position, const QString& removed, const QString& inserted) const;
  // A new selection is told with the caret in it; a caret that moves, while nothing is selected.
  void CaretAndSelection(const EditBuffer& buffer);

 private:
  QObject* field_;
  // What screen readers were last told of.
  qsizetype caret_ = 0;
  std::pair<qsizetype, qsizetype> selection_{-1, -1};
};
