#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/RunControl.h"
#include "platform/win32/Win32.h"

// The keys from any window, registered with RegisterHotKey to a window, which
// is then sent WM_HOTKEY whichever window has the focus. No keyboard hook, no rights beyond the
// user's own.
class GlobalHotKeys {
 public:
  // Registers every key to the window; a key another program holds is left out and said in
  // Refusals.
  GlobalHotKeys(HWND window, const std::vector<GlobalKey>& keys);
  ~GlobalHotKeys();
  GlobalHotKeys(const GlobalHotKeys&) = delete;
  GlobalHotKeys& operator=(const GlobalHotKeys&) = delete;

  // One sentence for each key that could not be registered, a line each; empty when all were.
  const std::string& Refusals() const { return refusals_; }

  // The command of a WM_HOTKEY's id, when it is one of these keys.
  static std::optional<RunCommand> CommandOf(WPARAM id);

 private:
  HWND window_;
  std::vector<int> registered_;
  std::string refusals_;
};
