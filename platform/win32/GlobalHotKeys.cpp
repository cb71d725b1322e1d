#include "platform/win32/GlobalHotKeys.h"

namespace {

// Ids for an application's hot keys lie between 0 and 0xBFFF: the key's place in kGlobalKeys, plus
// one.
int IdOf(std::size_t index) { return static_cast<int>(index) + 1; }

UINT ModifiersOf(const GlobalKey& key) {
  // A held key would otherwise repeat the command with every autorepeat.
  UINT modifiers = MOD_NOREPEAT;
  if (key.Control) modifiers |= MOD_CONTROL;
  if (key.Shift) modifiers |= MOD_SHIFT;
  return modifiers;
}

UINT VirtualKeyOf(const GlobalKey& key) { return key.Key == KeyName::F10 ? VK_F10 : VK_ESCAPE; }

}  // namespace

GlobalHotKeys::GlobalHotKeys(HWND window) : window_(window) {
  for (std::size_t index = 0; index < kGlobalKeys.size(); ++index) {
    const GlobalKey& key = kGlobalKeys[index];
    // ERROR_HOTKEY_ALREADY_REGISTERED is the one failure seen in practice; any other leaves the
    // key as unusable, and the window's own keys still work.
    if (RegisterHotKey(window_, IdOf(index), ModifiersOf(key), VirtualKeyOf(key))) {
      registered_.push_back(IdOf(index));
    } else {
      if (!refusals_.empty()) refusals_ += '\n';
      refusals_ += KeyTakenMessage(key);
    }
  }
}

GlobalHotKeys::~GlobalHotKeys() {
  for (const int id : registered_) UnregisterHotKey(window_, id);
}

std::optional<RunCommand> GlobalHotKeys::CommandOf(WPARAM id) {
  for (std::size_t index = 0; index < kGlobalKeys.size(); ++index) {
    if (static_cast<WPARAM>(IdOf(index)) == id) return kGlobalKeys[index].Command;
  }
  return std::nullopt;
}
