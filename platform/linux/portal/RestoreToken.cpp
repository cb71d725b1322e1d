#include "platform/linux/portal/RestoreToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace {

// Portals hand out short printable tokens (UUIDs); anything else in the file is not one of theirs.
constexpr std::size_t kLongestToken = 1024;

bool IsToken(const std::string& text) {
  return !text.empty() && text.size() <= kLongestToken &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::filesystem::path AbsoluteFolder(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return {};  // the XDG rule: relative paths are ignored
  return value;
}

void Warn(const std::filesystem::path& path, const std::string& what) {
  std::fprintf(stderr,
               "quenvar: Cannot keep the desktop's permission in %s (%s); the desktop will ask "
               "again at the next start.\n",
               path.c_str(), what.c_str());
}

}  // namespace

std::filesystem::path RestoreTokenFile::DefaultPath() {
  std::filesystem::path state = AbsoluteFolder("XDG_STATE_HOME");
  if (state.empty()) {
    const std::filesystem::path home = AbsoluteFolder("HOME");
    if (home.empty()) return {};
    state = home / ".local" / "state";
  }
  return state / "quenvar" / "portal-restore-token";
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
  const std::filesystem::path folder = path_.parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) return Warn(path_, error.message());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);

  // Written beside it and renamed over it, so that a crash never leaves half a token.
  std::filesystem::path written = path_;
  written += ".new";
  const int fd = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Warn(path_, std::strerror(errno));
  const std::string line = token + "\n";
  const bool complete = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const int writeErrno = errno;
  if (close(fd) != 0 || !complete) {
    std::filesystem::remove(written, error);
    return Warn(path_, std::strerror(complete ? errno : writeErrno));
  }
  std::filesystem::rename(written, path_, error);
  if (error) {
    Warn(path_, error.message());
    std::filesystem::remove(written, error);
  }
}
