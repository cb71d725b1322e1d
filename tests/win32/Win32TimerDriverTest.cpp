#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Timer.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32.h"
#include "tests/win32/Win32TestSupport.h"

using namespace std::chrono_literals;

namespace {

// Handles messages as the program's loop would, until the time is up or `done` holds.
void RunLoopFor(MonotonicClock::duration span, const std::function<bool()>& done = {}) {
  const auto end = MonotonicClock::now() + span;
  while (MonotonicClock::now() < end && !(done && done())) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

class Win32TimerDriverTest : public ::testing::Test {
 protected:
  Win32TimerDriverTest() : driver(CreateTimerDriver()) {
    driver->SetCallback([this] { expiries.push_back(driver->Now()); });
  }

  std::unique_ptr<TimerDriver> driver;
  std::vector<MonotonicClock::time_point> expiries;
};

TEST_F(Win32TimerDriverTest, ExpiresOnceFromTheLoopWhenTheDeadlineHasPassed) {
  const auto deadline = driver->Now() + 40ms;
  driver->ArmAt(deadline);
  RunLoopFor(400ms);
  ASSERT_EQ(expiries.size(), 1u);
  EXPECT_GE(expiries[0], deadline);
}

TEST_F(Win32TimerDriverTest, APassedDeadlineExpiresFromTheLoopNeverInsideArmAt) {
  driver->ArmAt(driver->Now() - 10ms);
  EXPECT_TRUE(expiries.empty());
  RunLoopFor(300ms);
  EXPECT_EQ(expiries.size(), 1u);
}

TEST_F(Win32TimerDriverTest, ArmingAgainReplacesTheEarlierRequest) {
  driver->ArmAt(driver->Now() + 30ms);
  const auto later = driver->Now() + 150ms;
  driver->ArmAt(later);
  RunLoopFor(500ms);
  ASSERT_EQ(expiries.size(), 1u);
  EXPECT_GE(expiries[0], later);
}

TEST_F(Win32TimerDriverTest, DisarmingOrDestroyingCancelsTheRequest) {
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

// Past SetTimer's maximum (about 24.8 days) the wait is clamped and re-armed, never wrapped:
// 2^32 ms + 40 ms in a 32-bit count would come due after 40 ms.
TEST_F(Win32TimerDriverTest, WaitsBeyondTheSystemMaximumNeverExpireEarly) {
  for (const std::chrono::milliseconds wait :
       {std::chrono::milliseconds(0x1'0000'0000LL + 40), std::chrono::milliseconds(30 * 24h)}) {
    driver->ArmAt(driver->Now() + wait);
    RunLoopFor(300ms);
    EXPECT_TRUE(expiries.empty()) << "armed for " << wait.count() << " ms";
  }
}

// The interval timer re-arms the driver from inside its callback on every tick.
TEST(Win32TimerDriverWithTTimer, KeepsTickingWhileEnabledAndStopsWhenDisabled) {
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

// The user is told what the error box always says; the debugger output keeps the system's reason.
// The next request tries again.
TEST(Win32TimerDriverFailure, NoTimerWindowRaisesTheNoTimerErrorAndTellsTheDebuggerWhy) {
  const auto driver = CreateTimerDriver();
  int expiries = 0;
  driver->SetCallback([&] { ++expiries; });
  {
    const DebuggerOutput debugger;
    const RefusedWindows refused(L"QuenvarTimerWindow", ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_TRUE(refused.Hooked());
    try {
      driver->ArmAt(driver->Now() + 10ms);
      ADD_FAILURE() << "armed without a timer window";
    } catch (const EOutOfResources& error) {
      EXPECT_STREQ(error.what(), kNoTimerMessage);
    }
    const std::wstring reason =
        L"cannot create the window of the timer: " + SystemReason(ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_NE(debugger.Text().find(reason), std::wstring::npos)
        << "debugger output: " << Utf8FromWide(debugger.Text());
  }
  driver->ArmAt(driver->Now() + 10ms);
  RunLoopFor(300ms, [&] { return expiries > 0; });
  EXPECT_EQ(expiries, 1);
}

}  // namespace
