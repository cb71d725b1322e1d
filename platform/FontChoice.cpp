#include "platform/FontChoice.h"

#include <algorithm>
#include <array>

namespace {

// A face under each name the system may report for it: its English name, and its Japanese name,
// which a Japanese system reports instead.
using FaceNames = std::array<std::string_view, 2>;

// Nearest to the design's face first. The Japanese faces Windows ships apart from it come in
// files that carry a UI face beside them: the design's (ＭＳ ゴシック, MS UI Gothic), Meiryo UI's
// (メイリオ) and Yu Gothic UI's (游ゴシック); the UI faces are the narrower ones a window's
// layout needs. Then those wine finds on a Linux system: IPAPGothic, drawn to the design face's
// widths, before the gothics whose kana are all full width.
constexpr std::array<FaceNames, 6> kJapaneseUiFaces = {{
    {"ＭＳ Ｐゴシック", "MS PGothic"},
    {"Meiryo UI", ""},
    {"Yu Gothic UI", ""},
    {"IPAPGothic", "IPA Pゴシック"},
    {"VL PGothic", "VL Pゴシック"},
    {"Noto Sans CJK JP", ""},
}};

std::optional<std::string> FirstInstalled(const FaceNames& names,
                                          const std::vector<std::string>& installedFaces) {
  for (std::string_view name : names) {
    if (name.empty()) continue;
    if (std::find(installedFaces.begin(), installedFaces.end(), name) != installedFaces.end()) {
      return std::string(name);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WindowFaceFor(std::string_view designFace,
                                         const std::vector<std::string>& installedFaces) {
  // The design's face first, under all its names when the list knows them.
  const auto design =
      std::find_if(kJapaneseUiFaces.begin(), kJapaneseUiFaces.end(), [&](const FaceNames& names) {
        return std::find(names.begin(), names.end(), designFace) != names.end();
      });
  const FaceNames designNames =
      design != kJapaneseUiFaces.end() ? *design : FaceNames{designFace, ""};
  if (auto face = FirstInstalled(designNames, installedFaces)) return face;
  for (const FaceNames& names : kJapaneseUiFaces) {
    if (auto face = FirstInstalled(names, installedFaces)) return face;
  }
  return std::nullopt;
}

std::vector<std::string> WindowFaceFamilies(std::string_view designFace) {
  std::vector<std::string> families{std::string(designFace)};
  for (const FaceNames& names : kJapaneseUiFaces) {
    for (std::string_view name : names) {
      if (!name.empty() && name != designFace) families.emplace_back(name);
    }
  }
  return families;
}
