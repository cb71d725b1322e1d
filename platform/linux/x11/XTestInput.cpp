// Synthetic clicks through the XTest extension, on a display connection of their own.
#include "platform/linux/x11/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/linux/PointerInput.h"

namespace {

// The core protocol's buttons: 1 left, 2 middle, 3 right.
unsigned XButton(MouseButton button) {
  switch (button) {
    case MouseButton::Middle:
      return 2;
    case MouseButton::Right:
      return 3;
    case MouseButton::Left:
      break;
  }
  return 1;
}

class XTestInjector : public ButtonInjector {
 public:
  explicit XTestInjector(Display* display) : display_(display) {}
  ~XTestInjector() override { XCloseDisplay(display_); }

  void SetButton(MouseButton button, bool down) override {
    XTestFakeButtonEvent(display_, XButton(button), down ? True : False, CurrentTime);
    // Flushed at once, so the press reaches the server before the hold begins.
    XFlush(display_);
  }

 private:
  Display* display_;
};

Display* OpenDisplay() {
  if (Display* display = XOpenDisplay(nullptr)) return display;
  const char* variable = std::getenv("DISPLAY");
  const std::string name = variable ? variable : "";
  throw XDisplayUnavailable(name.empty()
                                ? "No X display: DISPLAY is not set."
                                : "Cannot open the X display \"" + name + "\" that DISPLAY names.");
}

}  // namespace

void RequireXDisplay(const std::string& alsoTried) {
  try {
    XCloseDisplay(OpenDisplay());
  } catch (const XDisplayUnavailable& error) {
    throw XDisplayUnavailable(
        (alsoTried.empty() ? "" : alsoTried + " ") + error.what() +
        " Quenvar needs a desktop session: Wayland (WAYLAND_DISPLAY) or X11.");
  }
}

std::unique_ptr<SystemInput> CreateXTestInput() {
  Display* display = OpenDisplay();
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    throw std::runtime_error(
        "The X server has no XTest extension, so Quenvar cannot click in "
        "this session.");
  }
  return std::make_unique<LinuxPointerInput>(std::make_unique<XTestInjector>(display));
}
