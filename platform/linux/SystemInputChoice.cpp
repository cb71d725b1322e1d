#include "platform/linux/InputChoice.h"
#include "platform/portal/PortalInput.h"
#include "platform/wayland/KdeFakeInput.h"
#include "platform/wayland/VirtualPointerInput.h"
#include "platform/x11/XTestInput.h"

InputChoice CreateSystemInput(const std::shared_ptr<WaylandConnection>& wayland,
                              const InputLostHandler& onLost) {
  return ChooseInput({
      .wayland = wayland != nullptr,
      .virtualPointer = [&] { return CreateVirtualPointerInput(wayland); },
      .kdeFakeInput = [&] { return CreateKdeFakeInput(wayland); },
      .portal = [&] { return CreatePortalInput(onLost); },
      .xtest = [] { return CreateXTestInput(); },
  });
}
