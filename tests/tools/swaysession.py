"""A private headless sway (wlroots) for tests and the benchmark, and the tools that drive it:
swaymsg for windows and the pointer's position, wtype for keys, grim for screenshots.

    with SwaySession() as wl:
        with wl.probe(window=(700, 500, 200, 200)) as probe:
            wl.point_at(800, 600)
            ...

sway refuses to run as root: under root it runs as an ordinary user made for the tests (see
wlsession.unprivileged_user); its clients, root included, connect to its socket all the same.
"""

from __future__ import annotations

import json
import os
import pwd
from dataclasses import dataclass
from pathlib import Path

from session import wait_until
from wlsession import CompositorSession


@dataclass(frozen=True)
class SwayWindow:
    """A toplevel window as sway shows it: its title, app id, whether it has the keyboard
    focus, and its content area (x, y, width, height) in output coordinates."""

    title: str
    app_id: str | None
    focused: bool
    content: tuple[int, int, int, int]


def _windows_in(node: dict) -> list[SwayWindow]:
    """The windows sway has placed. A window sway has yet to decorate (border "none" here, where
    the config gives every window a border) is skipped: its title bar is still to come, and
    pushes its client area down."""
    found = []
    if node.get("type") in ("con", "floating_con") and node.get("pid") and \
            node.get("border") != "none":
        rect, inner = node["rect"], node["window_rect"]
        found.append(SwayWindow(node.get("name") or "", node.get("app_id"),
                                bool(node.get("focused")),
                                (rect["x"] + inner["x"], rect["y"] + inner["y"],
                                 inner["width"], inner["height"])))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found += _windows_in(child)
    return found


class SwaySession(CompositorSession):
    """sway headless (1.7 on Debian 12, 1.10 on Debian 13), one output of `size`, with the focus
    following clicks only. With xwayland, X11 programs run too: `env` then carries DISPLAY."""

    def __init__(self, size: tuple[int, int] = (1024, 768), xwayland: bool = False,
                 timeout: float = 20.0, config: str = ""):
        """config: more lines for sway's configuration (key bindings)."""
        super().__init__(timeout=timeout, run_as_user=True)
        self.size = size
        self.xwayland = xwayland
        self.config = config

    def _start_compositor(self) -> None:
        width, height = self.size
        config = self.runtime_dir / "sway.conf"
        config.write_text(f"output HEADLESS-1 resolution {width}x{height}\n"
                          f"xwayland {'enable' if self.xwayland else 'disable'}\n"
                          "focus_follows_mouse no\n" + self.config)
        config.chmod(0o644)
        self.start_compositor(
            ["sway", "-c", str(config)],
            self.compositor_env(WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                                WLR_LIBINPUT_NO_DEVICES="1", WLR_HEADLESS_OUTPUTS="1"),
            log=self.runtime_dir / "compositor.log")
        self.wayland_display = self.wait_for_socket("wayland-[0-9]*").name
        self.env["SWAYSOCK"] = str(self.wait_for_socket("sway-ipc.*.sock"))
        wait_until(lambda: self.run(["swaymsg", "-t", "get_version"], check=False).returncode == 0,
                   "sway to answer on its IPC socket", self.timeout)
        if self.xwayland:
            self.env["DISPLAY"] = self._xwayland_display()

    def _xwayland_display(self) -> str:
        """The X display sway made for XWayland, as sway's own programs see it. XWayland runs
        as sway's user and lets only that user in: the tests' user is let in too."""
        answer = self.runtime_dir / "display"
        me = pwd.getpwuid(os.geteuid()).pw_name
        self.swaymsg(f"exec xhost +si:localuser:{me} && printenv DISPLAY > {answer}")
        wait_until(lambda: answer.exists() and answer.read_text().strip() != "",
                   "sway to name its XWayland display", self.timeout)
        return answer.read_text().strip()

    def swaymsg(self, *args: str) -> object:
        """Runs swaymsg with these arguments; returns its answer, decoded from JSON."""
        return json.loads(self.run(["swaymsg", "--raw", *args]).stdout)

    def windows(self) -> list[SwayWindow]:
        return _windows_in(self.swaymsg("-t", "get_tree"))

    def point_at(self, x: int, y: int) -> None:
        """Moves the pointer to (x, y) in output coordinates."""
        self.swaymsg("seat", "seat0", "cursor", "set", str(x), str(y))

    def press(self, *keys: str) -> None:
        """Types keys to the focused window, named as xdotool names them ("F10",
        "shift+Tab", "alt+x")."""
        args = []
        for key in keys:
            *modifiers, name = key.split("+")
            args += [arg for modifier in modifiers for arg in ("-M", modifier)]
            args += ["-k", name]
            args += [arg for modifier in reversed(modifiers) for arg in ("-m", modifier)]
        self._wtype(args)

    def type(self, text: str) -> None:
        """Types text to the focused window."""
        self._wtype(["--", text])

    def _wtype(self, args: list[str]) -> None:
        # Each wtype makes a new virtual keyboard, whose first key is lost unless it waits.
        self.run(["wtype", "-s", "150", *args])

    def screenshot(self, path: Path) -> None:
        self.run(["grim", str(path)])
