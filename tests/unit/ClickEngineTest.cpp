#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ClickEngine.h"
#include "tests/support/Fakes.h"

namespace {

// The engine with a fake window, recording click services and a timer on a fake clock. Every
// observable effect lands in one log, so order can be checked.
class Engine : public testing::Test {
 protected:
  Engine() : host(log), input(clock, log), timer(MakeDriver()), engine(host, timer, input) {
    timer.SetOnTimer([this](TObject*) { engine.Tick(); });
  }

  std::unique_ptr<TimerDriver> MakeDriver() {
    auto owned = std::make_unique<ManualTimerDriver>(clock);
    driver = owned.get();
    return owned;
  }

  void StartWith(const std::string& intervalText) {
    host.intervalText = intervalText;
    engine.Start();
  }

  std::vector<MonotonicClock::duration> PressTimes() const {
    std::vector<MonotonicClock::duration> times;
    for (const auto& t : input.pressTimes) times.push_back(t - MonotonicClock::time_point{1h});
    return times;
  }

  std::vector<std::string> log;
  FakeClock clock;
  ManualTimerDriver* driver = nullptr;
  FakeHost host;
  RecordingInput input;
  TTimer timer;
  ClickEngine engine;
};

TEST_F(Engine, ATickShowsTheCountThenPressesHoldsAndReleases) {
  StartWith("2000");
  driver->RunFor(2000ms);
  EXPECT_EQ(log, (std::vector<std::string>{"show 1", "down", "hold 50", "up"}));
  log.clear();
  driver->RunFor(2000ms);
  EXPECT_EQ(log, (std::vector<std::string>{"show 2", "down", "hold 50", "up"}));
}

TEST_F(Engine, TheDesignIntervalClicksEveryTwoSecondsFromTwoSecondsAfterStart) {
  StartWith("2000");
  driver->RunFor(7s);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{2s, 4s, 6s}));
  EXPECT_EQ(host.shownCount, "3");
}

// Ten million ticks: the fakes here keep nothing but the texts shown, which are checked as they
// come.
TEST(EngineCount, WrapsFrom9999998ToZeroAndNeverShows9999999) {
  class SilentInput : public SystemInput {
    void PressButton(MouseButton) override {}
    void ReleaseButton(MouseButton) override {}
    void Hold(std::uint32_t) override {}
  } input;
  class CheckingHost : public ClickHost {
   public:
    std::string IntervalText() const override { return "1"; }
    void ShowCount(const std::string& text) override {
      ++shown;
      if (text == "9999999") sawForbiddenValue = true;
      if (shown >= 9'999'998) lastShown.push_back(text);
    }
    void Close() override {}
    int shown = 0;
    bool sawForbiddenValue = false;
    std::vector<std::string> lastShown;
  } host;
  FakeClock clock;
  TTimer timer(std::make_unique<ManualTimerDriver>(clock));
  ClickEngine engine(host, timer, input);

  for (int i = 0; i < 10'000'000; ++i) engine.Tick();
  EXPECT_FALSE(host.sawForbiddenValue);
  EXPECT_EQ(host.lastShown, (std::vector<std::string>{"9999998", "0", "1"}));
  EXPECT_EQ(engine.Count(), 1);
}

struct StartCase {
  std::string intervalText;
  std::uint32_t interval;
};

class StartReadsTheInterval : public Engine, public testing::WithParamInterface<StartCase> {};

TEST_P(StartReadsTheInterval, AsAnUnsignedNumberOfMilliseconds) {
  StartWith(GetParam().intervalText);
  EXPECT_EQ(timer.Interval(), GetParam().interval);
  EXPECT_TRUE(timer.Enabled());
}

INSTANTIATE_TEST_SUITE_P(Texts, StartReadsTheInterval,
                         testing::Values(StartCase{"500", 500}, StartCase{" +0x10", 16},
                                         StartCase{"-1", 4'294'967'295u},
                                         StartCase{"-2147483648", 2'147'483'648u},
                                         StartCase{"2000 ", 0}, StartCase{"", 0}));

TEST_F(Engine, AnUnreadableIntervalCountsAsRunningButNeverClicks) {
  StartWith("2,000");
  EXPECT_TRUE(timer.Enabled());
  driver->RunFor(1h);
  EXPECT_TRUE(input.pressTimes.empty());
  EXPECT_EQ(host.shownCount, "0");
}

TEST_F(Engine, StartResetsTheCountButLeavesTheDisplayUntilTheNextTick) {
  StartWith("100");
  driver->RunFor(300ms);
  EXPECT_EQ(host.shownCount, "3");
  engine.Start();
  EXPECT_EQ(engine.Count(), 0);
  EXPECT_EQ(host.shownCount, "3");
  driver->RunFor(100ms);
  EXPECT_EQ(host.shownCount, "1");
}

TEST_F(Engine, StartAgainWithTheSameIntervalKeepsTheSchedule) {
  StartWith("1000");
  driver->RunFor(600ms);
  engine.Start();
  driver->RunFor(1400ms);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{1000ms, 2000ms}));
}

TEST_F(Engine, StartAgainWithAnotherIntervalRestartsTheSchedule) {
  StartWith("1000");
  driver->RunFor(600ms);
  StartWith("300");
  driver->RunFor(600ms);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{900ms, 1200ms}));
}

TEST_F(Engine, StopKeepsTheCountAndEndsTheClicks) {
  StartWith("100");
  driver->RunFor(250ms);
  engine.Stop();
  driver->RunFor(1s);
  EXPECT_EQ(input.pressTimes.size(), 2u);
  EXPECT_EQ(host.shownCount, "2");
  EXPECT_EQ(engine.Count(), 2);
}

TEST_F(Engine, StopBeforeAnyStartDoesNothingVisible) {
  engine.Stop();
  driver->RunFor(1h);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(Engine, ExitDuringARunDisarmsBeforeClosingAndNoClickFollows) {
  StartWith("100");
  driver->RunFor(100ms);
  log.clear();
  engine.Exit();
  EXPECT_FALSE(timer.Enabled());
  EXPECT_TRUE(host.closed);
  driver->RunFor(1h);
  EXPECT_EQ(log, (std::vector<std::string>{"close"}));
}

TEST_F(Engine, WithNoTimerToBeHadStartFailsAfterResettingTheCountAndRetriesOnlyOnAChange) {
  StartWith("100");
  driver->RunFor(200ms);
  engine.Stop();
  driver->failToArm = true;
  EXPECT_THROW(engine.Start(), EOutOfResources);
  EXPECT_EQ(engine.Count(), 0);
  EXPECT_TRUE(timer.Enabled());  // running, without ticks

  const int requests = driver->armRequests;
  EXPECT_NO_THROW(engine.Start());  // the same text sets the values the timer already holds
  EXPECT_EQ(driver->armRequests, requests);

  driver->failToArm = false;
  engine.Stop();
  engine.Start();
  driver->RunFor(100ms);
  EXPECT_EQ(host.shownCount, "1");
}

}  // namespace
