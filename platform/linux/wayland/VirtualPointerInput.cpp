#include "platform/linux/wayland/VirtualPointerInput.h"

#include <wayland-client.h>

#include <ctime>
#include <utility>

#include "platform/linux/PointerInput.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// The protocol's timestamps: milliseconds on the clock the compositor's input events use.
std::uint32_t EventTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
}

class VirtualPointerInjector : public ButtonInjector {
 public:
  VirtualPointerInjector(std::shared_ptr<WaylandConnection> connection,
                         zwlr_virtual_pointer_manager_v1* manager)
      : connection_(std::move(connection)),
        manager_(manager),
        // On the compositor's default seat. Made once and kept: the windows learn of a new
        // pointer device a moment after it appears, and a click sent before then is lost.
        pointer_(zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr)) {
    connection_->Roundtrip();
  }

  ~VirtualPointerInjector() override {
    zwlr_virtual_pointer_v1_destroy(pointer_);
    zwlr_virtual_pointer_manager_v1_destroy(manager_);
  }

  void SetButton(MouseButton button, bool down) override {
    zwlr_virtual_pointer_v1_button(
        pointer_, EventTime(), EvdevButtonCode(button),
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    connection_->Flush();
  }

 private:
  std::shared_ptr<WaylandConnection> connection_;
  zwlr_virtual_pointer_manager_v1* manager_;
  zwlr_virtual_pointer_v1* pointer_;
};

}  // namespace

std::unique_ptr<SystemInput> CreateVirtualPointerInput(
    std::shared_ptr<WaylandConnection> connection) {
  auto* manager = connection->Bind<zwlr_virtual_pointer_manager_v1>(
      zwlr_virtual_pointer_manager_v1_interface, 1);
  if (!manager) return nullptr;
  return std::make_unique<LinuxPointerInput>(
      std::make_unique<VirtualPointerInjector>(std::move(connection), manager));
}
