#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/FontChoice.h"

namespace {

constexpr const char* kDesignFace = "ＭＳ Ｐゴシック";

struct FontCase {
  const char* system;
  std::vector<std::string> installed;  // in the order the system enumerates them
  std::optional<std::string> chosen;
};

TEST(WindowFace, IsTheDesignFaceElseTheNearestInstalledJapaneseFaceElseNone) {
  const FontCase cases[] = {
      {"Japanese Windows", {"Meiryo UI", "ＭＳ Ｐゴシック", "Yu Gothic UI"}, "ＭＳ Ｐゴシック"},
      // Other Windows name the design face in English, and so must the window.
      {"Windows with the Japanese fonts", {"Yu Gothic UI", "MS PGothic", "Segoe UI"}, "MS PGothic"},
      {"Windows without them", {"Segoe UI", "Yu Gothic UI", "Meiryo UI"}, "Meiryo UI"},
      {"Windows 10 without them", {"Segoe UI", "Yu Gothic UI"}, "Yu Gothic UI"},
      // Faces without Latin letters come first on Linux; the list decides, not the enumeration.
      {"wine on Debian",
       {"Droid Sans Fallback", "Noto Sans CJK JP", "IPAGothic", "IPAPGothic"},
       "IPAPGothic"},
      {"wine with a Japanese locale", {"Noto Sans CJK JP", "IPA Pゴシック"}, "IPA Pゴシック"},
      {"wine with Noto alone", {"Droid Sans Fallback", "Noto Sans CJK JP"}, "Noto Sans CJK JP"},
      {"wine with no Japanese face that has Latin letters",
       {"Droid Sans Fallback", "Tahoma"},
       std::nullopt},
      {"no font at all", {}, std::nullopt},
      // Names are matched whole.
      {"near names only", {"MS PGothic Bold", "IPAPGothic2", "ipapgothic"}, std::nullopt},
  };
  // The Qt window hands the whole list to fontconfig, which takes its first installed face: the
  // same face on every system.
  const std::vector<std::string> families = WindowFaceFamilies(kDesignFace);
  for (const FontCase& font : cases) {
    EXPECT_EQ(WindowFaceFor(kDesignFace, font.installed), font.chosen) << font.system;
    const auto firstInstalled = std::find_if(families.begin(), families.end(), [&](auto& family) {
      return std::find(font.installed.begin(), font.installed.end(), family) !=
             font.installed.end();
    });
    EXPECT_EQ(firstInstalled == families.end() ? std::nullopt : std::optional(*firstInstalled),
              font.chosen)
        << font.system << ", by the list";
  }
}

TEST(WindowFace, AnyDesignFaceComesFirstWhenInstalled) {
  EXPECT_EQ(WindowFaceFor("Segoe UI", {"IPAPGothic", "Segoe UI"}), "Segoe UI");
  EXPECT_EQ(WindowFaceFor("Segoe UI", {"IPAPGothic"}), "IPAPGothic");
  EXPECT_EQ(WindowFaceFor("MS PGothic", {"IPAPGothic", "ＭＳ Ｐゴシック"}), "ＭＳ Ｐゴシック");
}

}  // namespace
