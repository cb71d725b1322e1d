#include "platform/linux/PointerInput.h"

#include <cerrno>
#include <ctime>
#include <utility>

#include "platform/linux/InputTrace.h"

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
  // An absolute deadline keeps the hold exact even when a signal interrupts the sleep.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long long total =
      static_cast<long long>(deadline.tv_nsec) + static_cast<long long>(milliseconds) * 1'000'000LL;
  deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000LL);
  deadline.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}
