#pragma once

#include <memory>
#include <stdexcept>

#include "platform/SystemInput.h"

// The user declined the desktop portal's request to let Quenvar control the pointer; the text
// says so in the user's terms.
class PortalRequestRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Clicks through the desktop portal's RemoteDesktop session (GNOME, and KDE Plasma where the fake
// input is not granted), over D-Bus; needs the application object. Null when the session bus has
// no RemoteDesktop portal; throws PortalRequestRefused when the user declines its request.
std::unique_ptr<SystemInput> CreatePortalInput();
