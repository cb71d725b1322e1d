#pragma once

#include <cstdint>

// What one click needs of the system: a synthetic press and release of the left button at the
// pointer's current position, and the hold between them, which keeps the calling thread.
class SystemInput {
 public:
  SystemInput() = default;
  SystemInput(const SystemInput&) = delete;
  SystemInput& operator=(const SystemInput&) = delete;
  virtual ~SystemInput() = default;

  virtual void PressLeftButton() = 0;
  virtual void ReleaseLeftButton() = 0;
  virtual void Hold(std::uint32_t milliseconds) = 0;
};
