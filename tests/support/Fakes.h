#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ClickEngine.h"
#include "platform/SystemInput.h"
#include "platform/Timer.h"

using namespace std::chrono_literals;

// A monotonic clock that moves only when told to.
struct FakeClock {
  MonotonicClock::time_point now{1h};
  MonotonicClock::duration SinceStart() const { return now - MonotonicClock::time_point{1h}; }
};

// A timer driver whose deadline passes when the test runs the clock, as an event loop would
// deliver it; it can be told to fail like a platform out of timers.
class ManualTimerDriver : public TimerDriver {
 public:
  explicit ManualTimerDriver(FakeClock& clock) : clock_(clock) {}

  MonotonicClock::time_point Now() const override { return clock_.now; }

  void ArmAt(MonotonicClock::time_point deadline) override {
    ++armRequests;
    if (failToArm) throw EOutOfResources(kNoTimerMessage);
    armed = deadline;
  }

  void Disarm() noexcept override { armed.reset(); }

  // The thread is free until `until`: every deadline that passes meanwhile is delivered when it
  // does (at once if it already has); the handler may move the clock on, as a busy thread would.
  void RunUntil(MonotonicClock::time_point until) {
    while (armed && *armed <= until) {
      if (clock_.now < *armed) clock_.now = *armed;
      armed.reset();
      Expire();
    }
    if (clock_.now < until) clock_.now = until;
  }
  void RunFor(MonotonicClock::duration span) { RunUntil(clock_.now + span); }

  std::optional<MonotonicClock::time_point> armed;
  int armRequests = 0;
  bool failToArm = false;

 private:
  FakeClock& clock_;
};

// Records the click services in the order they were used; Sleep moves the fake clock on.
class RecordingInput : public SystemInput {
 public:
  explicit RecordingInput(FakeClock& clock, std::vector<std::string>& log)
      : clock_(clock), log_(log) {}

  void PressButton(MouseButton button) override {
    log_.push_back("down" + Suffix(button));
    pressTimes.push_back(clock_.now);
  }
  void ReleaseButton(MouseButton button) override { log_.push_back("up" + Suffix(button)); }
  void Hold(std::uint32_t milliseconds) override {
    log_.push_back("hold " + std::to_string(milliseconds));
    clock_.now += std::chrono::milliseconds(milliseconds);
  }

  std::vector<MonotonicClock::time_point> pressTimes;

 private:
  // The left button, the one of every run without options, is logged bare.
  static std::string Suffix(MouseButton button) {
    if (button == MouseButton::Right) return " right";
    if (button == MouseButton::Middle) return " middle";
    return "";
  }

  FakeClock& clock_;
  std::vector<std::string>& log_;
};

// The main window as the engine sees it.
class FakeHost : public ClickHost {
 public:
  explicit FakeHost(std::vector<std::string>& log) : log_(log) {}

  std::string IntervalText() const override { return intervalText; }
  void ShowCount(const std::string& text) override {
    log_.push_back("show " + text);
    shownCount = text;
  }
  void Close() override {
    log_.push_back("close");
    closed = true;
  }

  std::string intervalText = "2000";
  std::string shownCount = "0";
  bool closed = false;

 private:
  std::vector<std::string>& log_;
};
