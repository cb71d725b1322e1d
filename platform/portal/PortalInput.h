#pragma once

#include <memory>

#include "platform/linux/PointerInput.h"

// Clicks through the desktop portal's RemoteDesktop session: GNOME, and KDE Plasma where the fake
// input is not granted. The pointer is asked for here, once, so the desktop's permission dialog
// appears at start-up and never during a run; the session is kept for the program's life. Needs
// the application object, since the answers come as D-Bus signals through its event loop.
// Null when the session bus has no RemoteDesktop portal offering a pointer; throws
// InputNotGranted when the user declines, std::runtime_error when the portal fails. onLost is
// told when the desktop ends the session.
std::unique_ptr<SystemInput> CreatePortalInput(InputLostHandler onLost);
