#include "engine/ClickEngine.h"

#include <algorithm>

#include "platform/SysUtils.h"

ClickEngine::ClickEngine(ClickHost& host, TTimer& timer, SystemInput& input)
    : host_(host), timer_(timer), input_(input) {}

void ClickEngine::Start() {
  ClickCount = 0;  // the display keeps its last text until the first tick
  run_ = options_;
  ticksInRun_ = 0;
  const std::int32_t interval = StrToIntDef(host_.IntervalText(), 0);
  const auto milliseconds = static_cast<std::uint32_t>(interval);  // -1 reads as 4294967295 ms
  // Taken before the timer starts its schedule, which it counts from a moment later: a tick due
  // exactly at the end must not come.
  runDeadline_.reset();
  if (run_.StopAfterTime != 0) {
    runDeadline_ = timer_.Now() + std::chrono::milliseconds(run_.StopAfterTime);
  }
  timer_.SetJitter(std::min(run_.Jitter, milliseconds / 2));
  timer_.SetInterval(milliseconds);
  timer_.SetEnabled(true);
}

void ClickEngine::Stop() { timer_.SetEnabled(false); }

void ClickEngine::Exit() {
  timer_.SetEnabled(false);
  host_.Close();
}

bool ClickEngine::PastTheEnd(MonotonicClock::time_point time) const {
  return runDeadline_ && time >= *runDeadline_;
}

void ClickEngine::Tick() {
  // A tick held back past the end by a long click or a busy thread does not click either.
  if (PastTheEnd(timer_.DueTimeOfTick()) || PastTheEnd(timer_.Now())) {
    Stop();
    return;
  }
  ++ClickCount;
  if (ClickCount == kCountWrap) ClickCount = 0;
  host_.ShowCount(IntToStr(ClickCount));

  for (std::uint32_t click = 0; click < run_.Clicks; ++click) {
    if (click > 0) input_.Hold(kMultiClickGapMilliseconds);
    input_.PressButton(run_.Button);
    input_.Hold(run_.Hold);
    input_.ReleaseButton(run_.Button);
  }
  if (run_.StopAfterClicks != 0 && ++ticksInRun_ == run_.StopAfterClicks) Stop();
  // The run ends with its last tick, not one interval later, once no later tick can come in time:
  // a toggle from outside then starts a new run, and the bus says the run is over.
  if (PastTheEnd(timer_.EarliestDueOfNextTick()) || PastTheEnd(timer_.Now())) Stop();
}
