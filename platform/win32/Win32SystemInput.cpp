#include "platform/win32/Win32SystemInput.h"

#include "platform/win32/Win32.h"

namespace {

// Synthetic clicks go to whatever lies under the pointer: no move, no absolute position.
class Win32SystemInput : public SystemInput {
 public:
  std::uint32_t GetMessageExtraInfo() override {
    return static_cast<std::uint32_t>(::GetMessageExtraInfo());
  }
  void LeftButtonDown(std::uint32_t extraInfo) override {
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, extraInfo);
  }
  void LeftButtonUp(std::uint32_t extraInfo) override {
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, extraInfo);
  }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

}  // namespace

std::unique_ptr<SystemInput> CreateSystemInput() { return std::make_unique<Win32SystemInput>(); }
