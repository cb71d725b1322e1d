#include "platform/KeyChords.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

struct KeyInfo {
  std::string name;
  std::string keysym;
  std::uint16_t virtualKey;
  bool needsControlOrAlt;  // a key that types
};

const std::vector<KeyInfo>& KeyTable() {
  static const std::vector<KeyInfo> table = [] {
    std::vector<KeyInfo> keys;
    for (int n = 1; n <= 12; ++n) {
      std::string name(1, 'F');
      name.append(std::to_string(n));
      keys.push_back({name, name, static_cast<std::uint16_t>(0x70 + n - 1), false});
    }
    keys.push_back({"Esc", "Escape", 0x1B, false});
    keys.push_back({"Pause", "Pause", 0x13, false});
    keys.push_back({"Insert", "Insert", 0x2D, false});
    keys.push_back({"Home", "Home", 0x24, false});
    keys.push_back({"End", "End", 0x23, false});
    keys.push_back({"PageUp", "Prior", 0x21, false});
    keys.push_back({"PageDown", "Next", 0x22, false});
    for (char c = 'A'; c <= 'Z'; ++c) {
      keys.push_back({std::string(1, c), std::string(1, static_cast<char>(c - 'A' + 'a')),
                      static_cast<std::uint16_t>(c), true});
    }
    for (char c = '0'; c <= '9'; ++c) {
      keys.push_back({std::string(1, c), std::string(1, c), static_cast<std::uint16_t>(c), true});
    }
    return keys;
  }();
  return table;
}

bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

const KeyInfo* Find(std::string_view name) {
  for (const KeyInfo& key : KeyTable()) {
    if (SameWord(key.name, name) || SameWord(key.keysym, name)) return &key;
  }
  return nullptr;
}

const KeyInfo& Info(const KeyChord& key) {
  const KeyInfo* info = Find(key.Key);
  return info ? *info : KeyTable().front();  // chords come from ParseKeyChord
}

}  // namespace

std::string UnreadableKeyMessage(std::string_view text) {
  return "「" + std::string(text) +
         "」はキーとして使えません。F1～F12、Esc、Pause、Insert、Home、End、PageUp、PageDown に "
         "Ctrl・Alt・Shift を組み合わせるか、英字か数字に Ctrl か Alt を付けて、Ctrl+Shift+F10 "
         "のように書いてください。";
}

std::optional<KeyChord> ParseKeyChord(std::string_view text) {
  KeyChord chord;
  while (true) {
    const std::size_t plus = text.find('+');
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    const std::string_view modifier = text.substr(0, plus);
    if (SameWord(modifier, "Ctrl") || SameWord(modifier, "Control")) {
      chord.Control = true;
    } else if (SameWord(modifier, "Alt")) {
      chord.Alt = true;
    } else if (SameWord(modifier, "Shift")) {
      chord.Shift = true;
    } else {
      return std::nullopt;
    }
    text.remove_prefix(plus + 1);
  }
  const KeyInfo* key = Find(text);
  if (!key || (key->needsControlOrAlt && !chord.Control && !chord.Alt)) return std::nullopt;
  chord.Key = key->name;
  return chord;
}

std::string KeyText(const KeyChord& key) {
  return std::string(key.Control ? "Ctrl+" : "") + (key.Alt ? "Alt+" : "") +
         (key.Shift ? "Shift+" : "") + key.Key;
}

std::string_view KeysymName(const KeyChord& key) { return Info(key).keysym; }

std::uint16_t VirtualKeyCode(const KeyChord& key) { return Info(key).virtualKey; }
