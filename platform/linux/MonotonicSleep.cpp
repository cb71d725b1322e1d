#include "platform/linux/MonotonicSleep.h"

#include <cerrno>
#include <ctime>

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  const auto sinceEpoch = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  const timespec until{static_cast<time_t>(seconds.count()),
                       static_cast<long>((sinceEpoch - seconds).count())};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}
