"""What a screen reader learns about a program's window over AT-SPI: the names, roles and texts
of its controls. Works the same on X11 and on Wayland, since AT-SPI goes over D-Bus.

Run with Debian's /usr/bin/python3 (python3-pyatspi). pyatspi is used in a child process with
the session's environment, so each session's D-Bus bus is the one asked, however many sessions
one test process opens.
"""

from __future__ import annotations

import json
import subprocess

from session import wait_until

# Run in the child: the program's text fields and push buttons, by name, as JSON.
_READ_CONTROLS = r"""
import json, sys
import pyatspi

program = next((app for app in pyatspi.Registry.getDesktop(0)
                if app and app.name == sys.argv[1] and app.childCount), None)
seen = {}
# By the role itself: AT-SPI 2.56 (Debian 13) names the push button's role "button".
roles = {pyatspi.ROLE_TEXT: "text", pyatspi.ROLE_PUSH_BUTTON: "push button"}

def walk(accessible):
    role = roles.get(accessible.getRole())
    if role:
        value = accessible.queryText().getText(0, -1) if role == "text" else ""
        seen[accessible.name] = [role, value]
    for child in accessible:
        walk(child)

if program is not None:
    walk(program)
print(json.dumps(seen if program is not None else None))
"""


# Run in the child: every application's windows, as [application, role, title, active], as JSON.
_READ_WINDOWS = r"""
import json
import pyatspi

from gi.repository import GLib

seen = []
# A window, or a program, that goes while it is read (a dialog closing) is not there.
for app in pyatspi.Registry.getDesktop(0):
    try:
        windows = list(app or ())
    except GLib.Error:
        continue
    for window in windows:
        try:
            seen.append([app.name, window.getRoleName(), window.name,
                         window.getState().contains(pyatspi.STATE_ACTIVE)])
        except GLib.Error:
            continue
print(json.dumps(seen))
"""


# Run in the child: one window of the program, found by its title, and what is in it as JSON:
# [role, name, the names of the labels it is labelled by, its text or value, whether it is
# checked] for each label, text field, button, combo box, spin button and check box, in the order
# of the tree; null while there is no such window.
_READ_WINDOW = r"""
import json, sys
import pyatspi

ROLES = {pyatspi.ROLE_LABEL: "label", pyatspi.ROLE_TEXT: "text",
         pyatspi.ROLE_PUSH_BUTTON: "push button", pyatspi.ROLE_COMBO_BOX: "combo box",
         pyatspi.ROLE_SPIN_BUTTON: "spin button", pyatspi.ROLE_CHECK_BOX: "check box"}

def text_of(accessible):
    try:
        return accessible.queryText().getText(0, -1)
    except NotImplementedError:
        return ""

def labels_of(accessible):
    return [relation.getTarget(i).name for relation in accessible.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(relation.getNTargets())]

def walk(accessible, seen):
    role = ROLES.get(accessible.getRole())
    if role:
        seen.append([role, accessible.name, labels_of(accessible),
                     text_of(accessible) if role in ("text", "spin button") else "",
                     accessible.getState().contains(pyatspi.STATE_CHECKED)])
    for child in accessible:
        walk(child, seen)
    return seen

program, title = sys.argv[1:3]
window = next((window for app in pyatspi.Registry.getDesktop(0) if app and app.name == program
               for window in app if window.name == title), None)
print(json.dumps(walk(window, []) if window is not None else None))
"""

# Run in the child: does the named action (such as "Press") of the control with this name in the
# program's window with this title, as a screen reader's user would.
_ACT = r"""
import sys
import pyatspi

program, title, name, action = sys.argv[1:5]
window = next(window for app in pyatspi.Registry.getDesktop(0) if app and app.name == program
              for window in app if window.name == title)
control = pyatspi.findDescendant(window, lambda accessible: accessible.name == name)
actions = control.queryAction()
print("true" if actions.doAction(next(i for i in range(actions.nActions)
                                      if actions.getName(i) == action)) else "false")
"""


def _run(script: str, env: dict[str, str], *args: str, timeout: float = 20.0) -> object:
    answer = subprocess.run(["/usr/bin/python3", "-c", script, *args], env=env,
                            capture_output=True, text=True, timeout=timeout)
    if answer.returncode != 0:
        raise RuntimeError(f"reading the accessibility tree failed: {answer.stderr.strip()}")
    return json.loads(answer.stdout)


def windows(env: dict[str, str]) -> list[tuple[str, str, str, bool]]:
    """The top-level windows of the applications on the accessibility bus: application, role,
    title and whether the window is the active one. Toolkits that always speak to screen readers
    (GTK 4) are there without turn_on_accessibility."""
    return [tuple(window) for window in _run(_READ_WINDOWS, env)]


def turn_on_accessibility(env: dict[str, str]) -> None:
    """What a screen reader does when it starts: tells the desktop's applications, on the
    session bus that env names, that assistive technology is listening. Programs started
    afterwards make their windows accessible."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                    "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                    "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                   env=env, check=True, capture_output=True, timeout=30)


def controls(env: dict[str, str], program: str = "quenvar",
             timeout: float = 20.0) -> dict[str, tuple[str, str]]:
    """Each text field and push button of the program's window: its name, with its role and,
    for a text field, its text. Waits for the program to appear on the accessibility bus."""
    found: list[dict] = []

    def listed() -> bool:
        seen = _run(_READ_CONTROLS, env, program, timeout=timeout)
        found[:] = [seen] if seen else []
        return bool(found)

    wait_until(listed, f"{program} on the accessibility bus", timeout)
    return {name: (role, text) for name, (role, text) in found[0].items()}


def window_contents(env: dict[str, str], title: str, program: str = "quenvar",
                    timeout: float = 20.0) -> list[tuple[str, str, tuple[str, ...], str, bool]]:
    """What a screen reader finds in one of the program's windows, by its title: for each label,
    text field, button, combo box, spin button and check box in the order of the tree, its role,
    its name, the labels it is labelled by, its text (text fields and spin buttons) and whether
    it is checked. Waits for the window to appear on the accessibility bus."""
    found: list[list] = []

    def listed() -> bool:
        found[:] = _run(_READ_WINDOW, env, program, title, timeout=timeout) or []
        return bool(found)

    wait_until(listed, f"{program}'s window {title!r} on the accessibility bus", timeout)
    return [(role, name, tuple(labels), text, checked)
            for role, name, labels, text, checked in found]


def act(env: dict[str, str], title: str, name: str, action: str = "Press",
        program: str = "quenvar") -> None:
    """Does a control's action, found by its name in the program's window with this title."""
    if not _run(_ACT, env, program, title, name, action):
        raise RuntimeError(f"{name!r} in {title!r} did not do its {action!r}")
