// The settings file on Windows: %APPDATA%\Quenvar\Quenvar.ini, a file of the user's roaming
// profile, never the registry. Paths are UTF-8 outside, UTF-16 for the system.
#include "platform/SettingsStore.h"

#include <stdexcept>

#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32.h"

namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // False when the system reports a failure on closing (a write it could not finish).
  bool Close() {
    const bool closed = !Valid() || CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

std::wstring EnvironmentVariable(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size it needs, its end included
  }
}

// Every folder of the path that does not exist yet, from the outermost one in.
void CreateFolders(const std::wstring& folder) {
  if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return;
  const std::size_t parent = folder.find_last_of(L"\\/");
  // A drive ("C:") or a share's root is not made here.
  if (parent != std::wstring::npos && parent > 2) CreateFolders(folder.substr(0, parent));
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw SystemError("cannot make the folder " + Utf8FromWide(folder));
  }
}

// Writes the text to a new file and waits until the disk has it.
void WriteWhole(const std::wstring& path, const std::string& text) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) throw SystemError("cannot write " + Utf8FromWide(path));
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    if (!WriteFile(file.Get(), text.data() + done, static_cast<DWORD>(text.size() - done), &wrote,
                   nullptr)) {
      throw SystemError("cannot write " + Utf8FromWide(path));
    }
    done += wrote;
  }
  if (!FlushFileBuffers(file.Get()) || !file.Close()) {
    throw SystemError("cannot write " + Utf8FromWide(path));
  }
}

}  // namespace

std::string SettingsFilePath() {
  std::wstring appData = EnvironmentVariable(L"APPDATA");
  while (!appData.empty() && (appData.back() == L'\\' || appData.back() == L'/')) {
    appData.pop_back();
  }
  if (appData.empty()) {
    throw std::runtime_error(
        "Quenvar has nowhere to keep its settings: the APPDATA variable names no folder.");
  }
  return Utf8FromWide(appData) + "\\Quenvar\\Quenvar.ini";
}

std::optional<std::string> ReadSettingsFile(const std::string& path) {
  FileHandle file(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw SystemError("The settings file " + path + " cannot be read");
  }
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  do {
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) {
      throw SystemError("The settings file " + path + " cannot be read");
    }
    text.append(buffer, read);
  } while (read > 0);
  return text;
}

void WriteSettingsFile(const std::string& path, const std::string& text) {
  const std::wstring target = WideFromUtf8(path);
  // Beside the file, on the same volume, so that the move replaces it in one step.
  const std::wstring written = target + L".new";
  try {
    const std::size_t folderEnd = target.find_last_of(L"\\/");
    if (folderEnd != std::wstring::npos) CreateFolders(target.substr(0, folderEnd));
    try {
      WriteWhole(written, text);
      if (!MoveFileExW(written.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw SystemError("cannot replace " + path);
      }
    } catch (...) {
      DeleteFileW(written.c_str());
      throw;
    }
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("The settings could not be saved: " + std::string(failure.what()) +
                             " The file is as it was.");
  }
}
