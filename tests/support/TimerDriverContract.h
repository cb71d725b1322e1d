// What every backend's timer driver promises (platform/Timer.h), as tests. A backend's test file
// defines RunLoopFor, which handles events as the program's loop would until the time is up or
// `done` holds, and includes this file once; gtest_add_tests must be given this file too.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Timer.h"

void RunLoopFor(MonotonicClock::duration span, const std::function<bool()>& done = {});

namespace timer_driver_contract {

using namespace std::chrono_literals;

class TimerDriverTest : public ::testing::Test {
 protected:
  TimerDriverTest() : driver(CreateTimerDriver()) {
    driver->SetCallback([this] { expiries.push_back(MonotonicClock::now()); });
  }

  std::unique_ptr<TimerDriver> driver;
  std::vector<MonotonicClock::time_point> expiries;
};

// Near deadlines too: a driver that wakes its loop ahead of the deadline must still not tell early.
TEST_F(TimerDriverTest, ExpiresOnceFromTheLoopNeverBeforeTheDeadlineNorInsideArmAt) {
  for (const std::chrono::milliseconds ahead : {40ms, 1ms, -10ms}) {
    SCOPED_TRACE(ahead.count());
    expiries.clear();
    const auto deadline = driver->Now() + ahead;
    driver->ArmAt(deadline);
    EXPECT_TRUE(expiries.empty());
    RunLoopFor(400ms);
    ASSERT_EQ(expiries.size(), 1u);
    EXPECT_GE(expiries[0], deadline);
  }
}

TEST_F(TimerDriverTest, ArmingAgainReplacesTheEarlierRequest) {
  const std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> rearmings = {
      {30ms, 150ms}, {150ms, 30ms}};
  for (const auto& [first, second] : rearmings) {
    SCOPED_TRACE(second.count());
    expiries.clear();
    driver->ArmAt(driver->Now() + first);
    const auto deadline = driver->Now() + second;
    driver->ArmAt(deadline);
    RunLoopFor(500ms);
    ASSERT_EQ(expiries.size(), 1u);
    EXPECT_GE(expiries[0], deadline);
  }
}

TEST_F(TimerDriverTest, DisarmingOrDestroyingCancelsTheRequest) {
  const std::vector<std::pair<const char*, std::function<void()>>> cancellations = {
      {"Disarm", [this] { driver->Disarm(); }},
      {"destruction", [this] { driver.reset(); }},
  };
  for (const auto& [name, cancel] : cancellations) {
    SCOPED_TRACE(name);
    driver = CreateTimerDriver();
    driver->SetCallback([this] { expiries.push_back(MonotonicClock::now()); });
    driver->ArmAt(driver->Now() + 20ms);
    cancel();
    RunLoopFor(200ms);
    EXPECT_TRUE(expiries.empty());
  }
}

// The interval timer re-arms the driver from inside its callback on every tick.
TEST(TimerDriverWithTTimer, KeepsTickingWhileEnabledAndStopsWhenDisabled) {
  TTimer timer(CreateTimerDriver());
  int ticks = 0;
  timer.SetOnTimer([&](TObject*) { ++ticks; });
  timer.SetInterval(30);
  timer.SetEnabled(true);
  RunLoopFor(600ms);
  timer.SetEnabled(false);
  const int ticksWhileEnabled = ticks;
  // Generous bounds: the machine is shared; 600 ms at 30 ms would be 20.
  EXPECT_GE(ticksWhileEnabled, 5);
  EXPECT_LE(ticksWhileEnabled, 21);
  RunLoopFor(200ms);
  EXPECT_EQ(ticks, ticksWhileEnabled);
}

}  // namespace timer_driver_contract
