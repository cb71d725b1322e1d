#include "engine/ClickOptions.h"

#include <charconv>
#include <string>
#include <utility>

namespace {

// Decimal digits and nothing else: no sign, no blank, no hexadecimal.
std::optional<std::uint32_t> Decimal(std::string_view text) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

struct NumberOption {
  std::string_view name;
  std::uint32_t ClickOptions::*field;
  std::uint32_t min;
  std::uint32_t max;
  const char* takes;
};

constexpr std::array<NumberOption, 5> kNumberOptions{{
    {"Clicks", &ClickOptions::Clicks, 1, ClickOptions::kMaxClicks, "1, 2 or 3"},
    {"Hold", &ClickOptions::Hold, 0, ClickOptions::kMaxHold, "milliseconds from 0 to 10000"},
    {"StopAfterClicks", &ClickOptions::StopAfterClicks, 0, ClickOptions::kMaxStopAfterClicks,
     "a number of clicks from 0 (never) to 9999998"},
    {"StopAfterTime", &ClickOptions::StopAfterTime, 0, ClickOptions::kMaxStopAfterTime,
     "milliseconds from 0 (never) to 3600000000 (1000 hours)"},
    {"Jitter", &ClickOptions::Jitter, 0, ClickOptions::kMaxJitter,
     "milliseconds from 0 to 1073741823"},
}};

const NumberOption* FindNumberOption(std::string_view name) {
  for (const NumberOption& option : kNumberOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

constexpr std::array<std::pair<MouseButton, std::string_view>, 3> kButtonNames{{
    {MouseButton::Left, "left"},
    {MouseButton::Right, "right"},
    {MouseButton::Middle, "middle"},
}};

// "1時間30分", "90秒" reads as "1分30秒", "250ms".
std::string DurationText(std::uint32_t milliseconds) {
  struct Unit {
    std::uint32_t size;
    const char* name;
  };
  std::string text;
  for (const Unit& unit : {Unit{3'600'000, "時間"}, Unit{60'000, "分"}, Unit{1000, "秒"},
                           Unit{1, "ms"}}) {
    if (milliseconds >= unit.size) {
      text += std::to_string(milliseconds / unit.size) + unit.name;
      milliseconds %= unit.size;
    }
  }
  return text;
}

}  // namespace

std::string_view ButtonName(MouseButton button) {
  for (const auto& [value, name] : kButtonNames) {
    if (value == button) return name;
  }
  return "left";
}

std::string SetClickOption(ClickOptions& options, std::string_view name, std::string_view text) {
  if (name == "Button") {
    for (const auto& [value, buttonName] : kButtonNames) {
      if (text == buttonName) {
        options.Button = value;
        return "";
      }
    }
    return "left, right or middle";
  }
  const NumberOption* option = FindNumberOption(name);
  if (!option) return "nothing: there is no such option";
  const std::optional<std::uint32_t> value = Decimal(text);
  if (!value || *value < option->min || *value > option->max) return option->takes;
  options.*(option->field) = *value;
  return "";
}

std::string ClickOptionText(const ClickOptions& options, std::string_view name) {
  if (name == "Button") return std::string(ButtonName(options.Button));
  const NumberOption* option = FindNumberOption(name);
  return option ? std::to_string(options.*(option->field)) : "";
}

std::optional<std::uint32_t> ParseDuration(std::string_view text) {
  if (const std::optional<std::uint32_t> seconds = Decimal(text)) {
    if (*seconds > ClickOptions::kMaxStopAfterTime / 1000) return std::nullopt;
    return *seconds * 1000;
  }
  struct Unit {
    std::string_view suffix;
    std::uint64_t size;
  };
  // Largest first, each at most once, as "1h30m" is written; "ms" is tried before "m".
  constexpr std::array<Unit, 4> kUnits{{{"h", 3'600'000}, {"ms", 1}, {"m", 60'000}, {"s", 1000}}};
  constexpr std::array<int, 4> kRank{0, 3, 1, 2};  // h, m, s, ms
  std::uint64_t total = 0;
  int nextRank = 0;
  while (!text.empty()) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > 10) return std::nullopt;
    const std::optional<std::uint32_t> number = Decimal(text.substr(0, digits));
    if (!number) return std::nullopt;
    text.remove_prefix(digits);
    std::size_t unit = 0;
    while (unit < kUnits.size() && !text.starts_with(kUnits[unit].suffix)) ++unit;
    if (unit == kUnits.size() || kRank[unit] < nextRank) return std::nullopt;
    nextRank = kRank[unit] + 1;
    text.remove_prefix(kUnits[unit].suffix.size());
    total += *number * kUnits[unit].size;
    if (total > ClickOptions::kMaxStopAfterTime) return std::nullopt;
  }
  if (nextRank == 0) return std::nullopt;  // nothing was read
  return static_cast<std::uint32_t>(total);
}

std::string ClickOptionsSummary(const ClickOptions& options) {
  std::string summary;
  const auto add = [&summary](const std::string& part) {
    summary += (summary.empty() ? "" : " ") + part;
  };
  if (options.Button == MouseButton::Right) add("右");
  if (options.Button == MouseButton::Middle) add("中");
  if (options.Clicks == 2) add("ダブル");
  if (options.Clicks == 3) add("トリプル");
  const ClickOptions defaults;
  if (options.Hold != defaults.Hold) add("押下" + std::to_string(options.Hold) + "ms");
  if (options.StopAfterClicks != 0) add(std::to_string(options.StopAfterClicks) + "回");
  if (options.StopAfterTime != 0) add(DurationText(options.StopAfterTime));
  if (options.Jitter != 0) add("±" + std::to_string(options.Jitter) + "ms");
  return summary;
}
