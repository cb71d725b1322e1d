#include "platform/SettingsStore.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/linux/UserFiles.h"

std::string SettingsFilePath() {
  const std::filesystem::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) {
    throw std::runtime_error(
        "Quenvar has nowhere to keep its settings: neither XDG_CONFIG_HOME nor HOME names an "
        "absolute folder.");
  }
  return (config / "quenvar" / "quenvar.conf").string();
}

std::optional<std::string> ReadSettingsFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("The settings file " + path + " cannot be read (" +
                             std::strerror(errno) + ").");
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw std::runtime_error("The settings file " + path + " cannot be read.");
  return text.str();
}

void WriteSettingsFile(const std::string& path, const std::string& text) {
  try {
    ReplaceFileAtomically(path, text);
  } catch (const std::system_error& failure) {
    throw std::runtime_error("The settings could not be saved: " + std::string(failure.what()) +
                             ". The file is as it was.");
  }
}
