// The plain clicking loop of the deadline clickers: click k is due at start + k x interval
// (k = 1..count) on an absolute CLOCK_MONOTONIC deadline; one found overdue is made at once and
// the missed ones are skipped, so an interval shorter than the hold gives one click per hold.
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

// INTERVAL_MS COUNT [HOLD_MS]
inline Options ParseArguments(const char* tool, int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    Fail(tool, std::string("usage: ") + tool + " INTERVAL_MS COUNT [HOLD_MS]");
  }
  Options options;
  options.interval = ParsePositive(tool, argv[1], "INTERVAL_MS") * kNsPerMs;
  options.count = ParsePositive(tool, argv[2], "COUNT");
  if (argc == 4) options.hold = ParsePositive(tool, argv[3], "HOLD_MS") * kNsPerMs;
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
  const long long start = Now();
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
