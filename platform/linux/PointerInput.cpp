#include "platform/linux/PointerInput.h"

#include <chrono>
#include <utility>

#include "platform/linux/InputTrace.h"
#include "platform/linux/MonotonicSleep.h"

LinuxPointerInput::LinuxPointerInput(std::unique_ptr<ButtonInjector> injector)
    : injector_(std::move(injector)) {}

LinuxPointerInput::~LinuxPointerInput() {
  if (!buttonDown_) return;
  if (InputTraceOn()) TraceInput("release at the end");
  try {
    injector_->SetLeftButton(false);
  } catch (...) {
    // The display server is gone, and the press with it.
  }
}

void LinuxPointerInput::PressLeftButton() {
  if (InputTraceOn()) TraceInput("press");
  injector_->SetLeftButton(true);
  buttonDown_ = true;
}

void LinuxPointerInput::ReleaseLeftButton() {
  if (InputTraceOn()) TraceInput("release");
  injector_->SetLeftButton(false);
  buttonDown_ = false;
}

void LinuxPointerInput::Hold(std::uint32_t milliseconds) {
  SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}
