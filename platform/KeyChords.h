#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A key with its modifiers, as the user reads and writes it: "Ctrl+Shift+F10", "Shift+Esc",
// "Ctrl+Alt+K". The keys are those every keyboard has and every desktop can bind: F1-F12, Esc,
// Pause, Insert, Home, End, PageUp, PageDown, the letters and the digits.
struct KeyChord {
  bool Control = false;
  bool Alt = false;
  bool Shift = false;
  std::string Key;  // its name in the table: "F10", "Esc", "PageUp", "K", "7"

  bool operator==(const KeyChord&) const = default;
};

// What ParseKeyChord takes, as a phrase for a message.
inline constexpr const char* kKeyChordTakes =
    "a key such as Ctrl+Shift+F10: F1-F12, Esc, Pause, Insert, Home, End, PageUp or PageDown "
    "with any of Ctrl, Alt and Shift, or a letter or digit with Ctrl or Alt";

// What the settings dialogs say, in the window's language, of a key they cannot take, and of a
// Start key that is also the Stop key.
std::string UnreadableKeyMessage(std::string_view text);
inline constexpr const char* kSameStartAndStopKeyMessage =
    "開始キーと停止キーには別々のキーを選んでください。";

// Reads a chord: modifiers in any order and case, then one key, joined by "+". Nothing for a key
// outside the table, or a letter or digit without Ctrl or Alt, which typing would lose to it.
std::optional<KeyChord> ParseKeyChord(std::string_view text);
// "Ctrl+Alt+Shift+F10": what ParseKeyChord reads.
std::string KeyText(const KeyChord& key);
// The key's X keysym name, which xkb, sway and the desktop portal also take: "F10", "Escape",
// "Prior", "k".
std::string_view KeysymName(const KeyChord& key);
// The key's Windows virtual-key code: VK_F10, VK_ESCAPE, 'K'.
std::uint16_t VirtualKeyCode(const KeyChord& key);
