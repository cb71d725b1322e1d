#pragma once

#include <cstdint>

enum class MouseButton { Left, Right, Middle };

// What one click needs of the system: a synthetic press and release of a button at the pointer's
// current position, and the hold between them, which keeps the calling thread. Every backend
// sends the button it is given.
class SystemInput {
 public:
  SystemInput() = default;
  SystemInput(const SystemInput&) = delete;
  SystemInput& operator=(const SystemInput&) = delete;
  virtual ~SystemInput() = default;

  virtual void PressButton(MouseButton button) = 0;
  virtual void ReleaseButton(MouseButton button) = 0;
  virtual void Hold(std::uint32_t milliseconds) = 0;
};
