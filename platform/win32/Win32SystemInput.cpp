#include "platform/win32/Win32SystemInput.h"

#include "platform/win32/Win32.h"

namespace {

// Synthetic clicks go to whatever lies under the pointer: no move, no absolute position. Both
// events of a click carry the extra-info tag of the message being handled when it was pressed
// (the timer's), read once.
class Win32SystemInput : public SystemInput {
 public:
  void PressLeftButton() override {
    extraInfo_ = static_cast<ULONG_PTR>(::GetMessageExtraInfo());
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, extraInfo_);
  }
  void ReleaseLeftButton() override { mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, extraInfo_); }
  void Hold(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

 private:
  ULONG_PTR extraInfo_ = 0;
};

}  // namespace

std::unique_ptr<SystemInput> CreateSystemInput() { return std::make_unique<Win32SystemInput>(); }
