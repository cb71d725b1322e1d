#pragma once

#include <cstdint>

// The operating-system services one click uses: the tag of the message being handled, synthetic
// left-button events at the pointer's current position, and suspending the calling thread.
class SystemInput {
 public:
  SystemInput() = default;
  SystemInput(const SystemInput&) = delete;
  SystemInput& operator=(const SystemInput&) = delete;
  virtual ~SystemInput() = default;

  virtual std::uint32_t GetMessageExtraInfo() = 0;
  virtual void LeftButtonDown(std::uint32_t extraInfo) = 0;
  virtual void LeftButtonUp(std::uint32_t extraInfo) = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};
