#include "platform/linux/portal/RestoreToken.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/linux/UserFiles.h"

namespace {

// Portals hand out short printable tokens (UUIDs); anything else in the file is not one of theirs.
constexpr std::size_t kLongestToken = 1024;

bool IsToken(const std::string& text) {
  return !text.empty() && text.size() <= kLongestToken &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

void Warn(const std::filesystem::path& path, const std::string& what) {
  std::fprintf(stderr,
               "quenvar: Cannot keep the desktop's permission in %s (%s); the desktop will ask "
               "again at the next start.\n",
               path.c_str(), what.c_str());
}

}  // namespace

std::filesystem::path RestoreTokenFile::DefaultPath() {
  const std::filesystem::path state = XdgFolder("XDG_STATE_HOME", ".local/state");
  return state.empty() ? state : state / "quenvar" / "portal-restore-token";
}

std::string RestoreTokenFile::Read() const {
  if (path_.empty()) return {};
  std::ifstream file(path_, std::ios::binary);
  std::string text(kLongestToken + 2, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return IsToken(text) ? text : std::string();
}

void RestoreTokenFile::Replace(const std::string& token) const {
  if (path_.empty()) return;
  std::error_code error;
  if (token.empty()) {
    std::filesystem::remove(path_, error);
    if (error) Warn(path_, error.message());
    return;
  }
  try {
    ReplaceFileAtomically(path_, token + "\n");
  } catch (const std::system_error& failure) {
    Warn(path_, failure.code().message());
  }
}
