"""Another X client that holds a key first: grabs KEYSYM with MODIFIERS on the root window of
$DISPLAY, as a program with a global key of its own would, prints "ready" once the server has
granted it, and keeps it until the end of stdin.

    key_grabber.py Escape shift

Run with Debian's /usr/bin/python3; standard library only (libX11 through ctypes).
"""

from __future__ import annotations

import ctypes
import ctypes.util
import sys

MASKS = {"shift": 1 << 0, "lock": 1 << 1, "control": 1 << 2, "mod1": 1 << 3, "mod2": 1 << 4}
GRAB_MODE_ASYNC = 1


def main() -> None:
    keysym_name, *modifiers = sys.argv[1:]
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                           ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("key_grabber: cannot open the display")
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(keysym_name.encode()))
    mask = sum(MASKS[name] for name in modifiers)
    # A failed grab would end this process through Xlib's default error handler.
    x.XGrabKey(display, code, mask, x.XDefaultRootWindow(display), 1, GRAB_MODE_ASYNC,
               GRAB_MODE_ASYNC)
    x.XSync(display, 0)
    print("ready", flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
