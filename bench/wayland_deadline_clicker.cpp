// wayland-deadline-clicker: deadline-clicker's loop through the Wayland protocol Quenvar clicks
// through on the compositor, chosen in the program's order: the wlroots virtual pointer
// (zwlr_virtual_pointer_v1), else KDE's fake input (org_kde_kwin_fake_input, which KWin offers
// only to a program whose desktop entry asks for it). The benchmark runs it beside the real
// program to show what the compositor allows at best.
//
//   wayland-deadline-clicker [--button left|right] [--first-at NS] INTERVAL_MS COUNT [HOLD_MS]
//
// Prints "sent press NS" as each press leaves (CLOCK_MONOTONIC), for the press-to-receipt
// latency. The schedule is deadline_loop.h's.

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "deadline_loop.h"
#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

const char* const kTool = "wayland-deadline-clicker";

struct Globals {
  zwlr_virtual_pointer_manager_v1* virtualPointers = nullptr;
  org_kde_kwin_fake_input* fakeInput = nullptr;
};

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
          auto& globals = *static_cast<Globals*>(data);
          if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
            globals.virtualPointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
          } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
            // authenticate and button are in the first version, as the program binds it.
            globals.fakeInput = static_cast<org_kde_kwin_fake_input*>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 1));
          }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

std::uint32_t ButtonState(bool down) {
  return down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
}

}  // namespace

int main(int argc, char** argv) {
  const deadline::Options options = deadline::ParseArguments(kTool, argc, argv);

  wl_display* display = wl_display_connect(nullptr);
  if (!display) deadline::Fail(kTool, "cannot connect to the compositor WAYLAND_DISPLAY names");
  Globals globals;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &globals);
  if (wl_display_roundtrip(display) < 0) deadline::Fail(kTool, "lost the compositor");

  const std::uint32_t button = options.rightButton ? BTN_RIGHT : BTN_LEFT;
  std::function<void(bool)> setButton;
  if (globals.virtualPointers) {
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.virtualPointers, nullptr);
    setButton = [pointer, button](bool down) {
      zwlr_virtual_pointer_v1_button(
          pointer, static_cast<std::uint32_t>(deadline::Now() / deadline::kNsPerMs), button,
          ButtonState(down));
      zwlr_virtual_pointer_v1_frame(pointer);
    };
  } else if (globals.fakeInput) {
    // KWin makes the device as the global is bound.
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, kTool, "benchmark");
    setButton = [fakeInput = globals.fakeInput, button](bool down) {
      org_kde_kwin_fake_input_button(fakeInput, button, ButtonState(down));
    };
  } else {
    deadline::Fail(kTool,
                   "the compositor offers neither zwlr_virtual_pointer_manager_v1 nor "
                   "org_kde_kwin_fake_input to this program");
  }
  if (wl_display_roundtrip(display) < 0) deadline::Fail(kTool, "lost the compositor");
  // The windows learn of a new pointer device a moment after it appears (nothing tells when),
  // and a click sent before then is lost.
  deadline::SleepUntil(deadline::Now() + 300 * deadline::kNsPerMs);

  deadline::Run(options, [&](bool down) {
    const long long now = deadline::Now();
    setButton(down);
    if (wl_display_flush(display) < 0) deadline::Fail(kTool, "lost the compositor");
    if (down) std::printf("sent press %lld\n", now);
  });
  // Ending the connection ends the device, on either path.
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  std::fflush(stdout);
  return 0;
}
