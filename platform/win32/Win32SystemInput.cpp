#include "platform/win32/Win32SystemInput.h"

#include "platform/win32/Win32.h"

namespace {

struct ButtonFlags {
  DWORD down;
  DWORD up;
};

ButtonFlags FlagsOf(MouseButton button) {
  switch (button) {
    case MouseButton::Right:
      return {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
    case MouseButton::Middle:
      return {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP};
    case MouseButton::Left:
      break;
  }
  return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
}

// Synthetic clicks go to whatever lies under the pointer: no move, no absolute position. Both
// events of a click carry the extra-info tag of the message being handled when it was pressed
// (the timer's), read once.
class Win32SystemInput : public SystemInput {
 public:
  void PressButton(MouseButton button) override {
    extraInfo_ = static_cast<ULONG_PTR>(::GetMessageExtraInfo());
    mouse_event(FlagsOf(button).down, 0, 0, 0, extraInfo_);
  }
  void ReleaseButton(MouseButton button) override {
    mouse_event(FlagsOf(button).up, 0, 0, 0, extraInfo_);
  }
  void Hold(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

 private:
  ULONG_PTR extraInfo_ = 0;
};

}  // namespace

std::unique_ptr<SystemInput> CreateSystemInput() { return std::make_unique<Win32SystemInput>(); }
