#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/SystemInput.h"
#include "platform/linux/PointerInput.h"
#include "platform/linux/portal/PortalInput.h"

class WaylandConnection;

// How the program clicks in this session, picked once at start-up.
struct InputChoice {
  std::unique_ptr<SystemInput> input;
  // What the user must be told, when the clicks cannot reach every window; empty otherwise.
  std::string notice;
};

// The ways a Linux session may offer to click. The factories answer at once: null when the
// session does not offer their way; the XTest one throws, saying why, when there is no X display
// with XTest. The portal answers later, from the event loop (see AskPortalForInput).
struct InputPaths {
  bool wayland = false;
  std::function<std::unique_ptr<SystemInput>()> virtualPointer;
  std::function<std::unique_ptr<SystemInput>()> kdeFakeInput;
  std::function<std::unique_ptr<PortalQuestion>(std::function<void(PortalAnswer)>)> portal;
  std::function<std::unique_ptr<SystemInput>()> xtest;
};

// Picks how to click. X11 session: XTest. Wayland session: the first offered of the virtual
// pointer, KDE's fake input and the portal; else XTest through XWayland, with a notice; else
// nothing can click here. Tells `chosen` or `failed` (why, in the user's terms) once: within
// Start when no question has to be put to the desktop, else later from the event loop. Destroyed
// before that, it withdraws its question.
class InputChooser {
 public:
  using Chosen = std::function<void(InputChoice)>;
  using Failed = std::function<void(const std::string& why)>;

  InputChooser(InputPaths paths, Chosen chosen, Failed failed);
  InputChooser(const InputChooser&) = delete;
  InputChooser& operator=(const InputChooser&) = delete;

  void Start();

 private:
  void OnPortalAnswer(PortalAnswer answer);
  void ThroughXWayland(const std::string& why);

  InputPaths paths_;
  Chosen chosen_;
  Failed failed_;
  std::unique_ptr<PortalQuestion> question_;
};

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

// A chooser over this session's real paths. The toolkit must be running: the portal needs it.
// onLost is told when the chosen input can no longer click (only the portal's session can end).
std::unique_ptr<InputChooser> SystemInputChooser(const DesktopSession& session,
                                                 InputLostHandler onLost,
                                                 InputChooser::Chosen chosen,
                                                 InputChooser::Failed failed);
