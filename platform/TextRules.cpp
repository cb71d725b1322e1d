#include "platform/TextRules.h"

#include <cctype>

namespace {

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

char AccessLetterOf(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    const char letter = caption[i + 1];
    return IsAscii(letter) ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))
                           : '\0';
  }
  return '\0';
}

std::string ApplicationTitleFor(std::string_view programPath) {
  const auto slash = programPath.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);

  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) {
    if (IsAscii(title[i])) {
      title[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[i])));
    }
  }
  return title;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Every non-ASCII character sorts after "."; in UTF-8 so does its last byte.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}
