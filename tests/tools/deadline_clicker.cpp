// deadline-clicker: the simplest precise clicker, a plain loop on an absolute CLOCK_MONOTONIC
// deadline that presses the left button through XTest, holds it and releases it. The benchmark
// runs it beside the real program to show what this machine allows at best.
//
//   deadline-clicker INTERVAL_MS COUNT [HOLD_MS]
//
// Click k is due at start + k x INTERVAL_MS (k = 1..COUNT); one found overdue is made at once and
// the missed ones are skipped, so an interval shorter than the hold gives one click per hold.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr long long kNsPerMs = 1'000'000;
constexpr long long kNsPerS = 1'000'000'000;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "deadline-clicker: %s\n", message.c_str());
  std::exit(2);
}

long long ParsePositive(const char* text, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0) {
    Fail(std::string(what) + " must be a positive whole number, got '" + text + "'");
  }
  return value;
}

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNsPerS + now.tv_nsec;
}

void SleepUntil(long long deadline) {
  const timespec until{static_cast<time_t>(deadline / kNsPerS),
                       static_cast<long>(deadline % kNsPerS)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) Fail("usage: deadline-clicker INTERVAL_MS COUNT [HOLD_MS]");
  const long long interval = ParsePositive(argv[1], "INTERVAL_MS") * kNsPerMs;
  const long long count = ParsePositive(argv[2], "COUNT");
  const long long hold = (argc == 4 ? ParsePositive(argv[3], "HOLD_MS") : 50) * kNsPerMs;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open the display named by DISPLAY");
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    Fail("the X server has no XTEST extension");
  }

  const long long start = Now();
  long long next = 1;
  for (long long made = 0; made < count; ++made) {
    SleepUntil(start + next * interval);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    SleepUntil(Now() + hold);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    // The latest tick that fell due during the hold, if any, is made at once.
    next = std::max(next + 1, (Now() - start) / interval);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
