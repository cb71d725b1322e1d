// kwin-fake-input: types keys, moves the pointer and clicks on KWin through its fake input
// protocol, for tests, as xdotool does on X11. KWin offers the protocol only to programs whose
// desktop entry names it, so the tests give this tool one too.
//
//   kwin-fake-input
//
// Reads one request a line from standard input: "key CODE 1|0" (a Linux key code, pressed or
// released), "motion X Y" (the pointer to the global position), "button CODE 1|0". Answers each,
// once KWin has handled it, with "done NS": the CLOCK_MONOTONIC time just before it was sent.
// Prints "ready" once KWin has made its device and the seat has a pointer. A new device changes
// the seat, so the tool is started before the programs it drives and kept for the session.
//
// Ends on end of standard input; exits with 1, saying why, when KWin refuses or goes away.

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "kwin-fake-input: %s\n", message.c_str());
  std::exit(1);
}

struct Globals {
  org_kde_kwin_fake_input* fakeInput = nullptr;
  wl_seat* seat = nullptr;
  std::uint32_t seatCapabilities = 0;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& globals = *static_cast<Globals*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    globals.fakeInput = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals.seat) {
    globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  static_cast<Globals*>(data)->seatCapabilities = capabilities;
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void Roundtrip(wl_display* display) {
  if (wl_display_roundtrip(display) < 0) Fail("the connection to the compositor broke");
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) Fail("cannot connect to the Wayland display (is WAYLAND_DISPLAY set?)");
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  Roundtrip(display);
  if (!globals.fakeInput) {
    Fail(
        "the compositor offers no org_kde_kwin_fake_input version 4 to this program (KWin "
        "offers it only to programs whose desktop entry names it in X-KDE-Wayland-Interfaces)");
  }
  if (!globals.seat) Fail("the compositor has no seat");
  wl_seat_add_listener(globals.seat, &kSeatListener, &globals);
  org_kde_kwin_fake_input_authenticate(globals.fakeInput, "kwin-fake-input", "drives tests");
  while (!(globals.seatCapabilities & WL_SEAT_CAPABILITY_POINTER)) {
    if (wl_display_dispatch(display) < 0) Fail("the connection to the compositor broke");
  }
  std::cout << "ready" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream request(line);
    std::string verb;
    request >> verb;
    std::uint32_t code = 0, state = 0;
    double x = 0, y = 0;
    const long long sent = MonotonicNs();
    if (verb == "key" && request >> code >> state) {
      org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, code, state);
    } else if (verb == "motion" && request >> x >> y) {
      org_kde_kwin_fake_input_pointer_motion_absolute(globals.fakeInput, wl_fixed_from_double(x),
                                                      wl_fixed_from_double(y));
    } else if (verb == "button" && request >> code >> state) {
      org_kde_kwin_fake_input_button(globals.fakeInput, code, state);
    } else {
      Fail("cannot read the request '" + line + "'");
    }
    Roundtrip(display);
    std::cout << "done " << sent << std::endl;
  }
  wl_display_disconnect(display);
  return 0;
}
