// The plain clicking loop of the deadline clickers: click k is due at start + k x interval
// (k = 1..count) on an absolute CLOCK_MONOTONIC deadline; one found overdue is made at once and
// the missed ones are skipped, so an interval shorter than the hold gives one click per hold.
// --first-at puts click 1 at a given time instead, and --button right clicks the right button, so
// that the benchmark can run a loop beside the program, out of phase, on a button of its own.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace deadline {

constexpr long long kNsPerMs = 1'000'000;
constexpr long long kNsPerS = 1'000'000'000;

struct Options {
  long long interval = 0;  // ns
  long long count = 0;
  long long hold = 50 * kNsPerMs;  // ns
  bool rightButton = false;
  long long firstAt = 0;  // CLOCK_MONOTONIC ns of click 1; 0: an interval after the start
};

[[noreturn]] inline void Fail(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  std::exit(2);
}

inline long long ParsePositive(const char* tool, const char* text, const char* what) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0) {
    Fail(tool, std::string(what) + " must be a positive whole number, got '" + text + "'");
  }
  return value;
}

// [--button left|right] [--first-at NS] INTERVAL_MS COUNT [HOLD_MS]
inline Options ParseArguments(const char* tool, int argc, char** argv) {
  const std::string usage = std::string("usage: ") + tool +
                            " [--button left|right] [--first-at NS] INTERVAL_MS COUNT [HOLD_MS]";
  Options options;
  int next = 1;
  for (; next + 1 < argc && argv[next][0] == '-'; next += 2) {
    const std::string flag = argv[next];
    const std::string value = argv[next + 1];
    if (flag == "--button" && (value == "left" || value == "right")) {
      options.rightButton = value == "right";
    } else if (flag == "--first-at") {
      options.firstAt = ParsePositive(tool, argv[next + 1], "--first-at");
    } else {
      Fail(tool, usage);
    }
  }
  const int positional = argc - next;
  if (positional < 2 || positional > 3) Fail(tool, usage);
  options.interval = ParsePositive(tool, argv[next], "INTERVAL_MS") * kNsPerMs;
  options.count = ParsePositive(tool, argv[next + 1], "COUNT");
  if (positional == 3) options.hold = ParsePositive(tool, argv[next + 2], "HOLD_MS") * kNsPerMs;
  return options;
}

inline long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * kNsPerS + now.tv_nsec;
}

inline void SleepUntil(long long deadline) {
  const timespec until{static_cast<time_t>(deadline / kNsPerS),
                       static_cast<long>(deadline % kNsPerS)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// Calls setButton(true), then after the hold setButton(false), once per due click.
template <class SetButton>
void Run(const Options& options, SetButton setButton) {
  const long long start = options.firstAt ? options.firstAt - options.interval : Now();
  long long next = 1;
  for (long long made = 0; made < options.count; ++made) {
    SleepUntil(start + next * options.interval);
    setButton(true);
    SleepUntil(Now() + options.hold);
    setButton(false);
    // The latest tick that fell due during the hold, if any, is made at once.
    next = std::max(next + 1, (Now() - start) / options.interval);
  }
}

}  // namespace deadline
