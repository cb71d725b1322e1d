// Synthetic clicks through the XTest extension, on a display connection of their own.
#include "platform/x11/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/SystemInput.h"

namespace {

constexpr unsigned kLeftButton = 1;

class XTestInput : public SystemInput {
 public:
  explicit XTestInput(Display* display) : display_(display) {}

  ~XTestInput() override {
    // Never leave the button held, whatever cut the click short.
    if (buttonDown_) LeftButtonUp(0);
    XCloseDisplay(display_);
  }

  // X11 attaches no such tag to its events.
  std::uint32_t GetMessageExtraInfo() override { return 0; }

  void LeftButtonDown(std::uint32_t /*extraInfo*/) override { SendButton(true); }
  void LeftButtonUp(std::uint32_t /*extraInfo*/) override { SendButton(false); }

  void Sleep(std::uint32_t milliseconds) override {
    // An absolute deadline keeps the hold exact even when a signal interrupts the sleep.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long total = static_cast<long long>(deadline.tv_nsec) +
                            static_cast<long long>(milliseconds) * 1'000'000LL;
    deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000LL);
    deadline.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }

 private:
  void SendButton(bool down) {
    XTestFakeButtonEvent(display_, kLeftButton, down ? True : False, CurrentTime);
    // Flushed at once, so the press reaches the server before the hold begins.
    XFlush(display_);
    buttonDown_ = down;
  }

  Display* display_;
  bool buttonDown_ = false;
};

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

}  // namespace

std::unique_ptr<SystemInput> CreateSystemInput() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    const std::string name = DisplayName();
    throw XDisplayUnavailable(
        name.empty() ? "No X display: DISPLAY is not set. Quenvar clicks through the X server and "
                       "needs an X11 session."
                     : "Cannot open the X display \"" + name +
                           "\". Quenvar clicks through the X server and needs an X11 session.");
  }
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    throw std::runtime_error(
        "The X server has no XTest extension, so Quenvar cannot click in this session (a pure "
        "Wayland session cannot be clicked by X11 programs).");
  }
  return std::make_unique<XTestInput>(display);
}
