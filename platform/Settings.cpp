#include "platform/Settings.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::string_view kSection = "[Quenvar]";
constexpr std::string_view kGlobalKeys = "GlobalKeys";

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

bool IsKnown(std::string_view name) {
  return name == kGlobalKeys ||
         std::find(kClickOptionNames.begin(), kClickOptionNames.end(), name) !=
             kClickOptionNames.end();
}

std::string ValueText(const Settings& settings, std::string_view name) {
  if (name == kGlobalKeys) return settings.GlobalKeys ? "true" : "false";
  return ClickOptionText(settings.Click, name);
}

// Every name the file holds, in the order they are written.
std::vector<std::string_view> KnownNames() {
  std::vector<std::string_view> names(kClickOptionNames.begin(), kClickOptionNames.end());
  names.push_back(kGlobalKeys);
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
    const std::string where = "line " + std::to_string(index + 1) + ", \"" +
                              std::string(Trimmed(line)) + "\": ";
    if (IsSection(line)) {
      inOurs = Trimmed(line) == kSection;
      continue;
    }
    if (!inOurs || IsComment(line)) continue;
    const std::optional<Entry> entry = EntryOf(line);
    if (!entry) {
      problems.push_back(where + "not a Name=value line");
    } else if (entry->name == kGlobalKeys) {
      if (entry->value == "true" || entry->value == "false") {
        settings.GlobalKeys = entry->value == "true";
      } else {
        problems.push_back(where + "GlobalKeys takes true or false");
      }
    } else if (IsKnown(entry->name)) {
      const std::string takes = SetClickOption(settings.Click, entry->name, entry->value);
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
    const std::optional<Entry> entry = inOurs && !IsComment(text) ? EntryOf(text) : std::nullopt;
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
