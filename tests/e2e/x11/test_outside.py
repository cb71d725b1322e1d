"""The Linux program told what to do from outside its window: `quenvar --start`, `--stop` and
`--toggle` run as other processes, and calls on the session bus, good and bad. Each test has its
own X server and its own session bus.

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest -v tests/e2e/x11/test_outside.py
$QUENVAR and $CLICK_PROBE name the binaries; by default those of build/linux are used.
"""

from __future__ import annotations

import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from test_quenvar import QUENVAR, ClickTestCase, rest_pointer

from quenvar_driver import QuenvarWindow, tabs_between  # noqa: E402
from session import wait_until  # noqa: E402
from sessionbus import (APPLICATION, NAME, PATH, STATE, Bus, BusError,  # noqa: E402
                        PropertySignals, Variant, start_bus)

INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs"
UNKNOWN_METHOD = "org.freedesktop.DBus.Error.UnknownMethod"
UNKNOWN_PROPERTY = "org.freedesktop.DBus.Error.UnknownProperty"
READ_ONLY = "org.freedesktop.DBus.Error.PropertyReadOnly"
SETTINGS_TITLE = "クリックの設定"


class OutsideTestCase(ClickTestCase):
    """An X server and a session bus of the test's own; `bus` is the tests' connection to it."""

    def setUp(self) -> None:
        super().setUp()
        # Settings of the test's own: none to start with, and any the program writes are seen.
        self.config = Path(tempfile.mkdtemp(prefix="quenvar-config-"))
        self.addCleanup(shutil.rmtree, self.config)
        self.session.env["XDG_CONFIG_HOME"] = str(self.config)
        self.address = start_bus(self.session)
        self.bus = Bus(self.address)
        self.addCleanup(self.bus.close)

    def start_copy(self, interval_ms: int) -> tuple[QuenvarWindow, str]:
        """Starts a copy, types its interval and returns it with its name on the bus."""
        earlier = set(self.bus.copies())
        app = self.start()
        app.enter_interval(str(interval_ms))
        found: list[str] = []
        wait_until(lambda: found.extend(set(self.bus.copies()) - earlier) or found,
                   "the copy to be on the session bus")
        return app, found[0]

    def command(self, *args: str, env: dict[str, str] | None = None) -> subprocess.CompletedProcess:
        """Runs `quenvar args` as a second process, as a user's terminal or a key binding would,
        with no display: it must need none."""
        env = env or {name: value for name, value in self.session.env.items()
                      if name != "DISPLAY"}
        return subprocess.run([str(QUENVAR), *args], env=env, capture_output=True, text=True,
                              timeout=30, stdin=subprocess.DEVNULL)

    def assert_acted(self, *args: str) -> None:
        result = self.command(*args)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))


class CommandLineTest(OutsideTestCase):

    def test_stop_toggle_and_start_from_another_process(self) -> None:
        probe = rest_pointer(self.session)
        app, copy = self.start_copy(100)
        app.press("F10")
        self.wait_for_presses(probe, 3)

        self.assert_acted("--stop")
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assertEqual(self.bus.state(copy)["Active"], False)

        # Toggle starts a stopped run, reading the interval field as the Start button does: the
        # new interval, typed while the run was stopped.
        app.press("ctrl+a")
        app.type("250")
        probe.clear()
        self.assert_acted("--toggle")
        self.wait_for_presses(probe, 5)
        self.assert_spacing(probe, 250)
        self.assert_acted("--toggle")
        self.assert_no_more_presses(probe, quiet=0.5)
        # The count restarted with the run and shows every click of it.
        self.assertEqual(int(app.count_text("edtClick")), len(probe.times("press")))

        self.assert_acted("--start")
        self.wait_for_presses(probe, len(probe.times("press")) + 3)
        self.assertTrue(app.running())

    def test_a_command_reaches_every_running_copy(self) -> None:
        probe = rest_pointer(self.session)
        first, one = self.start_copy(100)
        second, other = self.start_copy(150)
        self.assert_acted("--start")
        for copy in (one, other):
            wait_until(lambda: self.bus.state(copy)["Count"] >= 3, f"{copy} to click 3 times")
        self.assert_acted("--stop")
        # The two copies' clicks overlap: each press gets a release, and none comes after.
        presses = len(probe.times("press"))
        self.assertTrue(probe.wait_for_count("release", presses))
        time.sleep(0.5)
        self.assertEqual(len(probe.times("press")), presses, "clicks after --stop")
        for copy in (one, other):
            self.assertEqual(self.bus.state(copy)["Active"], False, copy)
        self.assertTrue(first.running() and second.running())

    def test_while_a_box_is_open_stop_acts_and_start_waits_for_it(self) -> None:
        probe = rest_pointer(self.session)
        app, copy = self.start_copy(100)
        app.press("F10")
        self.wait_for_presses(probe, 3)
        self.open_settings(app)
        # The run goes on clicking under the box.
        self.wait_for_presses(probe, len(probe.times("press")) + 3)
        self.assert_acted("--toggle")  # a toggle that stops
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assertEqual(self.bus.state(copy)["Active"], False)
        self.assert_acted("--stop")

        refusal = "Quenvar starts no run while one of its boxes is open: close it first."
        for command in ("--start", "--toggle"):
            with self.subTest(command):
                result = self.command(command)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (3, "", f"quenvar: {refusal}\n"))
        with self.assertRaises(BusError) as refused:
            self.bus.action(copy, "start")
        self.assertEqual((refused.exception.name, refused.exception.message),
                         ("org.freedesktop.DBus.Error.Failed", refusal))
        self.assert_no_more_presses(probe, quiet=0.3)
        self.assertEqual(self.bus.state(copy)["Active"], False)

        # The box answered, a start is heard again.
        app.press("Escape")
        wait_until(lambda: not self.session.run(["xdotool", "search", "--onlyvisible", "--name",
                                                 SETTINGS_TITLE], check=False).stdout,
                   "the settings dialog to close")
        clicks = len(probe.times("press"))
        self.assert_acted("--start")
        self.wait_for_presses(probe, clicks + 3)

    def open_settings(self, app: QuenvarWindow) -> None:
        """Opens the settings dialog from the window's context menu, by keyboard (the pointer
        stays on the probe), and waits until it has the keyboard focus."""
        app.press(*tabs_between("edtClick", "btnStart"), "Menu")
        app.press("o")
        wait_until(lambda: self.session.run(["xdotool", "getwindowfocus", "getwindowname"],
                                            check=False).stdout.strip() == SETTINGS_TITLE,
                   "the settings dialog to take the focus")

    def test_a_copy_that_does_not_answer_is_said_within_seconds(self) -> None:
        probe = rest_pointer(self.session)
        stopped, _ = self.start_copy(100)
        # Stopped as a debugger or a hung toolkit would hold it: the bus takes the call, and
        # nothing answers.
        stopped.process.send_signal(signal.SIGSTOP)
        self.addCleanup(stopped.process.send_signal, signal.SIGCONT)
        said = "quenvar: A running Quenvar did not answer within 3 seconds.\n"
        asked = time.monotonic()
        result = self.command("--stop")
        took = time.monotonic() - asked
        self.assertEqual((result.returncode, result.stdout, result.stderr), (3, "", said))
        # Generous: the bus itself would wait 25 s.
        self.assertLess(took, 15, f"--stop took {took:.1f} s")

        # A copy that answers is told all the same, and the silent one still said.
        answering, copy = self.start_copy(100)
        answering.press("F10")
        self.wait_for_presses(probe, 3)
        result = self.command("--stop")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (3, "", said))
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assertEqual(self.bus.state(copy)["Active"], False)

        # Let go, it answers again.
        stopped.process.send_signal(signal.SIGCONT)
        self.assert_acted("--stop")

    def test_with_no_copy_to_tell_it_says_why_with_a_code_of_its_own(self) -> None:
        without_bus = {**self.session.env, "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
        cases = [
            ("no copy runs", None, 1, "quenvar: Quenvar is not running.\n"),
            ("no session bus", without_bus, 4, "quenvar: The session bus cannot be reached: "),
        ]
        for case, env, code, said in cases:
            with self.subTest(case):
                result = self.command("--stop", env=env)
                self.assertEqual(result.returncode, code)
                self.assertTrue(result.stderr.startswith(said), result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertEqual(result.stdout, "")
        # None of them opened a window.
        self.assertEqual(self.session.run(["xdotool", "search", "--name", "Quenvar"],
                                          check=False).stdout, "")

    def test_the_menus_start_opens_a_copy_that_starts_when_none_runs(self) -> None:
        """The desktop entry's Start action: with no copy running it opens one and starts its
        run; with one running it only tells that one, as `--start` does."""
        probe = rest_pointer(self.session)
        opened = QuenvarWindow(self.session, [str(QUENVAR), "--start", "--open"],
                               stdout=subprocess.DEVNULL)
        self.wait_for_presses(probe, 1)
        wait_until(lambda: self.bus.copies(), "the opened copy to be on the session bus")
        [copy] = self.bus.copies()
        self.assertEqual(self.bus.state(copy)["Active"], True)

        self.assert_acted("--stop")
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assert_acted("--start", "--open")
        wait_until(lambda: self.bus.state(copy)["Active"], "the running copy to start again")
        self.assertEqual(len(self.bus.copies()), 1, "a second copy was opened")
        self.assertTrue(opened.running())

    def test_without_a_session_bus_the_window_works_as_before(self) -> None:
        probe = rest_pointer(self.session)
        self.session.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent"
        app = self.start()
        app.enter_interval("100")
        app.press("F10")
        self.wait_for_presses(probe, 3)
        app.press("F12")
        self.assertEqual(app.wait_for_exit(), 0, app.stderr())
        self.assert_no_more_presses(probe, quiet=0.3)


class BusInterfaceTest(OutsideTestCase):

    def test_bad_calls_are_refused_and_the_run_goes_on(self) -> None:
        probe = rest_pointer(self.session)
        app, copy = self.start_copy(100)
        app.press("F10")
        self.wait_for_presses(probe, 2)
        cases = [
            ("unknown action", APPLICATION, "ActivateAction", "(sava{sv})", ("fire", [], {}),
             INVALID_ARGS),
            ("action in another case", APPLICATION, "ActivateAction", "(sava{sv})",
             ("Stop", [], {}), INVALID_ARGS),
            ("a parameter to an action that takes none", APPLICATION, "ActivateAction",
             "(sava{sv})", ("stop", [Variant("i", 1)], {}), INVALID_ARGS),
            ("action name of the wrong type", APPLICATION, "ActivateAction", "(iava{sv})",
             (3, [], {}), UNKNOWN_METHOD),
            ("an extra argument", APPLICATION, "ActivateAction", "(sava{sv}s)",
             ("stop", [], {}, "now"), UNKNOWN_METHOD),
            ("too few arguments", APPLICATION, "ActivateAction", "(s)", ("stop",),
             UNKNOWN_METHOD),
            ("Activate with the wrong type", APPLICATION, "Activate", "(s)", ("stop",),
             UNKNOWN_METHOD),
            ("opening files, which it does not", APPLICATION, "Open", "(asa{sv})",
             (["file:///tmp/a.txt"], {}), "org.freedesktop.DBus.Error.NotSupported"),
            ("a method it does not have", APPLICATION, "Close", "()", (), UNKNOWN_METHOD),
            ("setting a read-only property", "org.freedesktop.DBus.Properties", "Set",
             "(ssv)", (STATE, "Active", Variant("b", False)), None),
        ]
        for case, interface, method, signature, args, error in cases:
            with self.subTest(case):
                before = len(probe.times("press"))
                with self.assertRaises(BusError) as refused:
                    self.bus.call(copy, interface, method, signature, args)
                if error:
                    self.assertEqual(refused.exception.name, error, refused.exception.message)
                # Still clicking at its pace.
                self.wait_for_presses(probe, before + 2)
                self.assertEqual(self.bus.state(copy)["Active"], True)
        self.assert_spacing(probe, 100)
        # And it still takes a good call.
        self.bus.action(copy, "stop")
        self.assert_no_more_presses(probe, quiet=0.5)
        self.assertTrue(app.running())

    def test_the_desktops_own_tools_reach_a_running_copy(self) -> None:
        probe = rest_pointer(self.session)
        app, copy = self.start_copy(100)
        call = ["busctl", "--user", "call", NAME, PATH, APPLICATION, "ActivateAction",
                "sava{sv}"]
        tools = [
            ("gapplication", ["gapplication", "action", NAME, "start"],
             ["gapplication", "action", NAME, "stop"]),
            ("busctl", [*call, "start", "0", "0"], [*call, "stop", "0", "0"]),
        ]
        for tool, start, stop in tools:
            with self.subTest(tool):
                before = len(probe.times("press"))
                self.session.run(start)
                self.wait_for_presses(probe, before + 3)
                self.session.run(stop)
                self.assert_no_more_presses(probe, quiet=0.5)
                self.assertEqual(self.bus.state(copy)["Active"], False)
        self.assertTrue(app.running())

    def test_properties_follow_the_run_and_every_change_is_signalled(self) -> None:
        probe = rest_pointer(self.session)
        app, copy = self.start_copy(100)
        self.assertEqual(self.bus.state(copy), {"Active": False, "Count": 0})
        signals = PropertySignals(self.address, copy)
        self.addCleanup(signals.close)
        self.bus.action(copy, "start")
        self.wait_for_presses(probe, 5)
        self.bus.action(copy, "stop")
        self.assert_no_more_presses(probe, quiet=0.3)
        clicks = len(probe.times("press"))
        self.assertEqual(self.bus.state(copy), {"Active": False, "Count": clicks})

        changes = signals.wait_for(lambda seen: {"Active": False} in seen)
        self.assertEqual(changes[0], {"Active": True}, changes)
        self.assertEqual(changes[-1], {"Active": False}, changes)
        self.assertEqual(changes[1:-1], [{"Count": n} for n in range(1, clicks + 1)])
        self.assertEqual(int(app.count_text("edtClick")), clicks)


class OptionPropertiesTest(OutsideTestCase):
    """The click options as properties, written and read with the desktop's own tools: gdbus
    (which names the error of a refused write) and busctl."""

    def set_option(self, name: str, value: str) -> subprocess.CompletedProcess:
        """Sets the property to value, in GVariant text ("<uint32 2>"), with gdbus."""
        return self.session.run(
            ["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH, "--method",
             "org.freedesktop.DBus.Properties.Set", STATE, name, value], check=False)

    def get_option(self, name: str) -> str:
        """The property as busctl reads it: its type and value, "u 2" or 's "left"'."""
        return self.session.run(["busctl", "--user", "get-property", NAME, PATH, STATE,
                                 name]).stdout.strip()

    def test_writes_good_and_bad_each_read_back_and_signalled_once_taken(self) -> None:
        app, copy = self.start_copy(100)
        signals = PropertySignals(self.address, copy)
        self.addCleanup(signals.close)
        cases = [
            # property, value written, read back as, the change signalled
            ("Button", "<'right'>", 's "right"', "right"),
            ("Button", "<'middle'>", 's "middle"', "middle"),
            ("Clicks", "<uint32 3>", "u 3", 3),
            ("Hold", "<uint32 0>", "u 0", 0),
            ("Hold", "<uint32 10000>", "u 10000", 10000),
            ("StopAfterClicks", "<uint32 9999998>", "u 9999998", 9999998),
            ("StopAfterTime", "<uint32 3600000000>", "u 3600000000", 3600000000),
            ("Jitter", "<uint32 1073741823>", "u 1073741823", 1073741823),
            ("StopAfterTime", "<uint32 0>", "u 0", 0),
        ]
        taken = []
        for name, value, read, signalled in cases:
            with self.subTest(f"{name} = {value}"):
                result = self.set_option(name, value)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.get_option(name), read)
                taken.append({name: signalled})

        refused = [
            # property, value written, the error's name and text
            ("Button", "<'up'>", INVALID_ARGS, 'Button takes left, right or middle, not "up".'),
            ("Button", "<'Left'>", INVALID_ARGS,
             'Button takes left, right or middle, not "Left".'),
            ("Clicks", "<uint32 0>", INVALID_ARGS, 'Clicks takes 1, 2 or 3, not "0".'),
            ("Clicks", "<uint32 4>", INVALID_ARGS, 'Clicks takes 1, 2 or 3, not "4".'),
            ("Hold", "<uint32 10001>", INVALID_ARGS,
             'Hold takes milliseconds from 0 to 10000, not "10001".'),
            ("StopAfterClicks", "<uint32 9999999>", INVALID_ARGS,
             'StopAfterClicks takes a number of clicks from 0 (never) to 9999998, '
             'not "9999999".'),
            ("StopAfterTime", "<uint32 3600000001>", INVALID_ARGS,
             'StopAfterTime takes milliseconds from 0 (never) to 3600000000 (1000 hours), '
             'not "3600000001".'),
            ("Jitter", "<uint32 1073741824>", INVALID_ARGS,
             'Jitter takes milliseconds from 0 to 1073741823, not "1073741824".'),
            # gdbus reads a bare number as an int32.
            ("Clicks", "<2>", INVALID_ARGS,
             'Clicks takes 1, 2 or 3, as a value of type "u", not "i".'),
            ("Button", "<uint32 1>", INVALID_ARGS,
             'Button takes left, right or middle, as a value of type "s", not "u".'),
            ("Active", "<false>", READ_ONLY, "Active tells of the run and cannot be set."),
            ("Speed", "<uint32 1>", UNKNOWN_PROPERTY,
             'org.quenvar.Quenvar1 has no property "Speed".'),
        ]
        before = {name: self.get_option(name) for name, *_ in refused if name != "Speed"}
        for name, value, error, said in refused:
            with self.subTest(f"{name} = {value}"):
                result = self.set_option(name, value)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(f"{error}: {said}", result.stderr)
        # Nothing changed, and nothing was told of but the writes taken.
        self.assertEqual({name: self.get_option(name) for name in before}, before)
        self.assertEqual(signals.wait_for(lambda seen: len(seen) >= len(taken)), taken)
        time.sleep(0.3)
        self.assertEqual(signals.wait_for(lambda seen: True), taken)
        self.assertTrue(app.running())

    def test_a_write_takes_effect_at_the_next_start_and_is_not_saved(self) -> None:
        probe = rest_pointer(self.session)
        app, copy = self.start_copy(300)
        app.press("F10")
        self.wait_for_presses(probe, 2)
        for name, value in [("Button", "<'right'>"), ("Clicks", "<uint32 2>"),
                            ("StopAfterClicks", "<uint32 2>")]:
            self.assertEqual(self.set_option(name, value).returncode, 0, name)
        # The run goes on as it started: left clicks, one a tick, past the new stop.
        self.wait_for_presses(probe, len(probe.times("press")) + 3)
        self.assertEqual(probe.times("press", button=3), [])
        self.assertEqual(self.bus.state(copy)["Active"], True)

        self.bus.action(copy, "stop")
        self.assert_no_more_presses(probe, quiet=0.5)
        left = len(probe.times("press"))
        self.bus.action(copy, "start")
        # Two ticks of two right clicks each, and the run stops by itself.
        wait_until(lambda: not self.bus.state(copy)["Active"], "the run to stop after 2 ticks")
        self.assertTrue(probe.wait_for_count("release", 4, button=3))
        time.sleep(0.6)
        self.assertEqual(len(probe.times("press", button=3)), 4)
        self.assertEqual(len(probe.times("press")), left)
        self.assertEqual(self.bus.state(copy)["Count"], 2)
        self.assertFalse((self.config / "quenvar").exists(), "the write was saved")


class ActivateTest(OutsideTestCase):
    """Under a window manager, which minimises windows and hands the focus."""

    window_manager = True

    def test_activate_brings_back_the_minimised_window(self) -> None:
        app, copy = self.start_copy(100)
        self.session.xdotool("windowminimize", "--sync", app.window)
        self.bus.call(copy, APPLICATION, "Activate", "(a{sv})", ({},))
        app.wait_for_focus()


if __name__ == "__main__":
    unittest.main()
