#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/ClickOptions.h"
#include "platform/SystemInput.h"
#include "platform/Timer.h"

// What the engine needs of the main window.
class ClickHost {
 public:
  virtual std::string IntervalText() const = 0;
  virtual void ShowCount(const std::string& text) = 0;
  virtual void Close() = 0;

 protected:
  ~ClickHost() = default;
};

// Start, Stop and Exit, and the clicks made on every tick of the timer.
class ClickEngine {
 public:
  static constexpr std::int32_t kCountWrap = 9'999'999;  // never shown: the count goes 9999998, 0
  // Between the release and the next press of a double or triple click: as long as the default
  // hold, so a program that samples the button sees it up, and short enough that with that hold
  // a triple click's presses span 200 ms, within every desktop's double-click time (400-500 ms).
  static constexpr std::uint32_t kMultiClickGapMilliseconds = 50;

  ClickEngine(ClickHost& host, TTimer& timer, SystemInput& input);

  // Taken at the next Start, as the interval is.
  void SetOptions(const ClickOptions& options) { options_ = options; }
  const ClickOptions& Options() const { return options_; }

  void Start();
  void Stop();
  void Exit();
  void Tick();

  std::int32_t Count() const { return ClickCount; }

 private:
  bool PastTheEnd(MonotonicClock::time_point time) const;  // of a run that stops after a time

  ClickHost& host_;
  TTimer& timer_;
  SystemInput& input_;
  std::int32_t ClickCount = 0;
  ClickOptions options_;
  ClickOptions run_;  // the options of the run under way
  std::uint32_t ticksInRun_ = 0;
  std::optional<MonotonicClock::time_point> runDeadline_;
};
