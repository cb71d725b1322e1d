#include "platform/linux/UserFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace {

std::filesystem::path AbsoluteFolder(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return {};
  return value;
}

[[noreturn]] void Fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// A link (as a dotfiles manager makes one) is kept: the file it names is the one replaced.
std::filesystem::path FileBehindLinks(std::filesystem::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, error); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

}  // namespace

std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
  std::filesystem::path folder = AbsoluteFolder(variable);
  if (!folder.empty()) return folder;
  const std::filesystem::path home = AbsoluteFolder("HOME");
  return home.empty() ? home : home / fallback;
}

void ReplaceFileAtomically(const std::filesystem::path& link, const std::string& text) {
  const std::filesystem::path path = FileBehindLinks(link);
  const std::filesystem::path folder = path.parent_path();
  std::error_code error;
  if (std::filesystem::create_directories(folder, error)) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  if (error) Fail(error.value(), "cannot make the folder " + folder.string());

  // A name of its own (mkostemp: mode 0600, never an existing file), so that two copies saving
  // at once never write into the same file.
  std::string written = path.string() + ".XXXXXX";
  const int fd = mkostemp(written.data(), O_CLOEXEC);
  if (fd < 0) Fail(errno, "cannot write " + path.string());
  std::size_t done = 0;
  int writeError = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      writeError = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // On disk before the rename, so that a crash after it never finds the name on an empty file.
  if (writeError == 0 && fsync(fd) != 0) writeError = errno;
  if (close(fd) != 0 && writeError == 0) writeError = errno;
  if (writeError == 0 && rename(written.c_str(), path.c_str()) != 0) writeError = errno;
  if (writeError != 0) {
    std::filesystem::remove(written, error);
    Fail(writeError, "cannot write " + path.string());
  }
}
