// deadline-clicker: the simplest precise clicker, a plain loop on an absolute CLOCK_MONOTONIC
// deadline that presses a button through XTest, holds it and releases it. The benchmark
// runs it beside the real program to show what this machine allows at best.
//
//   deadline-clicker [--button left|right] [--first-at NS] INTERVAL_MS COUNT [HOLD_MS]
//
// The schedule is deadline_loop.h's.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "deadline_loop.h"

int main(int argc, char** argv) {
  const char* tool = "deadline-clicker";
  const deadline::Options options = deadline::ParseArguments(tool, argc, argv);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) deadline::Fail(tool, "cannot open the display named by DISPLAY");
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    deadline::Fail(tool, "the X server has no XTEST extension");
  }

  const unsigned button = options.rightButton ? 3 : 1;
  deadline::Run(options, [display, button](bool down) {
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XFlush(display);
  });
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
