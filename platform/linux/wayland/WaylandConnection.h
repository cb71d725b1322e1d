#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;

// WAYLAND_DISPLAY names a compositor that does not answer.
class WaylandUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Quenvar's own connection to the session's compositor, apart from the toolkit's (Qt 6.4 shares
// none of its own), with the globals the compositor advertised when it was opened.
//
// The compositor going away ends the program: nothing is left to show a window on or to click,
// so every way of noticing it (a failed flush or read here, the toolkit's connection breaking)
// ends up in EndProgram, which says so and exits with code 1.
class WaylandConnection {
 public:
  // The compositor WAYLAND_DISPLAY names, with its globals read; null when the variable is not
  // set. Throws WaylandUnavailable, saying why, when it names one that cannot be reached.
  static std::shared_ptr<WaylandConnection> ConnectToSession();

  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;
  ~WaylandConnection();

  // For the event loop to watch: readable when events came, hung up when the compositor left.
  int FileDescriptor() const;

  // Binds the first global of this interface at the lower of the offered version and
  // maxVersion; null when the compositor does not advertise it.
  template <class Proxy>
  Proxy* Bind(const wl_interface& interface, std::uint32_t maxVersion) {
    return static_cast<Proxy*>(BindProxy(interface, maxVersion));
  }

  // Sends every queued request now.
  void Flush();
  // Sends the queue and waits until the compositor has handled it and answered.
  void Roundtrip();
  // Reads and handles whatever events have arrived, without waiting.
  void DispatchPending();
  // Whether the compositor still answers: false once it has closed the connection, or does so
  // while this waits (up to timeoutMs) for its answer. A slow answer counts as an answer. Safe to
  // ask from any thread: the question and its answer travel on a queue of their own.
  bool Answers(int timeoutMs) const;

  // Tells the user that the compositor has gone and ends the program at once with exit code 1.
  [[noreturn]] void EndProgram() const;

 private:
  WaylandConnection(wl_display* display, std::string name);

  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };

  const Global* Find(const wl_interface& interface) const;
  void* BindProxy(const wl_interface& interface, std::uint32_t maxVersion);
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

  wl_display* display_;
  std::string name_;
  wl_registry* registry_ = nullptr;
  std::vector<Global> globals_;
};
