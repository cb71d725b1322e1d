#pragma once

#include <memory>
#include <vector>

#include "platform/RunControl.h"

// Keys taken from the X server for the whole screen: a passive grab on the root window, made for
// every state of Caps Lock, Num Lock and Scroll Lock, since a grab matches its modifiers exactly,
// and again when the keyboard's mapping changes. On a display connection of its own; closing it
// releases the grabs.
class X11KeyGrab {
 public:
  // Throws XDisplayUnavailable (XTestInput.h) when the display cannot be opened.
  explicit X11KeyGrab(const std::vector<GlobalKey>& keys);
  ~X11KeyGrab();
  X11KeyGrab(const X11KeyGrab&) = delete;
  X11KeyGrab& operator=(const X11KeyGrab&) = delete;

  // The keys another client had grabbed already; the others are Quenvar's.
  const std::vector<GlobalKey>& Taken() const { return taken_; }

  // Readable when the server has sent something: then call ReadPresses.
  int ConnectionFd() const;
  // The commands of the keys pressed since the last call. A key held down counts once: the
  // server's repeats of it are dropped.
  std::vector<RunCommand> ReadPresses();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::vector<GlobalKey> taken_;
};
