#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/RunControl.h"

// Keys that start and stop a run from any window, the desktop's own way (--global-keys).
// Destroyed, it gives them back.
class GlobalKeys {
 public:
  virtual ~GlobalKeys() = default;
};

// What the user is told of the keys: which are in force (a line for stderr), or why some or all
// cannot be had (a warning, worth a box).
using GlobalKeysNews = std::function<void(const std::string& sentence, bool warning)>;

// Asks this desktop for keys: the portal's global shortcuts where it offers them (not on Plasma
// before 6.4; the desktop owns those keys), else a grab of `keys` in an X11 session, else a line
// that says what to bind. The answer comes from the event loop; `perform` runs each key's command.
std::unique_ptr<GlobalKeys> StartGlobalKeys(bool x11Session, std::vector<GlobalKey> keys,
                                            std::function<void(RunCommand)> perform,
                                            GlobalKeysNews tell);

// The desktops the session names, as XDG_CURRENT_DESKTOP does ("GNOME", "KDE"), sway's too.
std::string CurrentDesktops();

// Whether the desktop holds the keys the program takes now (through the portal, on X11 too).
bool DesktopHoldsKeys();
// Whether the desktop holds the keys the program takes now and has a dialog of its own for them
// (the portal's global shortcuts, from its version 2 on).
bool DesktopKeysDialogOffered();
// Asks the desktop to show that dialog. `failed` is told, from the event loop, why it could not,
// also when the desktop no longer holds the keys.
void ShowDesktopKeysDialog(std::function<void(const std::string& why)> failed);
