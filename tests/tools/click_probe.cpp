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
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Rect {
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
};

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "click-probe: %s\n", message.c_str());
  std::exit(2);
}

bool ParseRect(const char* text, Rect& rect) {
  int width = 0;
  int height = 0;
  char tail = 0;
  if (std::sscanf(text, "%d,%d,%d,%d%c", &rect.x, &rect.y, &width, &height, &tail) != 4) {
    return false;
  }
  if (width <= 0 || height <= 0) return false;
  rect.width = static_cast<unsigned>(width);
  rect.height = static_cast<unsigned>(height);
  return true;
}

struct Options {
  std::vector<Rect> windows;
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
      Rect rect;
      if (!ParseRect(argv[++i], rect)) {
        Fail("--window wants X,Y,W,H with a positive width and height, got '" +
             std::string(argv[i]) + "'");
      }
      options.windows.push_back(rect);
    } else {
      Fail("unknown argument '" + argument +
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
    Fail("the X server has no XInput extension");
  }
  int major = 2;
  int minor = 2;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
    Fail("the X server does not support XInput 2.0 or later");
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

void MapAbsorbingWindow(Display* display, const Rect& rect) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display, screen);
  // Selecting the buttons here keeps clicks from reaching whatever lies below.
  attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
  const Window window =
      XCreateWindow(display, DefaultRootWindow(display), rect.x, rect.y, rect.width, rect.height, 0,
                    CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(display, window, &hints);
  XStoreName(display, window, "click-probe");
  XMapRaised(display, window);
}

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

bool Print(const char* line) { return std::fputs(line, stdout) >= 0 && std::fflush(stdout) == 0; }

// Returns false once stdout is gone, since then nobody is listening.
bool ReportPendingEvents(Display* display, int xinputOpcode) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    const long long received = MonotonicNanoseconds();
    // Menus, tooltips and our own windows are override-redirect; application windows are not.
    if (event.type == MapNotify && !event.xmap.override_redirect) {
      char line[96];
      std::snprintf(line, sizeof line, "map 0x%lx %lld\n", event.xmap.window, received);
      if (!Print(line)) return false;
      continue;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != xinputOpcode) continue;
    if (!XGetEventData(display, cookie)) continue;
    const char* kind = cookie->evtype == XI_RawButtonPress     ? "press"
                       : cookie->evtype == XI_RawButtonRelease ? "release"
                       : cookie->evtype == XI_RawKeyPress      ? "key"
                                                               : nullptr;
    bool ok = true;
    if (kind != nullptr) {
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      char line[96];
      std::snprintf(line, sizeof line, "%s %d %lld\n", kind, raw->detail, received);
      ok = Print(line);
    }
    XFreeEventData(display, cookie);
    if (!ok) return false;
  }
  return true;
}

void InstallSignalHandlers() {
  if (pipe(signalPipe) != 0) Fail(std::string("cannot create a pipe: ") + std::strerror(errno));
  for (int fd : signalPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

// True while standard input is open; whatever arrives on it is ignored.
bool StdinStillOpen() {
  char buffer[256];
  const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseArguments(argc, argv);
  InstallSignalHandlers();

  const char* displayName = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    Fail(std::string("cannot open display '") + (displayName ? displayName : "") +
         "' (is DISPLAY set and the X server running?)");
  }
  const int xinputOpcode = XInputOpcode(display);
  SelectRawEvents(display, options.reportKeys);
  if (options.reportMaps) XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  for (const Rect& rect : options.windows) MapAbsorbingWindow(display, rect);
  XSync(display, False);
  if (!Print("ready\n")) return 0;

  pollfd fds[3] = {{ConnectionNumber(display), POLLIN, 0},
                   {signalPipe[0], POLLIN, 0},
                   {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    // Events already read into Xlib's queue would not wake poll.
    if (!ReportPendingEvents(display, xinputOpcode)) break;
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      Fail(std::string("poll failed: ") + std::strerror(errno));
    }
    if (fds[1].revents != 0) break;
    if (fds[2].revents != 0 && !StdinStillOpen()) break;
    if (fds[0].revents & (POLLERR | POLLHUP)) Fail("lost the connection to the X server");
  }
  XCloseDisplay(display);
  return 0;
}
