#include "platform/Settings.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr std::string_view kSection = "[Quenvar]";
// The settings beside the click options: how each is set from its text (returning "" when it
// was, else what it takes) and written.
struct KeySetting {
  std::string_view name;
  std::string (*set)(Settings& settings, std::string_view text);
  std::string (*text)(const Settings& settings);
};

std::string SetChord(KeyChord& chord, std::string_view text) {
  const std::optional<KeyChord> read = ParseKeyChord(text);
  if (!read) return kKeyChordTakes;
  chord = *read;
  return "";
}

const std::array<KeySetting, 4> kKeySettings{{
    {"GlobalKeys",
     [](Settings& settings, std::string_view text) -> std::string {
       if (text != "true" && text != "false") return "true or false";
       settings.GlobalKeys = text == "true";
       return "";
     },
     [](const Settings& settings) -> std::string { return settings.GlobalKeys ? "true" : "false"; }},
    {"StartKey",
     [](Settings& settings, std::string_view text) { return SetChord(settings.Keys.Start, text); },
     [](const Settings& settings) { return KeyText(settings.Keys.Start); }},
    {"StopKey",
     [](Settings& settings, std::string_view text) { return SetChord(settings.Keys.Stop, text); },
     [](const Settings& settings) { return KeyText(settings.Keys.Stop); }},
    // Empty: a Start and a Stop key rather than one that toggles.
    {"ToggleKey",
     [](Settings& settings, std::string_view text) -> std::string {
       if (text.empty()) {
         settings.Keys.Toggle.reset();
         return "";
       }
       KeyChord chord;
       const std::string takes = SetChord(chord, text);
       if (takes.empty()) settings.Keys.Toggle = chord;
       return takes.empty() ? "" : takes + ", or nothing";
     },
     [](const Settings& settings) {
       return settings.Keys.Toggle ? KeyText(*settings.Keys.Toggle) : std::string();
     }},
}};

const KeySetting* FindKeySetting(std::string_view name) {
  for (const KeySetting& setting : kKeySettings) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsSection(std::string_view line) {
  line = Trimmed(line);
  return line.starts_with('[') && line.ends_with(']');
}

bool IsComment(std::string_view line) {
  line = Trimmed(line);
  return line.empty() || line.starts_with(';') || line.starts_with('#');
}

// The length of the UTF-8 sequence that text starts with; 0 when it starts with none.
std::size_t Utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  const std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// A line of the file as a message can show it, whatever the file holds: a control character or a
// byte that is not UTF-8 as \xNN (a NUL would end the message on stderr), and a long line cut.
std::string Shown(std::string_view line) {
  constexpr std::size_t kMostCharacters = 40;
  std::string shown;
  for (std::size_t characters = 0; !line.empty(); ++characters) {
    if (characters == kMostCharacters) return shown + "...";
    const auto byte = static_cast<unsigned char>(line.front());
    std::size_t length = Utf8Length(line);
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      constexpr const char* kHex = "0123456789ABCDEF";
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      length = 1;
    } else {
      shown += line.substr(0, length);
    }
    line.remove_prefix(length);
  }
  return shown;
}

// A "Name=value" line's parts, blanks around them dropped.
struct Entry {
  std::string_view name;
  std::string_view value;
};
std::optional<Entry> EntryOf(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Entry{Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1))};
}

bool IsClickOption(std::string_view name) {
  return std::find(kClickOptionNames.begin(), kClickOptionNames.end(), name) !=
         kClickOptionNames.end();
}

bool IsKnown(std::string_view name) { return IsClickOption(name) || FindKeySetting(name); }

std::string ValueText(const Settings& settings, std::string_view name) {
  if (const KeySetting* setting = FindKeySetting(name)) return setting->text(settings);
  return ClickOptionText(settings.Click, name);
}

// Sets the named setting from its text: "" when it was set, else what it takes.
std::string SetValue(Settings& settings, std::string_view name, std::string_view text) {
  if (const KeySetting* setting = FindKeySetting(name)) return setting->set(settings, text);
  return SetClickOption(settings.Click, name, text);
}

// Every name the file holds, in the order they are written.
std::vector<std::string_view> KnownNames() {
  std::vector<std::string_view> names(kClickOptionNames.begin(), kClickOptionNames.end());
  for (const KeySetting& setting : kKeySettings) names.push_back(setting.name);
  return names;
}

}  // namespace

SettingsText::SettingsText(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    byteOrderMark_ = kByteOrderMark;
    text.remove_prefix(kByteOrderMark.size());
  }
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines_.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

Settings SettingsText::Read(std::vector<std::string>& problems) const {
  Settings settings;
  bool inOurs = true;  // lines before any section count as ours
  for (std::size_t index = 0; index < lines_.size(); ++index) {
    const std::string_view line = lines_[index];
    const std::string where =
        "line " + std::to_string(index + 1) + ", \"" + Shown(Trimmed(line)) + "\": ";
    if (IsSection(line)) {
      inOurs = Trimmed(line) == kSection;
      continue;
    }
    if (!inOurs || IsComment(line)) continue;
    const std::optional<Entry> entry = EntryOf(line);
    if (!entry) {
      problems.push_back(where + "not a Name=value line");
    } else if (IsKnown(entry->name)) {
      const std::string takes = SetValue(settings, entry->name, entry->value);
      if (!takes.empty()) problems.push_back(where + std::string(entry->name) + " takes " + takes);
    }
    // Any other name is a newer version's: kept, not read.
  }
  return settings;
}

std::string SettingsText::Render(const Settings& settings) const {
  // Lines written anew end as the file's first line does, so a CRLF file stays one.
  const std::string_view newEnd = !lines_.empty() && lines_.front().ends_with('\r') ? "\r" : "";
  std::vector<std::string> out;
  std::vector<std::string_view> missing = KnownNames();
  const auto line = [&settings](std::string_view name, std::string_view end) {
    return std::string(name) + "=" + ValueText(settings, name) + std::string(end);
  };
  // Into our section before the blank lines that end it.
  const auto writeMissing = [&] {
    auto at = out.end();
    while (at != out.begin() && Trimmed(*(at - 1)).empty()) --at;
    for (std::string_view name : missing) at = out.insert(at, line(name, newEnd)) + 1;
    missing.clear();
  };
  bool sawOurs = false;
  bool inOurs = true;
  for (const std::string& text : lines_) {
    if (IsSection(text)) {
      if (inOurs && sawOurs) writeMissing();
      inOurs = Trimmed(text) == kSection;
      sawOurs = sawOurs || inOurs;
      out.push_back(text);
      continue;
    }
    const bool ours = inOurs && !IsComment(text);
    const std::optional<Entry> entry = ours ? EntryOf(text) : std::nullopt;
    // A line of ours that Read calls damaged goes, or the file would be said damaged at every
    // start after the save that was to mend it.
    if (ours && !entry) continue;
    if (!entry || !IsKnown(entry->name)) {
      out.push_back(text);
      continue;
    }
    // The first line of a known name takes its value; a repeat of it goes.
    const auto at = std::find(missing.begin(), missing.end(), entry->name);
    if (at == missing.end()) continue;
    out.push_back(line(entry->name, text.ends_with('\r') ? "\r" : ""));
    missing.erase(at);
  }
  if (!missing.empty()) {
    if (!sawOurs) {
      if (!out.empty() && !Trimmed(out.back()).empty()) out.emplace_back(newEnd);
      out.push_back(std::string(kSection) + std::string(newEnd));
    }
    writeMissing();
  }
  std::string text = byteOrderMark_;
  for (const std::string& each : out) text += each + "\n";
  return text;
}
