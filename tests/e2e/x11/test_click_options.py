"""The click options of the Linux program end to end on a private X server: the button, the
clicks per tick as a Qt program recognises them, the hold, the stops by count and by time, the
settings dialog reached from the window's context menu by the keys and by the pointer, and the
settings file, whole, damaged or absent. Each test has its own settings folder.

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest -v tests/e2e/x11/test_click_options.py
$QUENVAR, $CLICK_PROBE and $MULTICLICK_PROBE name the binaries; by default those of build/linux.
"""

from __future__ import annotations

import subprocess
import time
from pathlib import Path

from test_quenvar import QUENVAR, REST_AREA, ClickTestCase, move_to_rest_area, rest_pointer

import figures  # noqa: E402
from multiclick import LINE, MultiClickProbe  # noqa: E402
from quenvar_driver import SETTINGS_TITLE, TITLE, QuenvarWindow  # noqa: E402
from session import stop, wait_until  # noqa: E402

DIALOG = f"^{SETTINGS_TITLE}$"
# The warning box's title is the program file's name; xdotool matches names in any case, so the
# main window's menu, also named so, must not be open while this is looked for.
BOX = "^quenvar$"
FREE_AREA = (4, 34)  # in the main window's client area, on none of its controls
XI_BUTTONS = {"left": 1, "middle": 2, "right": 3}  # as the X server numbers them
DEFAULTS = {"Button": "left", "Clicks": "1", "Hold": "50", "StopAfterClicks": "0",
            "StopAfterTime": "0", "Jitter": "0", "GlobalKeys": "false",
            "StartKey": "Ctrl+Shift+F10", "StopKey": "Shift+Esc", "ToggleKey": ""}


def settings_values(text: str) -> dict[str, str]:
    """The Name=value lines of the file's [Quenvar] section (and of the lines before any)."""
    values: dict[str, str] = {}
    ours = True
    for line in text.splitlines():
        if line.startswith("["):
            ours = line == "[Quenvar]"
        elif ours and "=" in line:
            name, _, value = line.partition("=")
            values.setdefault(name, value)
    return values


class OptionsTestCase(ClickTestCase):

    def setUp(self) -> None:
        super().setUp()
        self.launches: list[QuenvarWindow] = []

    def track(self, app: QuenvarWindow) -> QuenvarWindow:
        self.launches.append(app)
        return app

    def start(self, *options: str) -> QuenvarWindow:
        return self.track(super().start(*options))

    def end_launches(self) -> None:
        """Ends what a case left running (a failed one), so the next starts alone."""
        for app in self.launches:
            stop(app.process)
        self.launches.clear()

    @property
    def settings_file(self) -> Path:
        return self.config_home / "quenvar" / "quenvar.conf"

    def write_settings(self, data: bytes) -> None:
        self.settings_file.parent.mkdir()
        self.settings_file.write_bytes(data)

    def wait_for_title(self, app: QuenvarWindow, title: str) -> None:
        wait_until(lambda: app.title() == title, f"the title {title!r} (it is {app.title()!r})")

    def close_dialog(self, app: QuenvarWindow, *keys: str) -> None:
        """Presses keys in the dialog; it closes and the main window has the keys again."""
        app.press(*keys)
        wait_until(lambda: not self.session.visible_windows(DIALOG), "the dialog to close")
        app.wait_for_focus()

    def assert_clicks_with(self, probe, app: QuenvarWindow, button: int, presses: int = 3) -> None:
        """F10 starts a run clicking this button (X's number) and no other; F11 stops it."""
        probe.clear()
        app.press("F10")
        self.assertTrue(probe.wait_for_count("press", presses, button=button, timeout=15),
                        f"no {presses} presses of button {button}: {probe.events(None)}")
        app.press("F11")
        count = len(probe.times("press", button))
        self.assertTrue(probe.wait_for_count("release", count, button=button))
        time.sleep(0.4)
        self.assertEqual({e.button for e in probe.events(None)}, {button})
        kinds = [e.kind for e in probe.events(button)]
        self.assertEqual(kinds, ["press", "release"] * (len(kinds) // 2))


class ButtonTest(OptionsTestCase):

    def test_right_and_middle_reach_the_server_as_their_buttons_never_as_the_left(self) -> None:
        for name, mark in (("right", "右"), ("middle", "中")):
            with self.subTest(button=name), rest_pointer(self.session) as probe:
                app = self.start("--button", name, "--interval", "100")
                self.assertEqual(app.title(), f"{TITLE} [{mark}]")
                self.assert_clicks_with(probe, app, XI_BUTTONS[name])
                app.press("F12")
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())


class MultiClickTest(OptionsTestCase):
    """Pairs of press and release in one tick, at one place, with a Qt text field under the
    pointer: a double click selects the word there, a triple click the whole line."""

    def test_double_and_triple_clicks_are_recognised_by_qt(self) -> None:
        ticks = 3
        for clicks, name, selected in ((2, "ダブル", "tick"), (3, "トリプル", LINE)):
            with self.subTest(clicks=clicks), self.session.probe() as raw, \
                    MultiClickProbe(self.session, REST_AREA[:2] + (240, 60)) as field:
                self.session.xdotool("mousemove", *map(str, field.middle))
                app = self.start("--clicks", str(clicks), "--interval", "1000", "--count",
                                 str(ticks))
                self.assertEqual(app.title(), f"{TITLE} [{name} {ticks}回]")
                app.press("F10")
                self.wait_for_presses(raw, clicks * ticks)
                self.assert_no_more_presses(raw, quiet=1.5)

                # Each tick's presses close together, the ticks an interval apart.
                presses = raw.times("press")
                gaps = figures.gaps_ms(presses)
                within = [gap for i, gap in enumerate(gaps) if (i + 1) % clicks]
                between = [gap for i, gap in enumerate(gaps) if not (i + 1) % clicks]
                self.assertTrue(all(gap < 400 for gap in within), f"gaps in a tick: {within}")
                self.assertTrue(all(gap > 600 for gap in between), f"between ticks: {between}")

                wait_until(lambda: sum(e.kind == "selected" for e in field.events())
                           == clicks * ticks, "Qt to see every release")
                events = field.events()
                self.assertEqual({e.place for e in events if e.kind == "press"},
                                 {field.middle}, "the presses moved")
                self.assertEqual({e.button for e in events if e.kind != "selected"}, {1})
                # One double click per tick, within Qt's double-click interval; its third press,
                # if any, makes Qt's text field select the line.
                self.assertEqual(sum(e.kind == "double" for e in events), ticks,
                                 f"{events} (Qt's interval {field.double_click_interval_ms} ms)")
                after_ticks = [e.text for e in events if e.kind == "selected"][clicks - 1::clicks]
                self.assertEqual(after_ticks, [selected] * ticks)
                self.assertEqual(app.count_text("btnStart"), str(ticks))
                app.press("F12")
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())


class HoldTest(OptionsTestCase):

    def test_a_long_hold_keeps_the_button_down_that_long(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start("--hold", "200", "--interval", "600", "--count", "4")
        app.press("F10")
        self.wait_for_presses(probe, 4)
        self.assert_no_more_presses(probe, quiet=1.0)
        holds = figures.holds_ms(probe.times("press"), probe.times("release"))
        median = figures.percentile(holds, 0.5)
        self.assertTrue(150 <= median <= 450, f"holds {holds} ms for 200 ms")


class StopByItselfTest(OptionsTestCase):

    def test_count_stops_after_that_many_clicks_and_shows_it(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start("--count", "5", "--interval", "100")
        self.assertEqual(app.title(), f"{TITLE} [5回]")
        for run in (1, 2):
            with self.subTest(run=run):
                app.press("F10")
                self.wait_for_presses(probe, 5 * run)
                self.assert_no_more_presses(probe, quiet=0.8, count=5 * run)
                self.assertEqual(app.count_text("btnStart"), "5")

    def test_for_stops_by_the_time_and_a_tick_due_at_the_end_never_comes(self) -> None:
        # A duration of whole intervals puts the last tick exactly at the end: it must not come.
        cases = (("1s", 1000, 250, 3), ("900ms", 900, 200, 4))
        for duration, duration_ms, interval, ticks in cases:
            with self.subTest(duration=duration, interval=interval), \
                    rest_pointer(self.session) as probe:
                app = self.start("--for", duration, "--interval", str(interval))
                app.press("F10")
                self.wait_for_presses(probe, ticks)
                self.assert_no_more_presses(probe, quiet=3 * interval / 1000)
                presses = probe.times("press")
                self.assertEqual(len(presses), ticks)
                # All within the duration: the first comes an interval after Start, so this
                # leaves the delivery an interval of slack.
                self.assertLess(presses[-1] - presses[0], figures.NS_PER_MS * duration_ms)
                self.assertEqual(app.count_text("btnStart"), str(ticks))
                # A new start counts its own time.
                app.press("F10")
                self.wait_for_presses(probe, 2 * ticks)
                self.assert_no_more_presses(probe, quiet=3 * interval / 1000, count=2 * ticks)
                app.press("F12")
                self.assertEqual(app.wait_for_exit(), 0, app.stderr())


class NoSettingsTest(OptionsTestCase):

    def test_without_settings_or_options_the_title_is_the_plain_one_and_nothing_is_written(self) \
            -> None:
        probe = rest_pointer(self.session)
        app = self.start("--interval", "100")
        self.assertEqual(app.title(), TITLE)
        app.press("F10")
        self.wait_for_presses(probe, 3)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())
        self.assertNotIn("quenvar:", app.stderr())
        self.assertEqual(list(self.config_home.iterdir()), [])
        self.assertEqual({e.button for e in probe.events(None)}, {1})


class SettingsDialogTest(OptionsTestCase):
    """The dialog from the main window's context menu. No window manager: the program itself
    must give its window the keys back when the dialog closes."""

    def test_the_menu_key_opens_it_and_ok_saves_what_this_run_and_the_next_start_use(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start("--interval", "100")
        app.open_settings()
        # The first control, the button, from the left to the right one; Return is OK.
        self.close_dialog(app, "Down", "Return")
        self.wait_for_title(app, f"{TITLE} [右]")
        self.assertEqual(settings_values(self.settings_file.read_text()),
                         {**DEFAULTS, "Button": "right"})
        self.assert_clicks_with(probe, app, XI_BUTTONS["right"])
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

        app = self.start("--interval", "100")
        self.assertEqual(app.title(), f"{TITLE} [右]")
        self.assert_clicks_with(probe, app, XI_BUTTONS["right"])

    def test_shift_f10_starts_a_run_as_f10_does_and_opens_no_menu(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start("--interval", "100")
        app.press("shift+F10")
        self.wait_for_presses(probe, 3)
        app.press("F11")
        self.assert_no_more_presses(probe, quiet=0.4)
        self.assertEqual(app.menus(), [])
        self.assertEqual(self.session.visible_windows(DIALOG), [])

    def test_a_right_click_on_the_free_area_opens_it_and_cancel_changes_nothing(self) -> None:
        probe = rest_pointer(self.session)
        app = self.start("--interval", "100")
        x, y = FREE_AREA
        app.open_settings(lambda: self.session.xdotool(
            "mousemove", str(app.origin[0] + x), str(app.origin[1] + y), "click", "3"))
        self.close_dialog(app, "Down", "Escape")
        self.assertEqual(app.title(), TITLE)
        self.assertFalse(self.settings_file.parent.exists(), "a cancelled dialog wrote")
        move_to_rest_area(self.session)
        self.assert_clicks_with(probe, app, XI_BUTTONS["left"])

    def test_restore_defaults_brings_them_back_and_a_save_keeps_what_it_does_not_know(self) \
            -> None:
        kept = "[Elsewhere]\nHold=7\n"
        self.write_settings(("; by hand\n[Quenvar]\nButton=middle\nClicks=2\nHold=120\n"
                             "NewerOption=yes\n\n" + kept).encode())
        app = self.start("--interval", "100")
        self.assertEqual(app.title(), f"{TITLE} [中 ダブル 押下120ms]")
        app.open_settings()
        # Alt+D clicks its button once Qt has shown it pressed (0.1 s), and leaves the focus
        # there; Alt+B goes to a field, where Return is OK.
        app.press("alt+d")
        time.sleep(0.5)
        self.close_dialog(app, "alt+b", "Return")
        self.wait_for_title(app, TITLE)
        text = self.settings_file.read_text()
        self.assertEqual(settings_values(text), {**DEFAULTS, "NewerOption": "yes"})
        self.assertTrue(text.startswith("; by hand\n[Quenvar]\n"), text)
        self.assertTrue(text.endswith(kept), text)


class DamagedSettingsTest(OptionsTestCase):
    """A settings file that cannot be read in full: one sentence on stderr and in a warning box
    over the window, the defaults for what it could not give, the file left alone until a save.
    Under a window manager, which gives the window the focus back when the box closes."""

    window_manager = True

    def launch(self) -> QuenvarWindow:
        """A start whose warning box takes the focus first."""
        return self.track(QuenvarWindow(self.session, [str(QUENVAR), "--interval", "100"],
                                        focus=False, stdout=subprocess.DEVNULL))

    def said(self, app: QuenvarWindow) -> list[str]:
        return [line for line in app.stderr().splitlines() if line.startswith("quenvar:")]

    def answer_box(self, app: QuenvarWindow) -> None:
        box = self.session.wait_for_window(BOX)
        wait_until(lambda: self.session.xdotool("getwindowfocus") == box, "the box's focus")
        self.session.xdotool("key", "Return")
        app.wait_for_focus()

    def test_it_is_said_once_the_defaults_stand_in_and_a_save_mends_it(self) -> None:
        path = self.settings_file
        cases = [
            # name, file, the title it gives, the damage named, the file after a save
            # A NUL, bytes that are no UTF-8 and a long line: shown escaped and cut.
            ("garbage", b"\x00\xff\x01 not ini " + b"x" * 5000 + b"\nButton=right\n", "右",
             'line 1, "\\x00\\xFF\\x01 not ini ' + "x" * 28 + '...": not a Name=value line',
             {**DEFAULTS, "Button": "right"}),
            ("out of range", b"[Quenvar]\nHold=99999\nClicks=2\nNewerOption=1\n", "ダブル",
             'line 2, "Hold=99999": Hold takes milliseconds from 0 to 10000',
             {**DEFAULTS, "Clicks": "2", "NewerOption": "1"}),
        ]
        for case, data, title, damage, saved in cases:
            with self.subTest(case), rest_pointer(self.session) as probe:
                path.unlink(missing_ok=True)
                path.parent.mkdir(exist_ok=True)
                path.write_bytes(data)
                try:
                    self.check_damaged_file(probe, data, title, damage, saved)
                finally:
                    self.end_launches()

    def check_damaged_file(self, probe, data: bytes, title: str, damage: str,
                           saved: dict[str, str]) -> None:
        path = self.settings_file
        app = self.launch()
        self.answer_box(app)
        self.assertEqual(self.said(app), [
            f"quenvar: The settings file {path} could not be read in full ({damage}), "
            "so the defaults are used for what it could not give; it is left as it is "
            "until the settings are saved again."])
        self.assertEqual(app.title(), f"{TITLE} [{title}]")
        self.assert_clicks_with(probe, app, XI_BUTTONS[saved["Button"]])
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())
        self.assertEqual(path.read_bytes(), data, "the damaged file was changed")

        # OK in the dialog saves the settings in use, and the next start reads it all.
        app = self.launch()
        self.answer_box(app)
        app.open_settings()
        self.close_dialog(app, "Return")
        self.assertEqual(settings_values(path.read_text(errors="replace")), saved)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())
        app = self.start("--interval", "100")
        self.assertEqual(self.said(app), [])
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())

    def test_unknown_keys_alone_are_no_damage_and_a_save_keeps_them(self) -> None:
        data = b"[Quenvar]\nButton=middle\nFutureKey=1\n[Future]\nX=y\n"
        self.write_settings(data)
        app = self.start("--interval", "100")
        self.assertEqual(app.title(), f"{TITLE} [中]")
        self.assertEqual(self.said(app), [])
        self.assertEqual(self.session.visible_windows(BOX), [])
        self.assertEqual(self.settings_file.read_bytes(), data)
        app.open_settings()
        self.close_dialog(app, "Down", "Return")  # middle is the last: it stays
        text = self.settings_file.read_text()
        self.assertEqual(settings_values(text), {**DEFAULTS, "Button": "middle", "FutureKey": "1"})
        self.assertTrue(text.endswith("[Future]\nX=y\n"), text)
