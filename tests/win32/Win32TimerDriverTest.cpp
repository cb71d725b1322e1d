#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Timer.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32.h"
#include "tests/support/TimerDriverContract.h"
#include "tests/win32/Win32TestSupport.h"

using namespace std::chrono_literals;

// Handles messages as the program's loop would, until the time is up or `done` holds.
void RunLoopFor(MonotonicClock::duration span, const std::function<bool()>& done) {
  const auto end = MonotonicClock::now() + span;
  while (MonotonicClock::now() < end && !(done && done())) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

namespace {

using timer_driver_contract::TimerDriverTest;

// Past SetTimer's maximum (about 24.8 days) the wait is clamped and re-armed, never wrapped:
// 2^32 ms + 40 ms in a 32-bit count would come due after 40 ms.
TEST_F(TimerDriverTest, WaitsBeyondTheSystemMaximumNeverExpireEarly) {
  for (const std::chrono::milliseconds wait :
       {std::chrono::milliseconds(0x1'0000'0000LL + 40), std::chrono::milliseconds(30 * 24h)}) {
    driver->ArmAt(driver->Now() + wait);
    RunLoopFor(300ms);
    EXPECT_TRUE(expiries.empty()) << "armed for " << wait.count() << " ms";
  }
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
