// What click-probe (X11) and wayland-click-probe share: failing with a message, lines of events
// stamped with CLOCK_MONOTONIC, the window rectangle argument, and the wait on the display's
// connection that also ends the probe on SIGTERM, SIGINT or the end of standard input.
#pragma once

#include <string>

namespace probe {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Names the probe in messages and sets up the signal handling that Wait() relies on. Call first.
void Start(const char* name);

// Prints "<name>: message" to stderr and exits with code 2.
[[noreturn]] void Fail(const std::string& message);

long long MonotonicNanoseconds();

// Prints and flushes at once; exits with code 0 once stdout is gone, since nobody is listening.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...);

// Reads "X,Y,W,H" with a positive width and height.
bool ParseRect(const char* text, Rect& rect);

struct Wakeup {
  short display = 0;  // poll's revents for the display's connection
  bool end = false;   // a signal came, or standard input was closed
};

// Waits until the display's connection has something, or the probe should end.
Wakeup Wait(int displayFd);

}  // namespace probe
