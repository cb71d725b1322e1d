// click-probe: prints every mouse button press and release that the X server processes, with the
// CLOCK_MONOTONIC time at which it reached us, so tests and the benchmark can see clicks as a user
// would, whoever made them.
//
//   click-probe [--window X,Y,W,H]... [--maps] [--keys]
//
// Output, one line per event, flushed at once: "press <button> <ns>" or "release <button> <ns>";
// "ready" once the event selection is in place and every window is mapped. Each --window maps an
// override-redirect window that takes the clicks landing on it and never the keyboard focus.
// --maps also reports "map <window id> <ns>" when an application maps a top-level window (with no
// window manager running), which times a program's start-up. --keys also reports "key <keycode>
// <ns>" for every key press, which times how long a program takes to answer a key.
// Ends on SIGTERM, SIGINT or end of standard input.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "probe_core.h"

namespace {

struct Options {
  std::vector<probe::Rect> windows;
  bool reportMaps = false;
  bool reportKeys = false;
};

Options ParseArguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--maps") {
      options.reportMaps = true;
    } else if (argument == "--keys") {
      options.reportKeys = true;
    } else if (argument == "--window" && i + 1 < argc) {
      probe::Rect rect;
      if (!probe::ParseRect(argv[++i], rect)) {
        probe::Fail("--window wants X,Y,W,H with a positive width and height, got '" +
                    std::string(argv[i]) + "'");
      }
      options.windows.push_back(rect);
    } else {
      probe::Fail("unknown argument '" + argument +
                  "'; usage: click-probe [--window X,Y,W,H]... [--maps] [--keys]");
    }
  }
  return options;
}

int XInputOpcode(Display* display) {
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError)) {
    probe::Fail("the X server has no XInput extension");
  }
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
    probe::Fail("the X server does not support XInput 2.0 or later");
  }
  return opcode;
}

// Raw events go only to the root window; masters alone, so each click is reported once and not
// again for the slave device that produced it.
void SelectRawEvents(Display* display, bool keys) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  if (keys) XISetMask(bits, XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
}

void MapAbsorbingWindow(Display* display, const probe::Rect& rect) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display, screen);
  // Selecting the buttons here keeps clicks from reaching whatever lies below.
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
  const Window window = XCreateWindow(
      display, DefaultRootWindow(display), rect.x, rect.y, static_cast<unsigned>(rect.width),
      static_cast<unsigned>(rect.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(display, window, &hints);
  XStoreName(display, window, "click-probe");
  XMapRaised(display, window);
}

void ReportPendingEvents(Display* display, int xinputOpcode) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    const long long received = probe::MonotonicNanoseconds();
    // Menus, tooltips and our own windows are override-redirect; application windows are not.
    if (event.type == MapNotify && !event.xmap.override_redirect) {
      probe::Print("map 0x%lx %lld\n", event.xmap.window, received);
      continue;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != xinputOpcode) continue;
    if (!XGetEventData(display, cookie)) continue;
    const char* kind = cookie->evtype == XI_RawButtonPress     ? "press"
                       : cookie->evtype == XI_RawButtonRelease ? "release"
                       : cookie->evtype == XI_RawKeyPress      ? "key"
                                                               : nullptr;
    if (kind != nullptr) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      probe::Print("%s %d %lld\n", kind, raw->detail, received);
    }
    XFreeEventData(display, cookie);
  }
}

}  // namespace

int main(int argc, char** argv) {
  probe::Start("click-probe");
  const Options options = ParseArguments(argc, argv);

  const char* displayName = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    probe::Fail(std::string("cannot open display '") + (displayName ? displayName : "") +
                "' (is DISPLAY set and the X server running?)");
  }
  const int xinputOpcode = XInputOpcode(display);
  SelectRawEvents(display, options.reportKeys);
  if (options.reportMaps) XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  for (const probe::Rect& rect : options.windows) MapAbsorbingWindow(display, rect);
  XSync(display, False);
  probe::Print("ready\n");

  for (;;) {
    // Events already read into Xlib's queue would not wake poll.
    ReportPendingEvents(display, xinputOpcode);
    const probe::Wakeup wakeup = probe::Wait(ConnectionNumber(display));
    if (wakeup.end) break;
    if (wakeup.display & (POLLERR | POLLHUP)) probe::Fail("lost the connection to the X server");
  }
  XCloseDisplay(display);
  return 0;
}
