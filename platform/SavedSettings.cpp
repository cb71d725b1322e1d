#include <optional>
#include <stdexcept>

#include "platform/Settings.h"
#include "platform/SettingsStore.h"

LoadedSettings LoadSettings() {
  LoadedSettings loaded;
  std::string path;
  try {
    path = SettingsFilePath();
    const std::optional<std::string> text = ReadSettingsFile(path);
    if (!text) return loaded;
    std::vector<std::string> problems;
    loaded.settings = SettingsText(*text).Read(problems);
    if (!problems.empty()) {
      loaded.problem = "The settings file " + path + " could not be read in full (" +
                       problems.front() +
                       (problems.size() > 1
                            ? "; and " + std::to_string(problems.size() - 1) + " more"
                            : "") +
                       "), so the defaults are used for what it could not give; it is left as "
                       "it is until the settings are saved again.";
    }
  } catch (const std::exception& error) {
    loaded.problem = std::string(error.what()) + " The default settings are used.";
  }
  return loaded;
}

void SaveSettings(const Settings& settings) {
  const std::string path = SettingsFilePath();
  const std::optional<std::string> text = ReadSettingsFile(path);
  WriteSettingsFile(path, SettingsText(text.value_or("")).Render(settings));
}
