#include "platform/Timer.h"

#include <algorithm>
#include <utility>

TTimer::TTimer(std::unique_ptr<TimerDriver> driver) : driver_(std::move(driver)) {
  driver_->SetCallback([this] { DeliverTick(); });
}

TTimer::~TTimer() { driver_->Disarm(); }

void TTimer::SetInterval(std::uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Rearm();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Rearm();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Rearm();
}

void TTimer::Rearm() {
  ++schedule_;
  driver_->Disarm();
  if (interval_ == 0 || !enabled_ || !onTimer_) return;
  armedAt_ = driver_->Now();
  ArmForTick(1);
}

MonotonicClock::time_point TTimer::DueTime(std::uint64_t index) const {
  return armedAt_ + std::chrono::milliseconds(interval_) * static_cast<std::int64_t>(index);
}

MonotonicClock::time_point TTimer::EarliestDueOfNextTick() const {
  return DueTime(pendingTick_ + 1) - std::chrono::milliseconds(jitter_);
}

void TTimer::ArmForTick(std::uint64_t index) {
  pendingTick_ = index;
  pendingDue_ = DueTime(index);
  if (jitter_ != 0) {
    const std::int64_t spread = std::int64_t{jitter_} * 1000;
    pendingDue_ += std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(-spread, spread)(random_));
  }
  driver_->ArmAt(pendingDue_);
}

std::uint64_t TTimer::LatestDueTick() const {
  return static_cast<std::uint64_t>((driver_->Now() - armedAt_) /
                                    std::chrono::milliseconds(interval_));
}

void TTimer::DeliverTick() {
  // A tick delivered late stands for every tick that fell due while the thread was busy.
  if (const std::uint64_t latest = LatestDueTick(); latest > pendingTick_) {
    pendingTick_ = latest;
    pendingDue_ = DueTime(latest);
  }
  const std::uint64_t schedule = schedule_;
  // The next tick must be chosen even when the handler throws, or the run would silently end.
  try {
    onTimer_(this);
  } catch (...) {
    ScheduleNextTick(schedule);
    throw;
  }
  ScheduleNextTick(schedule);
}

void TTimer::ScheduleNextTick(std::uint64_t scheduleOfDeliveredTick) {
  if (schedule_ != scheduleOfDeliveredTick) return;  // the handler re-armed or stopped the timer
  // Chosen from the clock once the handler is done, so the time it took never shifts the
  // schedule; ticks that fell due meanwhile collapse into one, delivered at once.
  ArmForTick(std::max(pendingTick_ + 1, LatestDueTick()));
}
