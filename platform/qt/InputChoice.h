#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/SystemInput.h"
#include "platform/linux/PointerInput.h"

class WaylandConnection;

// How the program clicks in this session, picked once at start-up.
struct InputChoice {
  std::unique_ptr<SystemInput> input;
  // What the user must be told before the window shows, when the clicks cannot reach every
  // window; empty otherwise.
  std::string notice;
};

// The ways a Linux session may offer to click. Each factory returns null when the session does
// not offer its way; the XTest one throws, saying why, when there is no X display with XTest, and
// the portal one throws InputNotGranted when the user declines.
struct InputPaths {
  bool wayland = false;
  std::function<std::unique_ptr<SystemInput>()> virtualPointer;
  std::function<std::unique_ptr<SystemInput>()> kdeFakeInput;
  std::function<std::unique_ptr<SystemInput>()> portal;
  std::function<std::unique_ptr<SystemInput>()> xtest;
};

// X11 session: XTest. Wayland session: the first offered of the virtual pointer, KDE's fake input
// and the portal; else XTest through XWayland, with a notice; else a std::runtime_error saying
// why nothing can click here.
InputChoice ChooseInput(const InputPaths& paths);

// The desktop session the program runs in.
struct DesktopSession {
  // The program's own connection in a Wayland session; null in an X11 one.
  std::shared_ptr<WaylandConnection> wayland;
  // Qt's platform for that session, so that the window is where the clicks land.
  const char* qtPlatform;
};

// Wayland where WAYLAND_DISPLAY names a compositor that answers, else X11. Throws
// std::runtime_error, saying why, when neither can be reached.
DesktopSession OpenDesktopSession();

// The choice over this session's real paths. The toolkit must be running: the portal needs it.
// onLost is told when the chosen input can no longer click (only the portal's session can end).
InputChoice CreateSystemInput(const DesktopSession& session, const InputLostHandler& onLost);
