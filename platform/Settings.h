#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ClickOptions.h"
#include "platform/RunControl.h"

// What the settings dialog saves: the click options, whether to take keys from any window and
// which. The interval and the count are never saved.
struct Settings {
  ClickOptions Click;
  bool GlobalKeys = false;
  KeyChoice Keys;
  bool operator==(const Settings&) const = default;
};

// The settings file's text: "Name=value" lines in a "[Quenvar]" section, as an .ini file. Reading
// takes what it knows and leaves the rest alone; writing replaces the values it knows, drops the
// lines of our section that are not Name=value lines, and keeps every other line (a newer
// version's keys, comments, other sections) as it stands.
class SettingsText {
 public:
  explicit SettingsText(std::string_view text);

  // The settings the text holds; what cannot be read keeps its default, and each such line is
  // described in `problems` ("line 3, \"Hold=99999\": Hold takes milliseconds from 0 to 10000").
  Settings Read(std::vector<std::string>& problems) const;
  // The text with `settings` written in.
  std::string Render(const Settings& settings) const;

 private:
  std::string byteOrderMark_;  // kept at the front, read as no line's text
  std::vector<std::string> lines_;
};
