// wayland-deadline-clicker: deadline-clicker's loop through the wlroots virtual pointer
// (zwlr_virtual_pointer_v1), the protocol Quenvar clicks through on wlroots compositors. The
// benchmark runs it beside the real program to show what the compositor allows at best.
//
//   wayland-deadline-clicker INTERVAL_MS COUNT [HOLD_MS]
//
// Prints "sent press NS" as each press leaves (CLOCK_MONOTONIC), for the press-to-receipt
// latency. The schedule is deadline_loop.h's.

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "deadline_loop.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

const char* const kTool = "wayland-deadline-clicker";

zwlr_virtual_pointer_manager_v1* manager = nullptr;

const wl_registry_listener kRegistryListener = {
    .global =
        [](void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
          if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
            manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
          }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

}  // namespace

int main(int argc, char** argv) {
  const deadline::Options options = deadline::ParseArguments(kTool, argc, argv);

  wl_display* display = wl_display_connect(nullptr);
  if (!display) deadline::Fail(kTool, "cannot connect to the compositor WAYLAND_DISPLAY names");
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, nullptr);
  if (wl_display_roundtrip(display) < 0) deadline::Fail(kTool, "lost the compositor");
  if (!manager) deadline::Fail(kTool, "the compositor offers no zwlr_virtual_pointer_manager_v1");
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr);
  if (wl_display_roundtrip(display) < 0) deadline::Fail(kTool, "lost the compositor");
  // The windows learn of a new pointer device a moment after it appears (nothing tells when),
  // and a click sent before then is lost.
  deadline::SleepUntil(deadline::Now() + 300 * deadline::kNsPerMs);

  deadline::Run(options, [&](bool down) {
    const long long now = deadline::Now();
    zwlr_virtual_pointer_v1_button(
        pointer, static_cast<std::uint32_t>(now / deadline::kNsPerMs), BTN_LEFT,
        down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    if (wl_display_flush(display) < 0) deadline::Fail(kTool, "lost the compositor");
    if (down) std::printf("sent press %lld\n", now);
  });
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  std::fflush(stdout);
  return 0;
}
