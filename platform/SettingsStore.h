#pragma once

#include <optional>
#include <string>

#include "platform/Settings.h"

// Where the settings file lives and how it is read and written: each backend's.

// The file's path in UTF-8: $XDG_CONFIG_HOME/quenvar/quenvar.conf (else ~/.config/...), on
// Windows %APPDATA%\Quenvar\Quenvar.ini. Throws std::runtime_error when there is no such place.
std::string SettingsFilePath();
// The file's bytes, or nothing when there is no file. Throws std::runtime_error, saying why, when
// it exists and cannot be read.
std::optional<std::string> ReadSettingsFile(const std::string& path);
// Replaces the file in one step, creating its folder: a crash or a full disk leaves either the old
// file or the new one, never part of one. Throws std::runtime_error, saying why, when it cannot.
void WriteSettingsFile(const std::string& path, const std::string& text);

// The saved settings, and one sentence naming the file and what was wrong with it when it could
// not be read in full ("" when it could, or when there is none).
struct LoadedSettings {
  Settings settings;
  std::string problem;
};
LoadedSettings LoadSettings();
// Writes the file anew, atomically, keeping what it holds that this version does not know.
// Throws std::runtime_error with a sentence saying why when it cannot.
void SaveSettings(const Settings& settings);
