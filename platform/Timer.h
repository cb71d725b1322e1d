#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

#include "platform/Classes.h"

using MonotonicClock = std::chrono::steady_clock;

// Raised when the platform cannot supply a timer.
class EOutOfResources : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kNoTimerMessage = "タイマーを取得できません";

// What a backend supplies to TTimer: one wake-up at a monotonic deadline, on the UI thread.
class TimerDriver {
 public:
  using Callback = std::function<void()>;

  TimerDriver() = default;
  TimerDriver(const TimerDriver&) = delete;
  TimerDriver& operator=(const TimerDriver&) = delete;
  virtual ~TimerDriver() = default;

  void SetCallback(Callback callback) { callback_ = std::move(callback); }

  virtual MonotonicClock::time_point Now() const = 0;
  // Replaces any earlier request. The callback runs once, from the event loop and never from
  // inside this call, when the deadline has passed (at once if it already has).
  // Throws EOutOfResources with kNoTimerMessage when no timer can be had.
  virtual void ArmAt(MonotonicClock::time_point deadline) = 0;
  virtual void Disarm() noexcept = 0;

 protected:
  void Expire() const {
    if (callback_) callback_();
  }

 private:
  Callback callback_;
};

// The build's backend.
std::unique_ptr<TimerDriver> CreateTimerDriver();

// The interval timer. Setting a property to the value it holds does nothing; setting a new value
// cancels the countdown and, when Interval is not 0, Enabled is true and OnTimer is set, starts a
// periodic schedule: tick k is due k intervals after the change, so ticks never drift. A tick that
// falls due while the thread is busy is delivered once, when it is free; missed ones are skipped.
class TTimer : public TObject {
 public:
  explicit TTimer(std::unique_ptr<TimerDriver> driver);
  ~TTimer() override;

  std::uint32_t Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  // Both store the new value before re-arming, so a failure leaves it stored.
  void SetInterval(std::uint32_t milliseconds);
  void SetEnabled(bool enabled);
  void SetOnTimer(TNotifyEvent handler);
  // Moves each tick by a random amount within ± milliseconds of its place on the schedule, and
  // never the schedule itself. Taken from the next tick armed on; it re-arms nothing.
  void SetJitter(std::uint32_t milliseconds) { jitter_ = milliseconds; }

  MonotonicClock::time_point Now() const { return driver_->Now(); }
  // While OnTimer runs: when the tick being delivered was due, its jitter included.
  MonotonicClock::time_point DueTimeOfTick() const { return pendingDue_; }
  // While OnTimer runs: the earliest a later tick can be due, its jitter included.
  MonotonicClock::time_point EarliestDueOfNextTick() const;

 private:
  void Rearm();
  void DeliverTick();
  void ScheduleNextTick(std::uint64_t scheduleOfDeliveredTick);
  void ArmForTick(std::uint64_t index);
  MonotonicClock::time_point DueTime(std::uint64_t index) const;
  std::uint64_t LatestDueTick() const;

  std::unique_ptr<TimerDriver> driver_;
  std::uint32_t interval_ = 1000;
  bool enabled_ = false;
  TNotifyEvent onTimer_;

  MonotonicClock::time_point armedAt_{};
  std::uint64_t pendingTick_ = 0;  // index of the tick the driver is armed for, or delivering
  MonotonicClock::time_point pendingDue_{};  // and when it is due
  std::uint32_t jitter_ = 0;
  std::minstd_rand random_{std::random_device{}()};
  std::uint64_t schedule_ = 0;     // changes whenever the schedule restarts or stops
};
