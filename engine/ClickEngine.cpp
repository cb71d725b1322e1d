#include "engine/ClickEngine.h"

#include "platform/SysUtils.h"

ClickEngine::ClickEngine(ClickHost& host, TTimer& timer, SystemInput& input)
    : host_(host), timer_(timer), input_(input) {}

void ClickEngine::Start() {
  ClickCount = 0;  // the display keeps its last text until the first tick
  const std::int32_t interval = StrToIntDef(host_.IntervalText(), 0);
  timer_.SetInterval(static_cast<std::uint32_t>(interval));  // -1 reads as 4294967295 ms
  timer_.SetEnabled(true);
}

void ClickEngine::Stop() { timer_.SetEnabled(false); }

void ClickEngine::Exit() {
  timer_.SetEnabled(false);
  host_.Close();
}

void ClickEngine::Tick() {
  ++ClickCount;
  if (ClickCount == kCountWrap) ClickCount = 0;
  host_.ShowCount(IntToStr(ClickCount));

  input_.PressLeftButton();
  input_.Hold(kHoldMilliseconds);
  input_.ReleaseLeftButton();
}
