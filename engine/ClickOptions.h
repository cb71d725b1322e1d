#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SystemInput.h"

// What a run does on each tick and when it ends by itself. The defaults are the window's own
// behaviour: one press of the left button, held 50 ms, until the user stops the run.
struct ClickOptions {
  static constexpr std::uint32_t kMaxClicks = 3;
  static constexpr std::uint32_t kMaxHold = 10'000;
  // The count field shows up to 9999998; a larger stop could never be seen to come true.
  static constexpr std::uint32_t kMaxStopAfterClicks = 9'999'998;
  static constexpr std::uint32_t kMaxStopAfterTime = 1000u * 3'600'000u;  // 1000 hours
  // Half the longest interval the field reads; a run uses at most half of its own interval.
  static constexpr std::uint32_t kMaxJitter = 1'073'741'823;

  MouseButton Button = MouseButton::Left;
  std::uint32_t Clicks = 1;           // presses per tick: 2 is a double click, 3 a triple
  std::uint32_t Hold = 50;            // milliseconds each press is held
  std::uint32_t StopAfterClicks = 0;  // ticks; 0 never
  std::uint32_t StopAfterTime = 0;    // milliseconds from Start; 0 never
  std::uint32_t Jitter = 0;           // milliseconds either side of each tick's place

  bool operator==(const ClickOptions&) const = default;
};

// The options by the names the settings file and the session bus give them.
inline constexpr std::array<std::string_view, 6> kClickOptionNames{
    "Button", "Clicks", "Hold", "StopAfterClicks", "StopAfterTime", "Jitter"};

// Sets the option `name` from its text: "left", "right" or "middle" for Button, decimal digits
// for the others (milliseconds, or a number of ticks). Returns "" when it was set; else changes
// nothing and returns what the option takes, as a phrase ("left, right or middle").
std::string SetClickOption(ClickOptions& options, std::string_view name, std::string_view text);
// The option's text as SetClickOption reads it.
std::string ClickOptionText(const ClickOptions& options, std::string_view name);

std::string_view ButtonName(MouseButton button);  // "left", "right", "middle"

// A duration as people write one: "90s", "5m", "1h30m", "250ms", "1.5s", or a bare number of
// seconds ("90", "1.5"); a fraction only where it comes to whole milliseconds. Milliseconds, or
// nothing when the text is none or exceeds what StopAfterTime takes.
std::optional<std::uint32_t> ParseDuration(std::string_view text);

// The options that differ from the defaults, briefly and in the window's language, for its title
// ("右 ダブル 100回"); empty when every option is at its default.
std::string ClickOptionsSummary(const ClickOptions& options);
