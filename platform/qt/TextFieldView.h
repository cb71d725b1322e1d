#pragma once

#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTextLayout>

#include "platform/qt/EditBuffer.h"

class QPainter;
class QTextCharFormat;

// What a one-line field shows of its buffer: the text with the input method's composition at the
// caret, scrolled by QLineEdit's rules and laid out from the character at the left edge as far as
// the right edge only: a few dozen characters, whatever the text's length.
//
// Coordinates are the text area's: x from its left edge, y from its top. The layout is kept until
// the text (by its revision), the scroll, the composition, the font or the width changes.
class TextFieldView {
 public:
  // QLineEdit's gap between the frame's contents and the text; the text is drawn on into it.
  static constexpr int kHorizontalMargin = 2;

  explicit TextFieldView(const EditBuffer& buffer) : buffer_(buffer) {}

  // The font the text is drawn in, and the width of the text area.
  void SetFont(const QFont& font);
  void SetWidth(int width);

  // The input method's composition, shown at the caret; its caret and formats count within it.
  void SetComposition(const QString& text, qsizetype caret,
                      const QList<QTextLayout::FormatRange>& formats);
  const QString& Composition() const { return composition_; }

  // QLineEdit's rules: text that fits starts at the left; a caret that leaves the view on the
  // right brings it to the right edge, on the left to the left edge; and text that ends short of
  // the right edge is drawn back to it.
  void ScrollToCaret();
  // Back to the start, as for a text set whole.
  void ScrollToStart();

  // Where the line is drawn: left of the text area by the part of the first character scrolled
  // out; the baseline stays put when a character from a taller fallback font comes into view.
  QPoint Origin() const;
  // The position in the text nearest x. Left of the text area it is one character out of view,
  // so that dragging there scrolls; right of it the view goes on.
  qsizetype PositionAt(int x,
                       QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters) const;
  int CaretX() const;
  // Where the character at position is drawn; empty while it is out of view.
  QRect CharacterRect(qsizetype position) const;

  // The text in view at the text area's top left corner, the selection drawn in its format.
  void Draw(QPainter& painter, QPoint textArea, const QRect& clip,
            const QTextCharFormat& selection) const;
  void DrawCaret(QPainter& painter, QPoint textArea, int width) const;

 private:
  // What the layout was made from; a layout made from the same is the same.
  struct LayoutKey {
    quint64 textRevision = 0;
    quint64 settings = 0;  // font, width and composition
    qsizetype scroll = -1;
    int scrollPixels = 0;
    qsizetype compositionAt = -1;  // the caret, while there is a composition to show there
    bool operator==(const LayoutKey&) const = default;
  };

  // Positions in the text as shown, the composition in it.
  qsizetype ShownLength() const;
  qsizetype ShownCaret() const;
  qsizetype ShownPositionOf(qsizetype position) const;
  qsizetype TextPositionOf(qsizetype shown) const;
  QString ShownText(qsizetype from, qsizetype to) const;

  int WidthOf(qsizetype from, qsizetype to) const;
  void ScrollToPut(qsizetype position, int x);
  const QTextLayout& Layout() const;
  LayoutKey CurrentKey() const;

  const EditBuffer& buffer_;
  QFont font_;
  int width_ = 0;
  QString composition_;
  qsizetype compositionCaret_ = 0;
  QList<QTextLayout::FormatRange> compositionFormats_;
  quint64 settings_ = 0;  // counts changes of font, width and composition

  // The view starts scrollPixels_ into the character at scroll_ (counted in the shown text).
  qsizetype scroll_ = 0;
  int scrollPixels_ = 0;

  mutable QTextLayout layout_;
  mutable LayoutKey laidOut_;
  mutable qsizetype laidOutLength_ = 0;
};
