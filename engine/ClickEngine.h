#pragma once

#include <cstdint>
#include <string>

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

// Start, Stop and Exit, and the click made on every tick of the timer.
class ClickEngine {
 public:
  static constexpr std::int32_t kCountWrap = 9'999'999;  // never shown: the count goes 9999998, 0
  static constexpr std::uint32_t kHoldMilliseconds = 50;

  ClickEngine(ClickHost& host, TTimer& timer, SystemInput& input);

  void Start();
  void Stop();
  void Exit();
  void Tick();

  std::int32_t Count() const { return ClickCount; }

 private:
  ClickHost& host_;
  TTimer& timer_;
  SystemInput& input_;
  std::int32_t ClickCount = 0;
};
