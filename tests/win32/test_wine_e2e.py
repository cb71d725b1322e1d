"""Quenvar.exe end to end under wine: the real exe on a private X server with openbox, keys sent
through the X server, its clicks counted by a Win32 probe window (clicks made with mouse_event stay
inside wine), its count read back through the clipboard.

Run by ctest, or by hand from this folder with Debian's Python:
    /usr/bin/python3 -B -m unittest -v test_wine_e2e
$QUENVAR_EXE, $WIN32_CLICK_PROBE, $WIN32_LAUNCH and $WIN32_WINDOW_REPORT name the exes (by
default those of build/win32), and $QUENVAR_E2E_WINEPREFIX the wine prefix the tests use (created
by wine on first use, with nothing added to it).
"""

from __future__ import annotations

import os
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "tools"))

from quenvar_driver import TITLE, QuenvarWindow  # noqa: E402
from session import wait_until  # noqa: E402
from xsession import XSession  # noqa: E402

BUILD = REPO / "build" / "win32"
QUENVAR_EXE = Path(os.environ.get("QUENVAR_EXE", BUILD / "Quenvar.exe"))
CLICK_PROBE = Path(os.environ.get("WIN32_CLICK_PROBE",
                                  BUILD / "tests" / "win32" / "win32-click-probe.exe"))
LAUNCHER = Path(os.environ.get("WIN32_LAUNCH", BUILD / "tests" / "win32" / "win32-launch.exe"))
WINDOW_REPORT = Path(os.environ.get("WIN32_WINDOW_REPORT",
                                    BUILD / "tests" / "win32" / "win32-window-report.exe"))
WINEPREFIX = Path(os.environ.get("QUENVAR_E2E_WINEPREFIX", BUILD / "e2e-wineprefix"))
WINE_RUN = REPO / "scripts" / "wine-run"

SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE = 3, 7
OUTER_SIZE = (259, 107)
# Where the probe window absorbs the clicks, away from the program's window.
PROBE_AREA = (600, 500, 200, 200)
def windows_path(path: Path) -> str:
    """The path as wine's drive Z:, which a prefix maps to /, names it."""
    return "Z:" + str(path.resolve()).replace("/", "\\")


def create_prefix(env: dict[str, str]) -> None:
    """Has wine create the prefix, as a user's first run does, before any test waits on a window:
    that takes a minute."""
    if (WINEPREFIX / "system.reg").exists():
        return
    subprocess.run([str(WINE_RUN), str(WINEPREFIX), "wineboot"], env=env, check=True,
                   timeout=600, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class WineDesktop(XSession):
    """A private X server with openbox, and the prefix's wineserver running on it alone: a
    wineserver left from before (one that created the prefix with no display, say) is stopped when
    the session starts, and the session's own when it ends, so that each session's wine starts on
    its own display."""

    def __init__(self):
        super().__init__(window_manager=True)

    def __enter__(self) -> WineDesktop:
        super().__enter__()
        self.env.update(WINEPREFIX=str(WINEPREFIX), WINEDEBUG="-all")
        try:
            create_prefix(self.env)
            self._stop_wineserver()
        except BaseException:
            self.close()
            raise
        return self

    def close(self) -> None:
        if self.env:
            self._stop_wineserver()
        super().close()

    def _stop_wineserver(self) -> None:
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)

    def wine(self, *args: str, **popen_args) -> subprocess.Popen:
        return self.spawn([str(WINE_RUN), str(WINEPREFIX), *args], **popen_args)


class ClickProbe:
    """The Win32 probe window: counts the presses and releases that land on it, of any button,
    and keeps each as ("down" or "up", "left", "right" or "middle") in the order they came."""

    def __init__(self, desktop: WineDesktop, area: tuple[int, int, int, int]):
        self.area = area
        self.events: list[tuple[str, str]] = []
        self._changed = threading.Condition()
        self._ready = False
        self._process = desktop.wine(str(CLICK_PROBE), ",".join(map(str, area)),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        with self._changed:
            if not self._changed.wait_for(lambda: self._ready, 60):
                raise AssertionError("the click probe did not come up")

    def _read(self) -> None:
        for line in self._process.stdout:
            with self._changed:
                words = tuple(line.split())
                self._ready |= words == ("ready",)
                if len(words) == 2:
                    self.events.append(words)
                self._changed.notify_all()
        self._process.stdout.close()

    @property
    def downs(self) -> int:
        return sum(kind == "down" for kind, _ in self.events)

    @property
    def ups(self) -> int:
        return sum(kind == "up" for kind, _ in self.events)

    def counts(self) -> tuple[int, int]:
        with self._changed:
            return self.downs, self.ups

    def wait_for_downs(self, count: int, timeout: float = 10.0) -> None:
        with self._changed:
            if not self._changed.wait_for(lambda: self.downs >= count, timeout):
                raise AssertionError(f"{self.downs} clicks reached the probe, {count} expected")

    def centre(self) -> tuple[int, int]:
        x, y, width, height = self.area
        return x + width // 2, y + height // 2


def start_program(desktop: WineDesktop, show_command: int | None = None,
                  args: tuple[str, ...] = (), focus: bool = True) -> QuenvarWindow:
    """Starts the exe with args, or with the launch's show mode when one is given (its window may
    then start minimised and unfocused); without one and with focus, waits until its window has
    the keyboard focus. Keys are typed 40 ms apart, as wine takes them."""
    launch = [str(QUENVAR_EXE), *args]
    if show_command is not None:
        launch = [str(LAUNCHER), str(show_command), windows_path(QUENVAR_EXE)]
    return QuenvarWindow(desktop, [str(WINE_RUN), str(WINEPREFIX), *launch],
                         focus=focus and show_command is None, visible_only=False, key_delay_ms=40,
                         timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def window_report(desktop: WineDesktop, title: str = TITLE,
                  disabled_only: bool = False) -> list[tuple[str, tuple[int, ...], str]]:
    """The controls of the program's window (or of its window with another title) in z-order,
    as win32-window-report sees them from outside: class, rectangle (left, top, right, bottom in
    the client area) and text (its lines ended by "\\n"); or only those disabled."""
    report = desktop.wine(str(WINDOW_REPORT), *(["--disabled"] if disabled_only else []), title,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    lines = report.communicate(timeout=60)[0].decode().splitlines()
    if report.returncode != 0:
        raise AssertionError(f"win32-window-report exited with {report.returncode}")
    controls = []
    for line in lines:
        window_class, rect, text = line.split("\t", 2)
        controls.append((window_class, tuple(map(int, rect.split(","))),
                         text.replace("\\n", "\n")))
    return controls


class WineTestCase(unittest.TestCase):
    """Each test on a wine desktop of its own; skipped where this machine cannot run the build's
    wine, or where a program it needs (`programs`, beside the exe and the probe) is not built."""

    programs: tuple[Path, ...] = ()

    @classmethod
    def setUpClass(cls):
        # wine-run says "skipped" (77) where this machine cannot run the build's wine.
        check = subprocess.run([str(WINE_RUN), str(WINEPREFIX), "--version"],
                               capture_output=True, text=True, timeout=300)
        if check.returncode == 77:
            raise unittest.SkipTest(check.stderr.strip())

    def setUp(self):
        for exe in (QUENVAR_EXE, CLICK_PROBE, *self.programs):
            if not exe.exists():
                self.skipTest(f"{exe} is not built")
        self.desktop = self.enterContext(WineDesktop())


class WineEndToEnd(WineTestCase):
    programs = (LAUNCHER, WINDOW_REPORT)

    def start(self, with_probe: bool = True) -> tuple[QuenvarWindow, ClickProbe | None]:
        probe = ClickProbe(self.desktop, PROBE_AREA) if with_probe else None
        program = start_program(self.desktop)
        if probe:
            self.desktop.xdotool("mousemove", *map(str, probe.centre()))
        return program, probe

    def test_enter_in_the_interval_field_starts_and_esc_stops_every_click_counted(self):
        program, probe = self.start()
        program.enter_interval("100")
        # Enter and Esc act only without Shift or Ctrl; the focus stays in the field.
        program.press("shift+Return", "ctrl+Return")
        time.sleep(0.6)
        self.assertEqual(probe.counts(), (0, 0), "Enter with Shift or Ctrl started a run")
        program.press("Return")
        probe.wait_for_downs(5)
        program.press("shift+Escape")
        probe.wait_for_downs(probe.counts()[0] + 3)
        program.press("Escape")
        time.sleep(0.5)  # any click already on its way lands meanwhile
        downs, ups = probe.counts()
        # The count shows every tick, and every tick is one press and one release on the probe.
        self.assertEqual(program.count_text("edtClick"), str(downs))
        self.assertEqual(ups, downs)
        time.sleep(0.5)
        self.assertEqual(probe.counts(), (downs, ups), "clicks went on after Esc")
        self.assertTrue(program.running())

    def test_function_keys_start_stop_and_end_whatever_the_modifiers(self):
        program, probe = self.start()
        program.enter_interval("100")
        program.press("F10")
        probe.wait_for_downs(2)
        program.press("F11")
        time.sleep(0.5)
        stopped = probe.counts()
        time.sleep(0.4)
        self.assertEqual(probe.counts(), stopped, "clicks went on after F11")
        # Shift+F10 would open the field's context menu; here it starts a run like F10.
        program.press("shift+F10")
        probe.wait_for_downs(stopped[0] + 2)
        program.press("F11")
        time.sleep(0.5)
        # F10 never put the window into menu mode: Tab and Ctrl+C still reach the fields. The
        # second run started its count from 0.
        downs, _ = probe.counts()
        self.assertEqual(program.count_text("edtClick"), str(downs - stopped[0]))
        program.press("F12")
        self.assertEqual(program.wait_for_exit(), 0)

    def test_pointer_resting_on_stop_stops_the_run_after_one_click(self):
        program, _ = self.start(with_probe=False)
        program.enter_interval("100")
        program.point_at("btnStop")
        program.press("F10")
        time.sleep(1.5)  # fifteen intervals: a run that went on would count far past 1
        # The click on Stop gave it the focus.
        self.assertEqual(program.count_text("btnStop"), "1")

    def test_a_run_started_soon_after_the_pointer_on_stop_stopped_one_stops_too(self):
        program, _ = self.start(with_probe=False)
        program.enter_interval("100")
        program.point_at("btnStop")
        # The second run's click on Stop comes within the double-click time of the first one's.
        self.desktop.xdotool("key", "--delay", "350", "F10", "F10")
        time.sleep(1.5)  # fifteen intervals: a run that went on would count far past 1
        self.assertEqual(program.count_text("btnStop"), "1")

    def test_pointer_resting_on_start_starts_again_at_every_click_so_the_count_stays_1(self):
        program, _ = self.start(with_probe=False)
        program.enter_interval("150")
        program.point_at("btnStart")
        program.press("F10")
        counts = []

        def count() -> str:
            # The count field is the last edit, whatever the order of the rest.
            return [text for window_class, _, text in window_report(self.desktop)
                    if window_class == "Edit"][-1]

        # Each look starts a program under wine, which can take seconds on a busy machine.
        wait_until(lambda: count() == "1", "the first click", timeout=60)
        # Ten looks span many ticks.
        for _ in range(10):
            counts.append(count())
        self.assertEqual(set(counts), {"1"}, f"counts seen: {counts}")

    def test_pointer_resting_on_exit_ends_the_program_with_exit_code_0(self):
        program, _ = self.start(with_probe=False)
        program.enter_interval("100")
        program.point_at("btnExit")
        program.press("F10")
        self.assertEqual(program.wait_for_exit(), 0)

    def test_access_letters_type_in_the_field_and_alt_x_ends_the_program(self):
        program, probe = self.start()
        # With the focus on Start, S alone clicks it: a run with the design interval, 2000 ms.
        program.press("s")
        probe.wait_for_downs(1, timeout=5)
        # P alone clicks Stop.
        program.press("p")
        time.sleep(0.3)
        stopped = probe.counts()
        # In the interval field a letter is typing, not Exit.
        program.click_on("edtClick")
        program.press("End", "shift+Home", "x")
        self.assertEqual(program.copy("shift+Tab", "Tab"), "x")
        time.sleep(2.5)
        self.assertEqual(probe.counts(), stopped, "P did not stop the run")
        self.assertTrue(program.running())
        program.press("alt+x")
        self.assertEqual(program.wait_for_exit(), 0)

    def test_close_box_during_a_run_ends_the_program_with_exit_code_0(self):
        program, probe = self.start()
        program.enter_interval("100")
        program.press("Return")
        probe.wait_for_downs(2)
        # As the close box does; the dialog manager alone would take it for Esc and only stop.
        self.desktop.run(["wmctrl", "-i", "-c", program.window])
        self.assertEqual(program.wait_for_exit(), 0)

    def test_each_label_comes_just_before_its_field_and_ends_before_it(self):
        start_program(self.desktop)
        controls = window_report(self.desktop)
        # Windows' accessibility names an edit after the static text just before it in z-order.
        self.assertEqual([(window_class, text) for window_class, _, text in controls],
                         [("Button", "開始(&S)"), ("Button", "停止(&P)"), ("Button", "終了(&X)"),
                          ("Static", "クリック間隔"), ("Edit", "2000"), ("Static", "カウント"),
                          ("Edit", "0")])
        for (label_class, label, text), (_, field, _) in zip(controls, controls[1:]):
            if label_class == "Static":
                self.assertLessEqual(label[2], field[0], f"{text} runs into its field")

    def test_launch_show_modes_minimised_not_activated_and_maximised_at_the_pinned_size(self):
        minimised = start_program(self.desktop, SW_SHOWMINNOACTIVE)
        wait_until(lambda: "Iconic" in self.desktop.run(
            ["xprop", "-id", minimised.window, "WM_STATE"]).stdout, "the window to be minimised")
        self.assertNotEqual(self.desktop.xdotool("getwindowfocus"), minimised.window)

        maximised = start_program(self.desktop, SW_SHOWMAXIMIZED)
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in self.desktop.run(
            ["xprop", "-id", maximised.window, "_NET_WM_STATE"]).stdout,
                   "the window to be maximised")
        # The client area lies within the pinned outer size, nowhere near the screen's.
        width, height = maximised.client_size()
        self.assertLessEqual(width, OUTER_SIZE[0])
        self.assertLessEqual(height, OUTER_SIZE[1])
        maximised.wait_for_focus()
        maximised.press("F12")
        self.assertEqual(maximised.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()
