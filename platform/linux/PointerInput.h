#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/SystemInput.h"

// One way of pressing and releasing a button wherever the pointer is: what each Linux backend
// (XTest, a Wayland protocol, the desktop portal) supplies.
class ButtonInjector {
 public:
  virtual ~ButtonInjector() = default;
  // Sends the press (down) or the release at once, so that it reaches the display server
  // before whatever the caller does next, the hold above all.
  virtual void SetButton(MouseButton button, bool down) = 0;
};

// The kernel's code for the button (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE), which the Wayland
// protocols and the portal take.
std::uint32_t EvdevButtonCode(MouseButton button);

// The click services every Linux backend shares: the hold on an absolute CLOCK_MONOTONIC deadline,
// and never a button left down: a press still held when the input is destroyed is released then.
class LinuxPointerInput final : public SystemInput {
 public:
  explicit LinuxPointerInput(std::unique_ptr<ButtonInjector> injector);
  ~LinuxPointerInput() override;

  void PressButton(MouseButton button) override;
  void ReleaseButton(MouseButton button) override;
  void Hold(std::uint32_t milliseconds) override;

 private:
  std::unique_ptr<ButtonInjector> injector_;
  std::optional<MouseButton> buttonDown_;
};

// Told, from the event loop or from a click, why the input can no longer click (the desktop
// closed the session: GNOME's "stop sharing"). Clicks after that go nowhere; the program must
// stop its run and tell the user.
using InputLostHandler = std::function<void(const std::string& why)>;
