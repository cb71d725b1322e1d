#include "platform/linux/PointerInput.h"

#include <linux/input-event-codes.h>

#include <chrono>
#include <utility>

#include "platform/linux/InputTrace.h"
#include "platform/linux/MonotonicSleep.h"

namespace {

const char* ButtonWord(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return " right";
    case MouseButton::Middle:
      return " middle";
    case MouseButton::Left:
      break;
  }
  return "";
}

}  // namespace

std::uint32_t EvdevButtonCode(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return BTN_RIGHT;
    case MouseButton::Middle:
      return BTN_MIDDLE;
    case MouseButton::Left:
      break;
  }
  return BTN_LEFT;
}

LinuxPointerInput::LinuxPointerInput(std::unique_ptr<ButtonInjector> injector)
    : injector_(std::move(injector)) {}

LinuxPointerInput::~LinuxPointerInput() {
  if (!buttonDown_) return;
  if (InputTraceOn()) TraceInput(std::string("release") + ButtonWord(*buttonDown_) + " at the end");
  try {
    injector_->SetButton(*buttonDown_, false);
  } catch (...) {
    // The display server is gone, and the press with it.
  }
}

void LinuxPointerInput::PressButton(MouseButton button) {
  if (InputTraceOn()) TraceInput(std::string("press") + ButtonWord(button));
  injector_->SetButton(button, true);
  buttonDown_ = button;
}

void LinuxPointerInput::ReleaseButton(MouseButton button) {
  if (InputTraceOn()) TraceInput(std::string("release") + ButtonWord(button));
  injector_->SetButton(button, false);
  buttonDown_.reset();
}

void LinuxPointerInput::Hold(std::uint32_t milliseconds) {
  SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}
