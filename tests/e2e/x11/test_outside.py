"""The Linux program told what to do from outside its window: `quenvar --start`, `--stop` and
`--toggle` run as other processes, and calls on the session bus, good and bad. Each test has its
own X server and its own session bus.

Run by ctest, or by hand from the repository with Debian's Python:
    /usr/bin/python3 -B -m unittest -v tests/e2e/x11/test_outside.py
$QUENVAR and $CLICK_PROBE name the binaries; by default those of build/linux are used.
"""

from __future__ import annotations

import subprocess
import time
import unittest

from test_quenvar import QUENVAR, ClickTestCase, rest_pointer

from quenvar_driver import QuenvarWindow  # noqa: E402
from session import wait_until  # noqa: E402
from sessionbus import APPLICATION, STATE, Bus, BusError, PropertySignals, Variant, start_bus  # noqa: E402

INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs"
UNKNOWN_METHOD = "org.freedesktop.DBus.Error.UnknownMethod"


class OutsideTestCase(ClickTestCase):
    """An X server and a session bus of the test's own; `bus` is the tests' connection to it."""

    def setUp(self) -> None:
        super().setUp()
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

    def test_with_no_copy_to_tell_it_says_why_and_exits_with_1(self) -> None:
        without_bus = {**self.session.env, "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
        cases = [
            ("no copy runs", None, "quenvar: Quenvar is not running.\n"),
            ("no session bus", without_bus, "quenvar: The session bus cannot be reached: "),
        ]
        for case, env, said in cases:
            with self.subTest(case):
                result = self.command("--stop", env=env)
                self.assertEqual(result.returncode, 1)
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
            ("a method it does not have", APPLICATION, "Open", "(asa{sv})", ([], {}),
             UNKNOWN_METHOD),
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
