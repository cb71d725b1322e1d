#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/Timer.h"
#include "tests/support/Fakes.h"

namespace {

// A timer on a fake clock whose handler records when each tick came and may take time.
class TimerContract : public testing::Test {
 protected:
  TimerContract() {
    auto owned = std::make_unique<ManualTimerDriver>(clock);
    driver = owned.get();
    timer = std::make_unique<TTimer>(std::move(owned));
    timer->SetOnTimer([this](TObject* sender) {
      EXPECT_EQ(sender, timer.get());
      ticks.push_back(clock.SinceStart());
      clock.now += handlerTakes;
    });
  }

  void Arm(std::uint32_t interval) {
    timer->SetInterval(interval);
    timer->SetEnabled(true);
  }

  FakeClock clock;
  ManualTimerDriver* driver = nullptr;
  std::unique_ptr<TTimer> timer;
  std::vector<MonotonicClock::duration> ticks;
  MonotonicClock::duration handlerTakes{0};
};

TEST_F(TimerContract, StartsStoppedWithTheDefaultInterval) {
  EXPECT_EQ(timer->Interval(), 1000u);
  EXPECT_FALSE(timer->Enabled());
  driver->RunFor(1h);
  EXPECT_TRUE(ticks.empty());
}

TEST_F(TimerContract, SettingTheValueItHoldsDoesNothingAtAll) {
  Arm(1000);
  const int requests = driver->armRequests;
  driver->RunFor(600ms);
  timer->SetInterval(1000);
  timer->SetEnabled(true);
  EXPECT_EQ(driver->armRequests, requests);
  driver->RunFor(400ms);
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{1000ms}));
}

TEST_F(TimerContract, FirstTickComesOneFullIntervalAfterArming) {
  driver->RunFor(123ms);
  Arm(500);
  driver->RunFor(499ms);
  EXPECT_TRUE(ticks.empty());
  driver->RunFor(1ms);
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{623ms}));
}

TEST_F(TimerContract, ANewValueCancelsTheCountdownAndStartsAfresh) {
  Arm(1000);
  driver->RunFor(600ms);
  timer->SetInterval(300);
  driver->RunFor(700ms);
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{900ms, 1200ms}));
}

TEST_F(TimerContract, DisablingStopsTicksAndEnablingRestartsTheSchedule) {
  Arm(100);
  driver->RunFor(250ms);
  timer->SetEnabled(false);
  EXPECT_FALSE(driver->armed.has_value());
  driver->RunFor(1s);
  timer->SetEnabled(true);
  driver->RunFor(100ms);
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{100ms, 200ms, 1350ms}));
}

TEST_F(TimerContract, NeverTicksWithIntervalZeroOrNoHandler) {
  Arm(0);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_FALSE(driver->armed.has_value());
  timer->SetOnTimer(nullptr);
  timer->SetInterval(10);
  EXPECT_FALSE(driver->armed.has_value());
  driver->RunFor(1s);
  EXPECT_TRUE(ticks.empty());
}

TEST_F(TimerContract, TicksStayOnTheScheduleWhateverTheHandlerCosts) {
  handlerTakes = 53ms;
  Arm(100);
  driver->RunFor(1000s);
  ASSERT_EQ(ticks.size(), 10000u);
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    ASSERT_EQ(ticks[k], std::chrono::milliseconds(100 * (k + 1))) << "tick " << k + 1;
  }
}

TEST_F(TimerContract, AHandlerLongerThanTheIntervalGivesOneTickPerHandlerNotABurst) {
  handlerTakes = 50ms;
  Arm(20);
  driver->RunFor(300ms);
  // Due at 20; then one tick stands for those that fell due during each 50 ms handler.
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{20ms, 70ms, 120ms, 170ms, 220ms, 270ms}));
}

TEST_F(TimerContract, ALongBusySpellLeavesAtMostOneTickPending) {
  Arm(100);
  driver->RunFor(100ms);
  clock.now += 10'050ms;  // the thread is busy elsewhere; ticks 2 to 101 fall due meanwhile
  driver->RunFor(0ms);
  driver->RunFor(49ms);
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{100ms, 10'150ms}));
  driver->RunFor(1ms);  // and the schedule keeps its phase
  EXPECT_EQ(ticks.back(), 10'200ms);
}

TEST_F(TimerContract, AThrowingHandlerDoesNotEndTheSchedule) {
  timer->SetOnTimer([this](TObject*) {
    ticks.push_back(clock.SinceStart());
    throw std::runtime_error("handler failed");
  });
  Arm(100);
  EXPECT_THROW(driver->RunFor(100ms), std::runtime_error);
  EXPECT_THROW(driver->RunFor(100ms), std::runtime_error);
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{100ms, 200ms}));
}

TEST_F(TimerContract, TheLongestIntervalIsNotWrapped) {
  Arm(4'294'967'295u);
  ASSERT_TRUE(driver->armed.has_value());
  EXPECT_EQ(*driver->armed - clock.now, 4'294'967'295ms);
}

TEST(TimerLifetime, StopsWhenDestroyed) {
  // Records into the test's own state, which outlives the driver the timer owns.
  class WatchedDriver : public ManualTimerDriver {
   public:
    WatchedDriver(FakeClock& clock, bool& armedNow)
        : ManualTimerDriver(clock), armedNow_(armedNow) {}
    void ArmAt(MonotonicClock::time_point deadline) override {
      ManualTimerDriver::ArmAt(deadline);
      armedNow_ = true;
    }
    void Disarm() noexcept override {
      ManualTimerDriver::Disarm();
      armedNow_ = false;
    }

   private:
    bool& armedNow_;
  };

  FakeClock clock;
  bool armedNow = false;
  auto timer = std::make_unique<TTimer>(std::make_unique<WatchedDriver>(clock, armedNow));
  timer->SetOnTimer([](TObject*) {});
  timer->SetEnabled(true);
  ASSERT_TRUE(armedNow);
  timer.reset();
  EXPECT_FALSE(armedNow);
}

TEST_F(TimerContract, FailingToGetATimerKeepsTheNewValueAndRetriesOnlyOnAChange) {
  driver->failToArm = true;
  timer->SetInterval(200);
  EXPECT_THROW(
      try { timer->SetEnabled(true); } catch (const EOutOfResources& error) {
        EXPECT_STREQ(error.what(), "タイマーを取得できません");
        throw;
      },
      EOutOfResources);
  EXPECT_TRUE(timer->Enabled());

  const int requests = driver->armRequests;
  EXPECT_NO_THROW(timer->SetEnabled(true));
  EXPECT_NO_THROW(timer->SetInterval(200));
  EXPECT_EQ(driver->armRequests, requests);

  driver->failToArm = false;
  timer->SetEnabled(false);
  timer->SetEnabled(true);
  driver->RunFor(200ms);
  EXPECT_EQ(ticks.size(), 1u);
}

// A timer whose handler records when each tick came and when the timer says it was due.
class JitteredTimer : public TimerContract {
 protected:
  JitteredTimer() {
    timer->SetOnTimer([this](TObject*) {
      ticks.push_back(clock.SinceStart());
      due.push_back(timer->DueTimeOfTick() - MonotonicClock::time_point{1h});
      earliestNext.push_back(timer->EarliestDueOfNextTick() - MonotonicClock::time_point{1h});
      clock.now += handlerTakes;
    });
  }
  std::vector<MonotonicClock::duration> due;
  std::vector<MonotonicClock::duration> earliestNext;
};

TEST_F(JitteredTimer, WithoutJitterATickIsDueAtItsPlaceEvenWhenDeliveredLate) {
  Arm(100);
  driver->RunFor(100ms);
  clock.now += 10'050ms;  // ticks 2 to 101 fall due while the thread is busy
  driver->RunFor(0ms);
  EXPECT_EQ(ticks, (std::vector<MonotonicClock::duration>{100ms, 10'150ms}));
  EXPECT_EQ(due, (std::vector<MonotonicClock::duration>{100ms, 10'100ms}))
      << "the latest tick it stands for";
  EXPECT_EQ(earliestNext, (std::vector<MonotonicClock::duration>{200ms, 10'200ms}));
}

// Tick k within the jitter of k intervals after arming, whatever the handler costs.
TEST_F(JitteredTimer, MovesEachTickWithinTheJitterOfItsPlaceAndNeverTheSchedule) {
  handlerTakes = 30ms;
  timer->SetJitter(20);
  Arm(100);
  driver->RunFor(1000s + 20ms);
  ASSERT_EQ(ticks.size(), 10'000u);
  bool early = false;
  bool late = false;
  std::set<MonotonicClock::duration> offsets;
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const auto place = std::chrono::milliseconds(100 * (k + 1));
    offsets.insert(due[k] - place);
    ASSERT_EQ(ticks[k], due[k]) << "tick " << k + 1 << " came when it said it was due";
    ASSERT_EQ(earliestNext[k], place + 100ms - 20ms) << "tick " << k + 1;
    ASSERT_LE(due[k] - place, 20ms) << "tick " << k + 1;
    ASSERT_GE(due[k] - place, -20ms) << "tick " << k + 1;
    early = early || due[k] - place < -10ms;
    late = late || due[k] - place > 10ms;
  }
  EXPECT_TRUE(early && late);
  EXPECT_GT(offsets.size(), 1000u) << "moved by random amounts, finer than the millisecond";
}

TEST_F(JitteredTimer, ANewJitterRearmsNothingAndIsTakenFromTheNextTick) {
  Arm(100);
  const int requests = driver->armRequests;
  timer->SetJitter(50);
  EXPECT_EQ(driver->armRequests, requests);
  ASSERT_TRUE(driver->armed.has_value());
  EXPECT_EQ(*driver->armed - clock.now, 100ms) << "the tick armed before keeps its place";
  std::set<MonotonicClock::duration> offsets;
  for (int k = 2; k < 100; ++k) {
    driver->RunFor(*driver->armed - clock.now);
    ASSERT_TRUE(driver->armed.has_value());
    const auto offset = (*driver->armed - MonotonicClock::time_point{1h}) - k * 100ms;
    ASSERT_LE(offset, 50ms);
    ASSERT_GE(offset, -50ms);
    offsets.insert(offset);
  }
  EXPECT_GT(offsets.size(), 1u);
  timer->SetJitter(0);
  driver->RunFor(*driver->armed - clock.now);
  EXPECT_EQ(*driver->armed - MonotonicClock::time_point{1h}, 10'000ms) << "back on its place";
}

}  // namespace
