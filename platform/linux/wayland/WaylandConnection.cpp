#include "platform/linux/wayland/WaylandConnection.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Written with write(2) alone: EndProgram may run on any thread, even inside the toolkit's.
void WriteToStderr(const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

std::shared_ptr<WaylandConnection> WaylandConnection::ConnectToSession() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    throw WaylandUnavailable("Cannot connect to the Wayland compositor \"" + std::string(name) +
                             "\" that WAYLAND_DISPLAY names: " + std::strerror(errno) + ".");
  }
  std::shared_ptr<WaylandConnection> connection(new WaylandConnection(display, name));
  if (wl_display_roundtrip(display) < 0) {
    throw WaylandUnavailable("The Wayland compositor \"" + std::string(name) +
                             "\" closed the connection at once.");
  }
  return connection;
}

WaylandConnection::WaylandConnection(wl_display* display, std::string name)
    : display_(display), name_(std::move(name)), registry_(wl_display_get_registry(display)) {
  static constexpr wl_registry_listener listener = {.global = OnGlobal,
                                                    .global_remove = OnGlobalRemove};
  wl_registry_add_listener(registry_, &listener, this);
}

void WaylandConnection::OnGlobal(void* data, wl_registry*, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
  static_cast<WaylandConnection*>(data)->globals_.push_back({name, interface, version});
}

void WaylandConnection::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  std::erase_if(static_cast<WaylandConnection*>(data)->globals_,
                [name](const Global& global) { return global.name == name; });
}

WaylandConnection::~WaylandConnection() {
  wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

int WaylandConnection::FileDescriptor() const { return wl_display_get_fd(display_); }

const WaylandConnection::Global* WaylandConnection::Find(const wl_interface& interface) const {
  const auto found = std::find_if(globals_.begin(), globals_.end(), [&](const Global& global) {
    return global.interface == interface.name;
  });
  return found == globals_.end() ? nullptr : &*found;
}

void* WaylandConnection::BindProxy(const wl_interface& interface, std::uint32_t maxVersion) {
  const Global* global = Find(interface);
  if (!global) return nullptr;
  return wl_registry_bind(registry_, global->name, &interface,
                          std::min(global->version, maxVersion));
}

void WaylandConnection::Flush() {
  // A full socket (EAGAIN) keeps the rest queued for the next flush; only a broken one ends.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) EndProgram();
}

void WaylandConnection::Roundtrip() {
  if (wl_display_roundtrip(display_) < 0) EndProgram();
}

void WaylandConnection::DispatchPending() {
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) EndProgram();
  }
  Flush();
  pollfd readable{FileDescriptor(), POLLIN, 0};
  if (poll(&readable, 1, 0) > 0) {
    if (wl_display_read_events(display_) < 0) EndProgram();
  } else {
    wl_display_cancel_read(display_);
  }
  if (wl_display_dispatch_pending(display_) < 0) EndProgram();
}

bool WaylandConnection::Answers(int timeoutMs) const {
  wl_event_queue* queue = wl_display_create_queue(display_);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_callback* sync = wl_display_sync(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  bool answered = false;
  static constexpr wl_callback_listener listener = {
      .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &listener, &answered);

  bool broken = wl_display_flush(display_) < 0 && errno != EAGAIN;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!answered && !broken) {
    if (wl_display_prepare_read_queue(display_, queue) != 0) {
      broken = wl_display_dispatch_queue_pending(display_, queue) < 0;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{FileDescriptor(), POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      wl_display_cancel_read(display_);
      break;
    }
    broken = wl_display_read_events(display_) < 0 ||
             wl_display_dispatch_queue_pending(display_, queue) < 0;
  }
  wl_callback_destroy(sync);
  wl_event_queue_destroy(queue);
  return !broken;
}

void WaylandConnection::EndProgram() const {
  std::string message;
  if (wl_display_get_error(display_) == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t object = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &object);
    message = "quenvar: The Wayland compositor \"" + name_ +
              "\" closed Quenvar's connection: " + "protocol error " + std::to_string(code) +
              " on " + (interface ? interface->name : "an unknown interface") + ". Quenvar ends.\n";
  } else {
    message = "quenvar: The Wayland compositor \"" + name_ +
              "\" has gone away, and with it the desktop Quenvar clicks on. Quenvar ends.\n";
  }
  WriteToStderr(message);
  // Nothing is left to release a button on or close a window in.
  _exit(1);
}
