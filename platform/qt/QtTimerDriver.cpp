// Timer deadlines from a timerfd on CLOCK_MONOTONIC (the clock of std::chrono::steady_clock here),
// watched by the Qt event loop: finer than a toolkit timer's millisecond, and silent while
// disarmed.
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

namespace {

class TimerFdDriver : public TimerDriver {
 public:
  ~TimerFdDriver() override {
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
  }

  MonotonicClock::time_point Now() const override { return MonotonicClock::now(); }

  void ArmAt(MonotonicClock::time_point deadline) override {
    if (fd_ < 0) Open();
    const auto sinceEpoch = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    itimerspec wakeUp{};
    wakeUp.it_value.tv_sec = static_cast<time_t>(seconds.count());
    wakeUp.it_value.tv_nsec = static_cast<long>((sinceEpoch - seconds).count());
    // An all-zero value would disarm instead; no real deadline lies at the clock's epoch.
    if (wakeUp.it_value.tv_sec == 0 && wakeUp.it_value.tv_nsec == 0) wakeUp.it_value.tv_nsec = 1;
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
    Application().Guard([this] { Expire(); });
  }

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<TimerDriver> CreateTimerDriver() { return std::make_unique<TimerFdDriver>(); }
