#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/SystemInput.h"

// The user declined the desktop portal's request to let Quenvar control the pointer, or closed it
// unanswered; the text says so in the user's terms.
class PortalRequestRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told, from the event loop or from a click, why the input can no longer click (the desktop
// closed the session: GNOME's "stop sharing"). Clicks after that go nowhere; the program must
// stop its run and tell the user.
using InputLostHandler = std::function<void(const std::string& why)>;

// Clicks through the desktop portal's RemoteDesktop session: GNOME, and KDE Plasma where the fake
// input is not granted. The pointer is asked for here, once, so the desktop's permission dialog
// appears at start-up and never during a run; the session is kept for the program's life. Needs
// the application object, since the answers come as D-Bus signals through its event loop.
// Null when the session bus has no RemoteDesktop portal offering a pointer; throws
// PortalRequestRefused when the user declines, std::runtime_error when the portal fails.
std::unique_ptr<SystemInput> CreatePortalInput(InputLostHandler onLost);
