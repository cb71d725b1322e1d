#include "platform/win32/GlobalHotKeys.h"

namespace {

// Ids for an application's hot keys lie between 0 and 0xBFFF: the command's number, plus one, so
// that a WM_HOTKEY names its command whichever keys were chosen.
int IdOf(RunCommand command) { return static_cast<int>(command) + 1; }

UINT ModifiersOf(const KeyChord& key) {
  // A held key would otherwise repeat the command with every autorepeat.
  UINT modifiers = MOD_NOREPEAT;
  if (key.Control) modifiers |= MOD_CONTROL;
  if (key.Alt) modifiers |= MOD_ALT;
  if (key.Shift) modifiers |= MOD_SHIFT;
  return modifiers;
}

}  // namespace

GlobalHotKeys::GlobalHotKeys(HWND window, const std::vector<GlobalKey>& keys) : window_(window) {
  for (const GlobalKey& key : keys) {
    // ERROR_HOTKEY_ALREADY_REGISTERED is the one failure seen in practice; any other leaves the
    // key as unusable, and the window's own keys still work.
    if (RegisterHotKey(window_, IdOf(key.Command), ModifiersOf(key.Chord),
                       VirtualKeyCode(key.Chord))) {
      registered_.push_back(IdOf(key.Command));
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
  for (const RunCommand command : {RunCommand::Start, RunCommand::Stop, RunCommand::Toggle}) {
    if (static_cast<WPARAM>(IdOf(command)) == id) return command;
  }
  return std::nullopt;
}
