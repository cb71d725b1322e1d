#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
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

// The engine run with click options: the same fixture, the options given before Start.
class EngineWithOptions : public Engine {
 protected:
  void StartWith(const std::string& intervalText, const ClickOptions& options) {
    engine.SetOptions(options);
    Engine::StartWith(intervalText);
  }
  // Each press's distance from its place on the schedule, tick k at k intervals from Start.
  std::vector<MonotonicClock::duration> Offsets(MonotonicClock::duration interval) const {
    std::vector<MonotonicClock::duration> offsets;
    const std::vector<MonotonicClock::duration> presses = PressTimes();
    for (std::size_t k = 0; k < presses.size(); ++k) {
      offsets.push_back(presses[k] - interval * static_cast<int>(k + 1));
    }
    return offsets;
  }
};

TEST_F(EngineWithOptions, StopsRightAfterTheCountWithTheCountShown) {
  StartWith("100", {.StopAfterClicks = 3});
  driver->RunFor(300ms);
  EXPECT_EQ(host.shownCount, "3");
  EXPECT_FALSE(timer.Enabled()) << "stopped with the third tick, not at a fourth";
  EXPECT_EQ(log.back(), "up");
  driver->RunFor(1h);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{100ms, 200ms, 300ms}));

  const MonotonicClock::duration restart = clock.SinceStart();
  engine.Start();  // counts again from the new Start
  driver->RunFor(1h);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{
                              100ms, 200ms, 300ms, restart + 100ms, restart + 200ms,
                              restart + 300ms}));
  EXPECT_EQ(host.shownCount, "3");
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(EngineWithOptions, AStartDuringTheRunCountsAfresh) {
  StartWith("100", {.StopAfterClicks = 2});
  driver->RunFor(150ms);
  engine.Start();  // the same interval: the schedule goes on, the count starts again
  driver->RunFor(1h);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{100ms, 200ms, 300ms}));
  EXPECT_EQ(host.shownCount, "2");
}

TEST_F(EngineWithOptions, ACountOfOneClicksOnce) {
  StartWith("100", {.StopAfterClicks = 1});
  driver->RunFor(1h);
  EXPECT_EQ(PressTimes(), std::vector<MonotonicClock::duration>{100ms});
  EXPECT_FALSE(timer.Enabled());
}

struct TimeStop {
  std::uint32_t interval;
  std::uint32_t stopAfter;
  std::vector<MonotonicClock::duration> presses;
  MonotonicClock::duration ends;  // when the run is seen to end
};

void PrintTo(const TimeStop& c, std::ostream* os) {
  *os << "every " << c.interval << " ms for " << c.stopAfter << " ms";
}

class EngineStopsAfterATime : public EngineWithOptions,
                              public testing::WithParamInterface<TimeStop> {};

// The tick due exactly at Start + the time is the first that does not come, and the run ends
// with the last tick that does.
TEST_P(EngineStopsAfterATime, WithNoTickDueAtOrAfterIt) {
  driver->RunFor(7ms);  // Start away from the clock's origin
  StartWith(std::to_string(GetParam().interval), {.StopAfterTime = GetParam().stopAfter});
  driver->RunFor(GetParam().ends - 1ms);
  EXPECT_TRUE(timer.Enabled());
  driver->RunFor(1ms);
  EXPECT_FALSE(timer.Enabled()) << "the run has ended";
  driver->RunFor(1h);
  std::vector<MonotonicClock::duration> presses;
  for (const auto& t : PressTimes()) presses.push_back(t - 7ms);
  EXPECT_EQ(presses, GetParam().presses);
  EXPECT_EQ(engine.Count(), static_cast<std::int32_t>(GetParam().presses.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineStopsAfterATime,
    testing::Values(TimeStop{100, 300, {100ms, 200ms}, 200ms},
                    TimeStop{100, 301, {100ms, 200ms, 300ms}, 300ms},
                    TimeStop{100, 299, {100ms, 200ms}, 200ms},
                    TimeStop{100, 201, {100ms, 200ms}, 200ms},
                    // No tick comes: the run ends when the first would have.
                    TimeStop{100, 100, {}, 100ms}, TimeStop{100, 99, {}, 100ms},
                    TimeStop{1000, 1, {}, 1000ms}));

// A tick due before the end but delivered after it, when a long click or a busy thread held it
// back, does not click either: nothing starts after the end.
TEST_F(EngineWithOptions, NoClickStartsAfterTheEndOfATimedRun) {
  StartWith("100", {.Hold = 240, .StopAfterTime = 330});
  driver->RunFor(340ms);  // the first click ends after the end, with ticks 2 and 3 due meanwhile
  EXPECT_FALSE(timer.Enabled());
  driver->RunFor(1h);
  EXPECT_EQ(PressTimes(), std::vector<MonotonicClock::duration>{100ms});

  input.pressTimes.clear();
  const MonotonicClock::duration start = clock.SinceStart();
  StartWith("100", {.StopAfterTime = 250});
  driver->RunFor(100ms);
  clock.now += 110ms;  // busy elsewhere until 260 ms, past the end; tick 2 fell due at 200
  driver->RunFor(0ms);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(PressTimes(), std::vector<MonotonicClock::duration>{start + 100ms});
}

// A tick moved past the end does not come; one moved before it does; either way the run ends by
// then.
TEST_F(EngineWithOptions, WithJitterNoTickComesAtOrAfterTheEnd) {
  std::set<std::size_t> clicksPerRun;
  for (int run = 0; run < 200; ++run) {
    input.pressTimes.clear();
    const MonotonicClock::time_point start = clock.now;
    StartWith("100", {.StopAfterTime = 1000, .Jitter = 50});
    driver->RunFor(1050ms);
    ASSERT_FALSE(timer.Enabled()) << "run " << run;
    for (const auto& t : input.pressTimes) ASSERT_LT(t - start, 1000ms) << "run " << run;
    clicksPerRun.insert(input.pressTimes.size());
    driver->RunFor(1h);
    ASSERT_LE(input.pressTimes.size(), 10u);
  }
  EXPECT_EQ(clicksPerRun, (std::set<std::size_t>{9, 10})) << "the tenth tick on either side";
}

TEST_F(EngineWithOptions, AStartDuringATimedRunTimesItFromThen) {
  StartWith("100", {.StopAfterTime = 250});
  driver->RunFor(150ms);
  engine.Start();  // the schedule goes on; the run now ends at 400 ms
  driver->RunFor(1h);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{100ms, 200ms, 300ms}));
}

TEST_F(EngineWithOptions, TheFirstOfACountOrATimeEndsTheRun) {
  StartWith("100", {.StopAfterClicks = 5, .StopAfterTime = 250});
  driver->RunFor(1h);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{100ms, 200ms}));
  log.clear();
  StartWith("100", {.StopAfterClicks = 2, .StopAfterTime = 10'000});
  driver->RunFor(1h);
  EXPECT_EQ(std::count(log.begin(), log.end(), "down"), 2);
}

TEST_F(EngineWithOptions, ADoubleOrTripleClickIsPressHoldReleaseWithTheGapBetween) {
  StartWith("1000", {.Button = MouseButton::Right, .Clicks = 3, .Hold = 30});
  driver->RunFor(1000ms);
  EXPECT_EQ(log, (std::vector<std::string>{"show 1", "down right", "hold 30", "up right",
                                           "hold 50", "down right", "hold 30", "up right",
                                           "hold 50", "down right", "hold 30", "up right"}));
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{1000ms, 1080ms, 1160ms}));
  log.clear();
  driver->RunFor(1000ms);  // the next tick keeps the schedule, not the end of the clicks
  EXPECT_EQ(PressTimes()[3], 2000ms);
  EXPECT_EQ(std::count(log.begin(), log.end(), "down right"), 3);
}

TEST_F(EngineWithOptions, AHoldOfNothingStillReleasesAfterPressing) {
  StartWith("100", {.Clicks = 2, .Hold = 0});
  driver->RunFor(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"show 1", "down", "hold 0", "up", "hold 50", "down",
                                           "hold 0", "up"}));
}

// A click longer than the interval: the next tick waits for the release, then keeps the schedule.
TEST_F(EngineWithOptions, TheLongestHoldDelaysTheNextTickUntilTheRelease) {
  StartWith("2000", {.Hold = 10'000});
  driver->RunFor(25s);
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{2s, 12s, 22s}));
  EXPECT_EQ(log[2], "hold 10000");
}

class EngineButtons : public EngineWithOptions,
                      public testing::WithParamInterface<std::pair<MouseButton, std::string>> {};

TEST_P(EngineButtons, ReachTheInput) {
  StartWith("100", {.Button = GetParam().first});
  driver->RunFor(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"show 1", "down" + GetParam().second, "hold 50",
                                           "up" + GetParam().second}));
}

INSTANTIATE_TEST_SUITE_P(Each, EngineButtons,
                         testing::Values(std::pair{MouseButton::Left, std::string("")},
                                         std::pair{MouseButton::Right, std::string(" right")},
                                         std::pair{MouseButton::Middle, std::string(" middle")}));

TEST_F(EngineWithOptions, OptionsChangedDuringARunWaitForTheNextStart) {
  StartWith("100", {});
  driver->RunFor(100ms);
  const ClickOptions changed{.Button = MouseButton::Middle,
                             .Clicks = 2,
                             .Hold = 10,
                             .StopAfterClicks = 2,
                             .StopAfterTime = 100,
                             .Jitter = 40};
  engine.SetOptions(changed);
  EXPECT_EQ(engine.Options(), changed);
  log.clear();
  driver->RunFor(400ms);
  EXPECT_EQ(log, (std::vector<std::string>{"show 2", "down", "hold 50", "up", "show 3", "down",
                                           "hold 50", "up", "show 4", "down", "hold 50", "up",
                                           "show 5", "down", "hold 50", "up"}));
  EXPECT_EQ(PressTimes(), (std::vector<MonotonicClock::duration>{100ms, 200ms, 300ms, 400ms,
                                                                 500ms}))
      << "no jitter";
  EXPECT_TRUE(timer.Enabled());

  log.clear();
  engine.Start();  // at 550 ms: the tick at 600 is the only one before the end at 650
  driver->RunFor(1h);
  EXPECT_EQ(std::count(log.begin(), log.end(), "down middle"), 2) << "one double click";
  EXPECT_EQ(log.front(), "show 1");
  EXPECT_FALSE(timer.Enabled());
}

// Each tick lands within the jitter of its own place, tick k at k intervals, so the schedule never
// drifts however the ticks move.
TEST_F(EngineWithOptions, JitterMovesEachTickWithinItsBoundsAndNeverTheSchedule) {
  StartWith("1000", {.Jitter = 100});
  driver->RunFor(1000s + 100ms);
  const std::vector<MonotonicClock::duration> offsets = Offsets(1000ms);
  ASSERT_EQ(offsets.size(), 1000u);
  bool early = false;
  bool late = false;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    ASSERT_LE(offsets[k], 100ms) << "tick " << k + 1;
    ASSERT_GE(offsets[k], -100ms) << "tick " << k + 1;
    early = early || offsets[k] < -50ms;
    late = late || offsets[k] > 50ms;
  }
  EXPECT_TRUE(early && late) << "both ways, and over most of the range";
}

// Half the interval at most, whatever was asked: then ticks never change places.
TEST_F(EngineWithOptions, JitterIsClampedToHalfTheInterval) {
  StartWith("100", {.Hold = 10, .Jitter = 1000});
  driver->RunFor(100s + 50ms);
  const std::vector<MonotonicClock::duration> offsets = Offsets(100ms);
  ASSERT_GE(offsets.size(), 1000u);
  MonotonicClock::duration widest{0};
  for (std::size_t k = 0; k < 1000; ++k) {
    ASSERT_LE(offsets[k], 50ms) << "tick " << k + 1;
    ASSERT_GE(offsets[k], -50ms) << "tick " << k + 1;
    widest = std::max(widest, offsets[k] < 0ms ? -offsets[k] : offsets[k]);
  }
  EXPECT_GT(widest, 45ms) << "the clamp is half the interval, not less";
}

// A tick due while the previous click is still held waits for its release, and is late by that
// much only: the ticks after it keep their places.
TEST_F(EngineWithOptions, WithJitterNoTickComesBeforeThePreviousClickHasEnded) {
  StartWith("100", {.Clicks = 2, .Hold = 10, .Jitter = 50});  // a tick's clicks take 70 ms
  driver->RunFor(50s);
  const std::vector<MonotonicClock::duration> presses = PressTimes();
  ASSERT_GE(presses.size(), 2 * 499u);
  bool waited = false;
  for (std::size_t i = 2; i < presses.size(); i += 2) {
    ASSERT_GE(presses[i] - presses[i - 1], 10ms) << "press " << i + 1 << " before the release";
    waited = waited || presses[i] - presses[i - 1] == 10ms;
  }
  EXPECT_TRUE(waited) << "some tick fell due during the previous click";
  for (std::size_t i = 0; i < presses.size(); i += 2) {
    const auto place = 100ms * static_cast<int>(i / 2 + 1);
    ASSERT_LE(presses[i] - place, 50ms) << "tick " << i / 2 + 1;
    ASSERT_GE(presses[i] - place, -50ms) << "tick " << i / 2 + 1;
  }
}

}  // namespace
