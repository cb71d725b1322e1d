// Timer deadlines from a timerfd on CLOCK_MONOTONIC (the clock of std::chrono::steady_clock here),
// watched by the Qt event loop: finer than a toolkit timer's millisecond, and silent while
// disarmed. The descriptor wakes the loop a little early and the rest is slept on the deadline
// itself, so the loop's dispatch and whatever work it is finishing then never delay a tick.
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Application.h"
#include "platform/Timer.h"
#include "platform/linux/MonotonicSleep.h"

namespace {

// More than the loop's dispatch takes even on a loaded machine, and short enough that the window
// never feels it blocked.
constexpr std::chrono::microseconds kWakeEarly{2000};

class TimerFdDriver : public TimerDriver {
 public:
  ~TimerFdDriver() override {
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
  }

  MonotonicClock::time_point Now() const override { return MonotonicClock::now(); }

  void ArmAt(MonotonicClock::time_point deadline) override {
    if (fd_ < 0) Open();
    deadline_ = deadline;
    const auto sinceEpoch = (deadline - kWakeEarly).time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    itimerspec wakeUp{};
    wakeUp.it_value.tv_sec = static_cast<time_t>(seconds.count());
    wakeUp.it_value.tv_nsec = static_cast<long>((sinceEpoch - seconds).count());
    // A value at or before the clock's epoch would disarm instead, or fail; it is due at once.
    if (sinceEpoch.count() <= 0) wakeUp.it_value = {0, 1};
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &wakeUp, nullptr) != 0) Fail("timerfd_settime");
  }

  void Disarm() noexcept override {
    if (fd_ < 0) return;
    const itimerspec off{};
    timerfd_settime(fd_, 0, &off, nullptr);
  }

 private:
  void Open() {
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) Fail("timerfd_create");
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
  }

  // The user is told what the program's error box always says; stderr keeps the system's reason
  // for a bug report.
  [[noreturn]] static void Fail(const char* call) {
    std::fprintf(stderr, "quenvar: %s: %s\n", call, std::strerror(errno));
    throw EOutOfResources(kNoTimerMessage);
  }

  void OnReadable() {
    std::uint64_t expirations = 0;
    // Nothing to read means the deadline was moved or cancelled after the wake-up was queued.
    if (read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    if (Application().Terminated()) return;  // no tick once the program is ending
    SleepUntil(deadline_);
    Application().Guard([this] { Expire(); });
  }

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  MonotonicClock::time_point deadline_{};
};

}  // namespace

std::unique_ptr<TimerDriver> CreateTimerDriver() { return std::make_unique<TimerFdDriver>(); }
