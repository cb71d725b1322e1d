#pragma once

#include <string>
#include <vector>

#include "platform/RunControl.h"

// How --global-keys gets its keys from this desktop, once the portal has been asked or ruled out.
struct GlobalKeysFallback {
  bool grab = false;   // an X11 session: grab the keys on the root window
  std::string advice;  // otherwise: what the user binds in the desktop's own settings
};

// Whether the desktop portal's global shortcuts may be asked for. `desktops` is
// XDG_CURRENT_DESKTOP; `kwinVersion` is KWin's version ("6.3.6"), empty when unknown. Plasma
// before 6.4 opens System Settings at every bind, so there the portal is used only from 6.4 on,
// and not at all while the version is unknown.
bool PortalKeysUsable(const std::string& desktops, const std::string& kwinVersion);

// Where the portal offers no usable shortcuts: the X key grab in an X11 session, else one line
// that says what to bind, by desktop.
GlobalKeysFallback WithoutPortal(bool x11Session, const std::string& desktops,
                                 const std::vector<GlobalKey>& keys);

bool IsPlasma(const std::string& desktops);

// The version KWin's supportInformation text gives ("KWin version: 6.3.6"); empty without one.
std::string KWinVersionIn(const std::string& supportInformation);

// A key the desktop holds for Quenvar, as the desktop describes it.
struct BoundKey {
  std::string id;       // the GlobalKey's Id
  std::string trigger;  // empty when the user gave it no key
};

// The one line that says which keys now start and stop a run from any window.
std::string KeysInForce(const std::vector<GlobalKey>& asked, const std::vector<BoundKey>& keys);
