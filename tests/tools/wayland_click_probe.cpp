// wayland-click-probe: a small native Wayland window that prints every mouse button press and
// release it receives, with the CLOCK_MONOTONIC time at which it reached us, so tests and the
// benchmark see clicks on a Wayland compositor as a user's window would (click-probe's
// counterpart for X11).
//
//   wayland-click-probe [--window X,Y,W,H] [--fullscreen] [--activation-tokens]
//
// Where the compositor offers wlr-layer-shell, the window is a layer surface of W x H on the top
// layer at X,Y from the output's top-left corner, which never takes the keyboard focus; elsewhere
// it is an ordinary xdg-shell window of W x H (fixed size) that the compositor places.
// With --fullscreen it is an xdg-shell window covering the output, for compositors that let no
// client choose where its window goes (mutter): its surface-local positions are the output's, and
// with --window too it takes the pointer only inside X,Y,W,H, letting the pointer through to the
// windows beneath elsewhere, so that it acts as a window there.
// With --activation-tokens it asks the compositor for an xdg-activation token on each button or
// key press in it, naming that press and its surface, as a launcher does before it starts or
// raises another program's window.
// Output, one line per event, flushed at once:
//   "ready"                        once the window has been shown
//   "enter X Y NS", "leave NS"     the pointer entering the window (surface-local position, whole
//                                  pixels) or leaving it
//   "motion X Y NS"                the pointer moving on the window
//   "press B NS", "release B NS"   B as X11 numbers buttons (1 left, 2 middle, 3 right), else the
//                                  Linux button code
//   "focus NS", "unfocus NS"       the window taking or losing the keyboard focus
//   "token TOKEN"                  the compositor's token for a press (--activation-tokens)
// Ends on SIGTERM, SIGINT or end of standard input; exits with code 2 on a failure, the
// compositor going away included.

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// The layer-shell protocol names an argument "namespace", a keyword in C++.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "probe_core.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

using probe::Fail;
using probe::MonotonicNanoseconds;
using probe::Print;

struct Probe {
  probe::Rect rect;
  wl_display* display = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  bool fullscreen = false;
  bool inputOnlyInWindow = false;  // fullscreen, taking the pointer only inside `window`
  probe::Rect window{0, 0, 200, 200};
  zwlr_layer_shell_v1* layerShell = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_surface* surface = nullptr;
  wl_buffer* buffer = nullptr;
  bool configured = false;
  bool activationTokens = false;
  xdg_activation_v1* activation = nullptr;
};

void ParseArguments(int argc, char** argv, Probe& probe) {
  bool windowGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--fullscreen") {
      probe.fullscreen = true;
      continue;
    }
    if (argument == "--activation-tokens") {
      probe.activationTokens = true;
      continue;
    }
    if (argument == "--window" && i + 1 < argc && probe::ParseRect(argv[++i], probe.window)) {
      windowGiven = true;
      continue;
    }
    Fail(
        "usage: wayland-click-probe [--window X,Y,W,H] [--fullscreen] [--activation-tokens] (with "
        "a positive width and height)");
  }
  probe.rect = probe.window;
  probe.inputOnlyInWindow = probe.fullscreen && windowGiven;
}

int XButtonNumber(std::uint32_t code) {
  switch (code) {
    case BTN_LEFT:
      return 1;
    case BTN_MIDDLE:
      return 2;
    case BTN_RIGHT:
      return 3;
    default:
      return static_cast<int>(code);
  }
}

// A white buffer of the window's size in shared memory.
wl_buffer* WhiteBuffer(wl_shm* shm, int width, int height) {
  const int stride = width * 4;
  const int size = stride * height;
  const int fd = memfd_create("wayland-click-probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) Fail(std::string("memfd: ") + std::strerror(errno));
  void* pixels =
      mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) Fail(std::string("mmap: ") + std::strerror(errno));
  std::memset(pixels, 0xff, static_cast<size_t>(size));
  munmap(pixels, static_cast<size_t>(size));
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

const wl_callback_listener kFirstFrameListener = {
    .done =
        [](void*, wl_callback* callback, std::uint32_t) {
          wl_callback_destroy(callback);
          Print("ready\n");
        },
};

// The first configure is answered with the buffer; "ready" follows once it is on screen.
void ShowOnce(Probe& probe) {
  if (probe.configured) return;
  probe.configured = true;
  probe.buffer = WhiteBuffer(probe.shm, probe.rect.width, probe.rect.height);
  if (probe.inputOnlyInWindow) {
    const probe::Rect& window = probe.window;
    wl_region* input = wl_compositor_create_region(probe.compositor);
    wl_region_add(input, window.x, window.y, window.width, window.height);
    wl_surface_set_input_region(probe.surface, input);
    wl_region_destroy(input);
  }
  wl_surface_attach(probe.surface, probe.buffer, 0, 0);
  wl_surface_damage(probe.surface, 0, 0, probe.rect.width, probe.rect.height);
  wl_callback_add_listener(wl_surface_frame(probe.surface), &kFirstFrameListener, nullptr);
  wl_surface_commit(probe.surface);
}

const xdg_activation_token_v1_listener kTokenListener = {
    .done =
        [](void*, xdg_activation_token_v1* token, const char* text) {
          Print("token %s\n", text);
          xdg_activation_token_v1_destroy(token);
        },
};

// Asks for a token made from this press, for the window the test hands it to.
void AskForToken(Probe& probe, std::uint32_t serial) {
  if (!probe.activationTokens) return;
  xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(probe.activation);
  xdg_activation_token_v1_add_listener(token, &kTokenListener, nullptr);
  xdg_activation_token_v1_set_serial(token, serial, probe.seat);
  xdg_activation_token_v1_set_surface(token, probe.surface);
  xdg_activation_token_v1_commit(token);
}

const wl_pointer_listener kPointerListener = {
    .enter =
        [](void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
          Print("enter %d %d %lld\n", wl_fixed_to_int(x), wl_fixed_to_int(y),
                MonotonicNanoseconds());
        },
    .leave = [](void*, wl_pointer*, std::uint32_t,
                wl_surface*) { Print("leave %lld\n", MonotonicNanoseconds()); },
    .motion =
        [](void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
          Print("motion %d %d %lld\n", wl_fixed_to_int(x), wl_fixed_to_int(y),
                MonotonicNanoseconds());
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
           std::uint32_t state) {
          const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
          Print("%s %d %lld\n", pressed ? "press" : "release", XButtonNumber(button),
                MonotonicNanoseconds());
          if (pressed) AskForToken(*static_cast<Probe*>(data), serial);
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION  // libwayland 1.23 (Debian 13)
    .axis_relative_direction = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
#endif
};

const wl_keyboard_listener kKeyboardListener = {
    .keymap = [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); },
    .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*,
                wl_array*) { Print("focus %lld\n", MonotonicNanoseconds()); },
    .leave = [](void*, wl_keyboard*, std::uint32_t,
                wl_surface*) { Print("unfocus %lld\n", MonotonicNanoseconds()); },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t,
           std::uint32_t state) {
          if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            AskForToken(*static_cast<Probe*>(data), serial);
          }
        },
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// A headless seat has a pointer only once some pointer device exists, a virtual one included;
// likewise the keyboard.
const wl_seat_listener kSeatListener = {
    .capabilities =
        [](void* data, wl_seat* seat, std::uint32_t capabilities) {
          auto& probe = *static_cast<Probe*>(data);
          const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
          if (hasKeyboard && !probe.keyboard) {
            probe.keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(probe.keyboard, &kKeyboardListener, &probe);
          } else if (!hasKeyboard && probe.keyboard) {
            wl_keyboard_release(probe.keyboard);
            probe.keyboard = nullptr;
          }
          const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
          if (hasPointer && !probe.pointer) {
            probe.pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(probe.pointer, &kPointerListener, &probe);
          } else if (!hasPointer && probe.pointer) {
            wl_pointer_release(probe.pointer);
            probe.pointer = nullptr;
          }
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
          auto& probe = *static_cast<Probe*>(data);
          const std::string offered = interface;
          if (offered == wl_compositor_interface.name) {
            probe.compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, 4));
          } else if (offered == wl_shm_interface.name) {
            probe.shm =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
          } else if (offered == wl_seat_interface.name && !probe.seat) {
            probe.seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
            wl_seat_add_listener(probe.seat, &kSeatListener, &probe);
          } else if (offered == zwlr_layer_shell_v1_interface.name) {
            probe.layerShell = static_cast<zwlr_layer_shell_v1*>(
                wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
          } else if (offered == xdg_wm_base_interface.name) {
            probe.wmBase = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
          } else if (offered == xdg_activation_v1_interface.name) {
            probe.activation = static_cast<xdg_activation_v1*>(
                wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
          }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const zwlr_layer_surface_v1_listener kLayerSurfaceListener = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layerSurface, std::uint32_t serial, std::uint32_t,
           std::uint32_t) {
          zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
          ShowOnce(*static_cast<Probe*>(data));
        },
    .closed = [](void*, zwlr_layer_surface_v1*) { Fail("the compositor closed the window"); },
};

const xdg_wm_base_listener kWmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener kXdgSurfaceListener = {
    .configure =
        [](void* data, xdg_surface* xdgSurface, std::uint32_t serial) {
          xdg_surface_ack_configure(xdgSurface, serial);
          ShowOnce(*static_cast<Probe*>(data));
        },
};

const xdg_toplevel_listener kToplevelListener = {
    // A fullscreen window takes the size the compositor gives it; the first configure comes
    // before the surface's.
    .configure =
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
          auto& probe = *static_cast<Probe*>(data);
          if (probe.fullscreen && width > 0 && height > 0) {
            probe.rect.width = width;
            probe.rect.height = height;
          }
        },
    .close = [](void*, xdg_toplevel*) {},
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

void CreateWindow(Probe& probe) {
  probe.surface = wl_compositor_create_surface(probe.compositor);
  const probe::Rect& rect = probe.rect;
  if (probe.layerShell && !probe.fullscreen) {
    // KWin gives a clicked layer surface the keyboard focus, whatever its keyboard
    // interactivity, unless its namespace makes it a dock; other compositors ignore the name.
    zwlr_layer_surface_v1* layerSurface = zwlr_layer_shell_v1_get_layer_surface(
        probe.layerShell, probe.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "dock");
    zwlr_layer_surface_v1_add_listener(layerSurface, &kLayerSurfaceListener, &probe);
    zwlr_layer_surface_v1_set_size(layerSurface, static_cast<std::uint32_t>(rect.width),
                                   static_cast<std::uint32_t>(rect.height));
    zwlr_layer_surface_v1_set_anchor(
        layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_margin(layerSurface, rect.y, 0, 0, rect.x);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface, 0);
  } else {
    xdg_wm_base_add_listener(probe.wmBase, &kWmBaseListener, &probe);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(probe.wmBase, probe.surface);
    xdg_surface_add_listener(xdgSurface, &kXdgSurfaceListener, &probe);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &probe);
    xdg_toplevel_set_title(toplevel, "wayland-click-probe");
    xdg_toplevel_set_app_id(toplevel, "wayland-click-probe");
    if (probe.fullscreen) {
      xdg_toplevel_set_fullscreen(toplevel, nullptr);
    } else {
      xdg_toplevel_set_min_size(toplevel, rect.width, rect.height);
      xdg_toplevel_set_max_size(toplevel, rect.width, rect.height);
    }
  }
  wl_surface_commit(probe.surface);
}

// Handles what has arrived, then waits for more; false once the probe should end.
bool DispatchAndWait(Probe& probe) {
  wl_display* display = probe.display;
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) Fail("lost the connection to the compositor");
  }
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    Fail("lost the connection to the compositor");
  }
  const probe::Wakeup wakeup = probe::Wait(wl_display_get_fd(display));
  if (wakeup.display != 0) {
    if (wl_display_read_events(display) < 0) Fail("lost the connection to the compositor");
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) Fail("lost the connection to the compositor");
  return !wakeup.end;
}

}  // namespace

int main(int argc, char** argv) {
  probe::Start("wayland-click-probe");
  Probe probe;
  ParseArguments(argc, argv, probe);

  probe.display = wl_display_connect(nullptr);
  if (!probe.display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    Fail(std::string("cannot connect to the compositor '") + (name ? name : "") +
         "' (is WAYLAND_DISPLAY set and XDG_RUNTIME_DIR the compositor's?)");
  }
  wl_registry* registry = wl_display_get_registry(probe.display);
  wl_registry_add_listener(registry, &kRegistryListener, &probe);
  if (wl_display_roundtrip(probe.display) < 0) Fail("lost the connection to the compositor");
  if (!probe.compositor || !probe.shm || !probe.seat) {
    Fail("the compositor lacks wl_compositor, wl_shm or wl_seat");
  }
  if (!probe.wmBase && (probe.fullscreen || !probe.layerShell)) {
    Fail("the compositor offers no shell for windows");
  }
  if (probe.activationTokens && !probe.activation) {
    Fail("the compositor offers no xdg-activation, so no tokens");
  }
  CreateWindow(probe);

  while (DispatchAndWait(probe)) {
  }
  wl_display_disconnect(probe.display);
  return 0;
}
