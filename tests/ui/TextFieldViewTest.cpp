#include <gtest/gtest.h>

#include <QFont>
#include <QString>
#include <functional>
#include <tuple>
#include <vector>

#include "platform/qt/EditBuffer.h"
#include "platform/qt/TextFieldView.h"

namespace {

constexpr int kWidth = 100;

// A view over a buffer, in the window's font, as wide as a narrow field; no widget.
class View : public testing::Test {
 protected:
  View() {
    font.setFamilies({"MS PGothic", "IPAPGothic"});
    font.setPixelSize(12);
    Fit(view);
  }

  void Fit(TextFieldView& fitted) const {
    fitted.SetFont(font);
    fitted.SetWidth(kWidth);
  }

  void MoveCaret(qsizetype position) {
    buffer.MoveCaret(position, false);
    view.ScrollToCaret();
  }

  EditBuffer buffer;
  QFont font;
  TextFieldView view{buffer};
};

// Wherever the caret goes in a text too long for the field, it stays in sight, and a click on it
// finds it; at either end it stands at that edge of the field, as in QLineEdit.
TEST_F(View, KeepsTheCaretInSightAndFindsItWhereItIsDrawn) {
  buffer.SetText(QString(300, u'1'));
  const qsizetype end = buffer.Text().size();
  view.ScrollToCaret();
  EXPECT_EQ(view.CaretX(), kWidth - 1);
  EXPECT_TRUE(view.CharacterRect(0).isNull()) << "out of view";
  EXPECT_FALSE(view.CharacterRect(end - 1).isNull());
  EXPECT_EQ(view.CharacterRect(end - 1).right() + 1, view.CaretX());

  std::vector<qsizetype> walk;
  for (qsizetype position = end; position >= 0; --position) walk.push_back(position);
  for (qsizetype position = 0; position <= end; ++position) walk.push_back(position);
  for (const qsizetype position : walk) {
    MoveCaret(position);
    ASSERT_GE(view.CaretX(), 0) << position;
    ASSERT_LT(view.CaretX(), kWidth) << position;
    ASSERT_EQ(view.PositionAt(view.CaretX()), position) << position;
  }

  MoveCaret(0);
  EXPECT_EQ(view.CaretX(), 0);
  EXPECT_EQ(view.Origin().x(), 0);
  EXPECT_EQ(view.PositionAt(-5), 0);
}

// Left of the field lies the character just out of view, so that dragging there scrolls on; right
// of it, the text goes on.
TEST_F(View, LeftOfTheFieldIsTheCharacterBeforeTheView) {
  buffer.SetText(QString(300, u'1'));
  view.ScrollToCaret();
  MoveCaret(100);  // out of view on the left: the view now starts at the caret
  ASSERT_EQ(view.CaretX(), 0);
  EXPECT_EQ(view.PositionAt(-5), 99);
  EXPECT_GT(view.PositionAt(kWidth + 50), view.PositionAt(kWidth - 1)) << "the view goes on";
}

// The composition shows at the caret without being in the text: a click inside it finds the
// caret, and the text after it is drawn, and found, beyond it.
TEST_F(View, ShowsTheCompositionAtTheCaret) {
  buffer.SetText("1111");
  buffer.MoveCaret(2, false);
  view.ScrollToCaret();
  const int caret = view.CaretX();
  const QRect after = view.CharacterRect(3);
  view.SetComposition("WW", 2, {});
  view.ScrollToCaret();
  const int composition = view.CharacterRect(3).left() - after.left();
  EXPECT_GT(composition, 0);
  EXPECT_NEAR(view.CaretX(), caret + composition, 1) << "the composition's caret at its end";
  EXPECT_EQ(view.PositionAt(caret + composition / 2), 2);
  EXPECT_EQ(view.PositionAt(view.CharacterRect(3).left() + 1), 3);
  EXPECT_EQ(buffer.Text(), "1111");
}

// The view keeps its layout while nothing it shows has changed; any change to what it shows, with
// the scroll where it was, is drawn as a view made afresh draws it.
TEST_F(View, FollowsEveryChangeToWhatItShows) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  for (const Change& change : std::vector<Change>{
           {"typing", [this] { buffer.Insert("WW", true); }},
           {"a text set whole, as long", [this] { buffer.SetText("WWWW"); }},
           {"undo", [this] { buffer.Undo(); }},
           {"a composition", [this] { view.SetComposition("WW", 2, {}); }},
           {"a caret that carries the composition along",
            [this] {
              view.SetComposition("WW", 2, {});
              view.CaretX();
              buffer.MoveCaret(4, false);
            }},
           {"a larger font",
            [this] {
              font.setPixelSize(20);
              view.SetFont(font);
            }},
       }) {
    buffer.SetText("1111");
    buffer.MoveCaret(0, false);
    buffer.Insert("ii", true);  // something to undo
    buffer.MoveCaret(0, false);
    view.SetComposition({}, 0, {});
    font.setPixelSize(12);
    Fit(view);
    view.ScrollToCaret();
    view.CaretX();  // laid out before the change
    change.apply();
    view.ScrollToCaret();
    TextFieldView fresh(buffer);
    Fit(fresh);
    fresh.SetComposition(view.Composition(), view.Composition().size(), {});
    fresh.ScrollToCaret();
    const auto seen = [](const TextFieldView& shown) {
      return std::tuple(shown.CaretX(), shown.Origin(), shown.CharacterRect(0),
                        shown.CharacterRect(2), shown.PositionAt(20));
    };
    EXPECT_EQ(seen(view), seen(fresh)) << change.what;
  }
}

}  // namespace
