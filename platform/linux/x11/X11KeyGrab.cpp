// Start and Stop keys for the whole X11 screen, grabbed on the root window.
#include "platform/linux/x11/X11KeyGrab.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <map>
#include <string>
#include <utility>

#include "platform/linux/x11/XTestInput.h"

namespace {

// Set while a grab is checked: Xlib reports errors asynchronously, to one handler per process.
bool grabRefused = false;

int NoteRefusal(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) grabRefused = true;
  return 0;
}

// The modifier a lock key sets, from the server's modifier map; `unmapped` where it sets none.
unsigned LockModifier(Display* display, KeySym lock, unsigned unmapped) {
  unsigned mask = unmapped;
  const KeyCode code = XKeysymToKeycode(display, lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  for (int modifier = 0; code != 0 && modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[modifier * map->max_keypermod + i] == code) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// Every combination of Caps Lock, Num Lock and Scroll Lock: a grab matches its modifiers exactly,
// so a key must be grabbed once for each state the lights may be in.
std::vector<unsigned> LockStates(Display* display) {
  std::vector<unsigned> locks{LockMask, LockModifier(display, XK_Num_Lock, Mod2Mask)};
  // Scroll Lock sets a modifier only where the keymap makes it one.
  if (const unsigned scroll = LockModifier(display, XK_Scroll_Lock, 0)) locks.push_back(scroll);
  std::vector<unsigned> states{0u};
  for (unsigned lock : locks) {
    const std::size_t count = states.size();
    for (std::size_t i = 0; i < count; ++i) states.push_back(states[i] | lock);
  }
  return states;
}

unsigned Modifiers(const GlobalKey& key) {
  return (key.Chord.Control ? ControlMask : 0u) | (key.Chord.Alt ? Mod1Mask : 0u) |
         (key.Chord.Shift ? ShiftMask : 0u);
}

KeyCode KeyCodeOf(Display* display, const GlobalKey& key) {
  return XKeysymToKeycode(display, XStringToKeysym(std::string(KeysymName(key.Chord)).c_str()));
}

}  // namespace

struct X11KeyGrab::Connection {
  Display* display = nullptr;
  Window root = 0;
  std::vector<unsigned> lockStates;
  std::vector<GlobalKey> keys;  // those grabbed
  std::map<KeyCode, RunCommand> grabbed;
  KeyCode held = 0;  // a grabbed key now down

  ~Connection() {
    if (display) XCloseDisplay(display);
  }

  // True when every lock state of the key is now grabbed; else none is.
  bool Grab(const GlobalKey& key) {
    const KeyCode code = KeyCodeOf(display, key);
    if (code == 0) return false;
    grabRefused = false;
    XErrorHandler previous = XSetErrorHandler(NoteRefusal);
    for (unsigned locks : lockStates) {
      XGrabKey(display, code, Modifiers(key) | locks, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!grabRefused) {
      grabbed.emplace(code, key.Command);
      keys.push_back(key);
      return true;
    }
    // Held in one lock state only would work by the state of the lights: drop it in every one.
    for (unsigned locks : lockStates) XUngrabKey(display, code, Modifiers(key) | locks, root);
    XSync(display, False);
    return false;
  }

  // After a change of the keyboard's mapping a key may have another code, and a lock another
  // modifier: the keys held are grabbed anew.
  void Regrab() {
    XUngrabKey(display, AnyKey, AnyModifier, root);
    grabbed.clear();
    held = 0;
    lockStates = LockStates(display);
    const std::vector<GlobalKey> ours = std::exchange(keys, {});
    for (const GlobalKey& key : ours) Grab(key);
  }
};

X11KeyGrab::X11KeyGrab(const std::vector<GlobalKey>& keys)
    : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  c.display = XOpenDisplay(nullptr);
  if (!c.display) throw XDisplayUnavailable("Cannot open the X display to take the keys from.");
  c.root = DefaultRootWindow(c.display);
  c.lockStates = LockStates(c.display);
  // Repeats of a held key then come as presses alone, which tells them from new presses.
  XkbSetDetectableAutoRepeat(c.display, True, nullptr);
  for (const GlobalKey& key : keys) {
    if (!c.Grab(key)) taken_.push_back(key);
  }
}

X11KeyGrab::~X11KeyGrab() = default;

int X11KeyGrab::ConnectionFd() const { return ConnectionNumber(connection_->display); }

std::vector<RunCommand> X11KeyGrab::ReadPresses() {
  Connection& c = *connection_;
  std::vector<RunCommand> commands;
  while (XPending(c.display) > 0) {
    XEvent event;
    XNextEvent(c.display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request != MappingPointer) c.Regrab();
      continue;
    }
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    const auto code = static_cast<KeyCode>(event.xkey.keycode);
    const auto grabbed = c.grabbed.find(code);
    if (grabbed == c.grabbed.end()) continue;
    if (event.type == KeyRelease) {
      if (c.held == code) c.held = 0;
    } else if (c.held != code) {
      c.held = code;
      commands.push_back(grabbed->second);
    }
  }
  return commands;
}
