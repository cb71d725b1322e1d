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

// "1" or "1.5": at most ten digits, then at most nine after the point.
struct DecimalNumber {
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  std::uint64_t scale = 1;  // the number is whole + fraction / scale

  // The number times `unit`, when that is whole ("1.5" seconds is 1500 ms, "1.5" ms is none).
  std::optional<std::uint64_t> Times(std::uint64_t unit) const {
    if (fraction * unit % scale != 0) return std::nullopt;
    return whole * unit + fraction * unit / scale;
  }
};

// Reads a DecimalNumber from the front of `text`.
std::optional<DecimalNumber> ReadDecimalNumber(std::string_view& text) {
  const auto digits = [&text](std::size_t from, std::size_t most,
                              std::uint64_t& value) -> std::optional<std::size_t> {
    std::size_t end = from;
    for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
      if (end - from < most) value = value * 10 + static_cast<std::uint64_t>(text[end] - '0');
    }
    if (end == from || end - from > most) return std::nullopt;
    return end;
  };
  DecimalNumber number;
  std::optional<std::size_t> end = digits(0, 10, number.whole);
  if (!end) return std::nullopt;
  if (*end < text.size() && text[*end] == '.') {
    const std::size_t start = *end + 1;
    end = digits(start, 9, number.fraction);
    if (!end) return std::nullopt;
    for (std::size_t i = start; i < *end; ++i) number.scale *= 10;
  }
  text.remove_prefix(*end);
  return number;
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
  struct Unit {
    std::string_view suffix;
    std::uint64_t size;
    int rank;  // each at most once, largest first, as "1h30m" is written
  };
  // "ms" is tried before "m".
  constexpr std::array<Unit, 4> kUnits{
      {{"h", 3'600'000, 0}, {"ms", 1, 3}, {"m", 60'000, 1}, {"s", 1000, 2}}};
  constexpr Unit kBareSeconds{"", 1000, 2};
  if (text.empty()) return std::nullopt;
  std::uint64_t total = 0;
  int nextRank = 0;
  while (!text.empty()) {
    const std::optional<DecimalNumber> number = ReadDecimalNumber(text);
    if (!number) return std::nullopt;
    const Unit* unit = nullptr;
    for (const Unit& candidate : kUnits) {
      if (text.starts_with(candidate.suffix)) {
        unit = &candidate;
        break;
      }
    }
    if (!unit && text.empty() && nextRank == 0) unit = &kBareSeconds;  // "90" alone
    if (!unit || unit->rank < nextRank) return std::nullopt;
    nextRank = unit->rank + 1;
    text.remove_prefix(unit->suffix.size());
    const std::optional<std::uint64_t> milliseconds = number->Times(unit->size);
    if (!milliseconds) return std::nullopt;
    total += *milliseconds;
    if (total > ClickOptions::kMaxStopAfterTime) return std::nullopt;
  }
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
