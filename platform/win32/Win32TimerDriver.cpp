#include "platform/win32/Win32.h"
// After windows.h, whose types the multimedia timer header uses.
#include <mmsystem.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/Application.h"
#include "platform/Timer.h"
#include "platform/win32/OwnedWindow.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kWindowClass[] = L"QuenvarTimerWindow";

// The wait until a deadline in whole milliseconds, rounded up so a wake-up is never early, and
// clamped to what SetTimer accepts; a longer wait re-arms for the rest when it ends.
UINT WaitFor(MonotonicClock::duration remaining) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
  return static_cast<UINT>(std::clamp<decltype(milliseconds)>(milliseconds, 0, USER_TIMER_MAXIMUM));
}

// Windows 11 drops a raised timer resolution while the program's window is minimised or covered,
// which is how an auto-clicker is used. Looked up at run time: Windows 7 has no such call.
void KeepResolutionWhileHidden() {
  using SetProcessInformationFunction =
      BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
  const auto setProcessInformation =
      reinterpret_cast<SetProcessInformationFunction>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation")));
  if (!setProcessInformation) return;
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
  state.StateMask = 0;  // controlled, and off: the resolution asked for is kept
  setProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

// The user is told what the error box always says about a timer; the debugger output keeps the
// system's reason for a bug report.
[[noreturn]] void FailWithoutTimer(const std::runtime_error& reason) {
  OutputDebugStringW(WideFromUtf8(Application().Title() + ": " + reason.what() + "\n").c_str());
  throw EOutOfResources(kNoTimerMessage);
}

// SetTimer on a message-only window, so ticks arrive through the loop as WM_TIMER, the lowest
// priority message: keys and clicks queued meanwhile are handled first.
class Win32TimerDriver : public TimerDriver {
 public:
  ~Win32TimerDriver() override {
    Disarm();
    if (window_) DestroyOwnedWindow(window_);
  }

  MonotonicClock::time_point Now() const override { return MonotonicClock::now(); }

  void ArmAt(MonotonicClock::time_point deadline) override {
    if (!window_) window_ = CreateTimerWindow();
    deadline_ = deadline;
    armed_ = true;
    RaiseResolution();
    const auto remaining = deadline - Now();
    // A deadline that passed during a tick's handler is served by the countdown kept running
    // through it: its WM_TIMER already waits, behind the input that came meanwhile.
    if (delivering_ && remaining <= MonotonicClock::duration::zero()) return;
    StartCountdown(WaitFor(remaining));
  }

  void Disarm() noexcept override {
    if (window_) KillTimer(window_, kTimerId);
    armed_ = false;
    ReleaseResolution();
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* driver = OwnerOf<Win32TimerDriver>(window, message, lParam);
    if (message == WM_TIMER && wParam == kTimerId) {
      if (driver) Application().Guard([driver] { driver->OnTimer(); });
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND CreateTimerWindow() {
    try {
      static const OwnedWindowClass windowClass = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = WindowProc;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = kWindowClass;
        return OwnedWindowClass(description);
      }();
      return windowClass.Create(this, "the timer", L"", 0, 0, 0, HWND_MESSAGE);
    } catch (const std::runtime_error& error) {
      FailWithoutTimer(error);
    }
  }

  void StartCountdown(UINT milliseconds) {
    if (!SetTimer(window_, kTimerId, milliseconds, nullptr)) {
      FailWithoutTimer(SystemError("cannot start the timer's countdown"));
    }
  }

  void OnTimer() {
    // A WM_TIMER can still be queued when the timer was disarmed, and none may follow the close.
    if (!armed_ || Application().Terminated()) return;
    const auto remaining = deadline_ - Now();
    if (remaining > MonotonicClock::duration::zero()) {
      const UINT wait = WaitFor(remaining);
      // SetTimer cannot wait less than USER_TIMER_MINIMUM, so a slightly early wake-up sleeps
      // out the rest rather than come up to 10 ms late.
      if (wait >= USER_TIMER_MINIMUM) {
        StartCountdown(wait);
        return;
      }
      Sleep(wait);
    }
    // SetTimer waits at least USER_TIMER_MINIMUM: a countdown started once the handler is done
    // would add 10 ms to every tick that falls due during it, so one runs through it instead.
    StartCountdown(USER_TIMER_MINIMUM);
    armed_ = false;
    struct Delivering {
      bool& flag;
      explicit Delivering(bool& f) : flag(f) { flag = true; }
      ~Delivering() { flag = false; }
    } delivering(delivering_);
    Expire();
    if (!armed_) Disarm();
  }

  // The default 15.6 ms system tick would stretch a 100 ms interval to 109 ms.
  void RaiseResolution() {
    if (resolutionRaised_) return;
    KeepResolutionWhileHidden();
    resolutionRaised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  void ReleaseResolution() noexcept {
    if (resolutionRaised_) timeEndPeriod(1);
    resolutionRaised_ = false;
  }

  HWND window_ = nullptr;
  MonotonicClock::time_point deadline_{};
  bool armed_ = false;
  bool delivering_ = false;  // inside Expire
  bool resolutionRaised_ = false;
};

}  // namespace

std::unique_ptr<TimerDriver> CreateTimerDriver() { return std::make_unique<Win32TimerDriver>(); }
