#pragma once

#include <filesystem>
#include <string>

// The desktop portal's restore token, kept between starts so that the desktop can start the next
// remote desktop session without asking the user again. It lives in the user's state folder; a
// file that cannot be read or written only means the desktop asks again.
class RestoreTokenFile {
 public:
  // $XDG_STATE_HOME/quenvar/portal-restore-token, by default ~/.local/state/quenvar/...; empty
  // when neither variable gives an absolute folder.
  static std::filesystem::path DefaultPath();

  explicit RestoreTokenFile(std::filesystem::path path) : path_(std::move(path)) {}

  // The token kept, or empty when there is none, it cannot be read, or it is not a token.
  std::string Read() const;
  // Keeps this token in place of the last one (atomically, readable by the user alone); an empty
  // token removes the file. A failure is said on stderr and is otherwise no failure.
  void Replace(const std::string& token) const;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};
