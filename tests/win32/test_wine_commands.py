"""Quenvar.exe told from outside its window under wine: `--start`, `--stop` and `--toggle` from a
second process, the command line's answers, and the keys of `--global-keys` pressed while another
program (wine's notepad) has the focus, on the private X server and wine prefix of
test_wine_e2e.

Run by ctest, or by hand from this folder with Debian's Python:
    /usr/bin/python3 -B -m unittest -v test_wine_commands
$WIN32_HOLD_HOT_KEY names the exe that holds Shift+Esc and $WIN32_SILENT_COPY the one that stands
in for a hung copy (by default those of build/win32); the others are test_wine_e2e's.
"""

from __future__ import annotations

import os
import subprocess
import time
import unittest
from pathlib import Path

from test_wine_e2e import (BUILD, LAUNCHER, PROBE_AREA, QUENVAR_EXE, ClickProbe, WineDesktop,
                           WineTestCase, start_program, window_report, windows_path)

# From tests/tools, which test_wine_e2e puts on the path.
from identity import project_version
from session import wait_until

HOLD_HOT_KEY = Path(os.environ.get("WIN32_HOLD_HOT_KEY",
                                   BUILD / "tests" / "win32" / "win32-hold-hot-key.exe"))
SILENT_COPY = Path(os.environ.get("WIN32_SILENT_COPY",
                                  BUILD / "tests" / "win32" / "win32-silent-copy.exe"))
# The error and warning boxes' caption: the program file's name.
BOX_TITLE = "Quenvar"
# The usage's first line.
USAGE = "Usage: Quenvar.exe [--global-keys] [click options]\n"
NOT_RUNNING = "Quenvar.exe: Quenvar is not running.\n"
START_REFUSED = ("Quenvar.exe: Quenvar starts no run while one of its boxes is open: close it "
                 "first.\n")
STOP_KEY_TAKEN = ("Shift+Esc is taken by another program, so it cannot stop a run from outside "
                  "Quenvar's window; F11 and Esc still do in the window.")


def run_quenvar(desktop: WineDesktop, *args: str) -> tuple[int, str, str]:
    """Runs Quenvar.exe with args to its end: exit code, stdout, stderr."""
    process = desktop.wine(str(QUENVAR_EXE), *args, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    stdout, stderr = process.communicate(timeout=120)
    return process.returncode, stdout, stderr


def focus_another_window(desktop: WineDesktop) -> str:
    """Opens another program's window, wine's notepad, and gives it the keyboard focus.
    wine 8 hands a hot key to its program only while one of wine's windows has the focus: its X11
    driver grabs no keys, so a plain X window's keys never reach wine."""
    desktop.wine("notepad", stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    window = desktop.wait_for_window("Notepad$", timeout=60)
    desktop.xdotool("windowactivate", window)
    wait_until(lambda: desktop.run(["xdotool", "getwindowfocus"], check=False)
               .stdout.strip() == window, "notepad to take the keyboard focus")
    return window


class CommandsUnderWine(WineTestCase):
    programs = (HOLD_HOT_KEY, LAUNCHER, SILENT_COPY)

    def quenvar(self, *args: str) -> tuple[int, str, str]:
        return run_quenvar(self.desktop, *args)

    def tell(self, option: str) -> None:
        self.assertEqual(self.quenvar(option), (0, "", ""), f"{option} found no copy to act")

    def assert_clicks_stay_stopped(self, probe: ClickProbe, after: str) -> None:
        time.sleep(0.5)  # any click already on its way lands meanwhile
        stopped = probe.counts()
        time.sleep(0.6)  # six intervals
        self.assertEqual(probe.counts(), stopped, f"clicks went on after {after}")

    def start_with_probe(self, *args: str, focus: bool = True):
        probe = ClickProbe(self.desktop, PROBE_AREA)
        program = start_program(self.desktop, args=args, focus=focus)
        self.desktop.xdotool("mousemove", *map(str, probe.centre()))
        return program, probe

    def test_start_stop_and_toggle_from_a_second_process_reach_every_running_copy(self):
        first, probe = self.start_with_probe()
        first.enter_interval("100")
        second = start_program(self.desktop)
        second.enter_interval("100")
        self.tell("--start")
        probe.wait_for_downs(4)
        # Both copies run: only a stop that reaches both ends the clicks.
        self.tell("--stop")
        self.assert_clicks_stay_stopped(probe, "--stop")
        self.tell("--toggle")
        probe.wait_for_downs(probe.counts()[0] + 4)
        self.tell("--toggle")
        self.assert_clicks_stay_stopped(probe, "the second --toggle")
        self.assertTrue(first.running() and second.running())
        second.press("F12")
        self.assertEqual(second.wait_for_exit(), 0)
        # A copy that has ended is no longer told; the one left still is.
        self.tell("--toggle")
        probe.wait_for_downs(probe.counts()[0] + 2)

    def test_with_no_copy_running_each_command_says_so_and_exits_with_1(self):
        for option in ("--start", "--stop", "--toggle"):
            with self.subTest(option):
                self.assertEqual(self.quenvar(option), (1, "", NOT_RUNNING))

    def test_help_version_and_misuse_answer_on_the_command_line_and_open_no_window(self):
        cases = [
            (("--help",), 0, USAGE, ""),
            (("--version",), 0, f"Quenvar {project_version()}\n", ""),
            (("--bogus",), 2, "", "Quenvar.exe: unknown option --bogus\n\n" + USAGE),
            (("--stop", "--global-keys"), 2, "",
             "Quenvar.exe: --global-keys cannot be given with --start, --stop or --toggle\n\n"
             + USAGE),
        ]
        for args, code, stdout_start, stderr_start in cases:
            with self.subTest(args):
                returncode, stdout, stderr = self.quenvar(*args)
                self.assertEqual(returncode, code)
                self.assertTrue(stdout.startswith(stdout_start), stdout)
                self.assertTrue(stderr.startswith(stderr_start), stderr)
                if stderr_start:
                    self.assertEqual(stdout, "")
        windows = self.desktop.run(["xdotool", "search", "--name", "Quenvar"], check=False)
        self.assertEqual(windows.stdout, "", "a window opened")

    def test_with_no_console_the_answers_are_shown_in_a_box(self):
        cases = [
            (("--help",), 0, USAGE),
            (("--version",), 0, f"Quenvar {project_version()}"),
            (("--bogus",), 2, "Quenvar.exe: unknown option --bogus\n\n" + USAGE),
        ]
        for args, code, text_start in cases:
            with self.subTest(args):
                # As Explorer or a shortcut starts it: no console, no standard handles.
                launch = self.desktop.wine(str(LAUNCHER), "--no-console", "1",
                                           windows_path(QUENVAR_EXE), *args,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                box = []
                wait_until(lambda: box.extend(self.desktop.run(
                    ["xdotool", "search", "--name", f"^{BOX_TITLE}$"], check=False)
                                              .stdout.split()) or box, "the box", timeout=60)
                texts = [text for kind, _, text in window_report(self.desktop, BOX_TITLE)
                         if kind == "Static" and text]
                self.assertEqual(len(texts), 1, texts)
                self.assertTrue(texts[0].startswith(text_start), texts[0])
                self.desktop.xdotool("windowactivate", box[0])
                self.desktop.xdotool("key", "Return")
                self.assertEqual(launch.wait(timeout=60), code)

    def test_global_keys_start_and_stop_a_run_while_another_program_has_the_focus(self):
        program, probe = self.start_with_probe("--global-keys")
        program.enter_interval("100")
        program.press("Return")
        probe.wait_for_downs(2)
        other = focus_another_window(self.desktop)
        self.desktop.xdotool("key", "shift+Escape")
        self.assert_clicks_stay_stopped(probe, "Shift+Esc")
        self.desktop.xdotool("key", "ctrl+shift+F10")
        probe.wait_for_downs(probe.counts()[0] + 3)
        self.desktop.xdotool("key", "shift+Escape")
        self.assert_clicks_stay_stopped(probe, "the second Shift+Esc")
        # The keys went to the program without taking the focus from the other window.
        self.assertEqual(self.desktop.xdotool("getwindowfocus"), other)

    def test_without_global_keys_the_keys_stay_with_the_focused_window(self):
        program, probe = self.start_with_probe()
        program.enter_interval("100")
        program.press("Return")
        probe.wait_for_downs(2)
        focus_another_window(self.desktop)
        self.desktop.xdotool("key", "shift+Escape")
        downs = probe.counts()[0]
        probe.wait_for_downs(downs + 5)

    def test_a_key_another_program_holds_is_told_and_the_window_keys_and_the_other_key_work(self):
        holder = self.desktop.wine(str(HOLD_HOT_KEY), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertEqual(holder.stdout.readline(), "held\n")
        program, probe = self.start_with_probe("--global-keys", focus=False)
        box = []
        wait_until(lambda: box.extend(self.desktop.run(
            ["xdotool", "search", "--name", f"^{BOX_TITLE}$"], check=False).stdout.split())
                   or box, "the warning box", timeout=60)
        self.assertIn(("Static", STOP_KEY_TAKEN),
                      [(kind, text) for kind, _, text in window_report(self.desktop, BOX_TITLE)])
        self.desktop.xdotool("windowactivate", box[0])
        self.desktop.xdotool("key", "Return")
        program.wait_for_focus()
        program.enter_interval("100")
        # Ctrl+Shift+F10 was free and is the program's, even from another window.
        focus_another_window(self.desktop)
        self.desktop.xdotool("key", "ctrl+shift+F10")
        probe.wait_for_downs(3)
        self.desktop.xdotool("windowactivate", program.window)
        program.wait_for_focus()
        program.press("F11")
        self.assert_clicks_stay_stopped(probe, "F11")
        self.assertTrue(program.running())

    def test_while_a_warning_box_is_open_a_start_is_refused_with_3_and_a_stop_acts(self):
        holder = self.desktop.wine(str(HOLD_HOT_KEY), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertEqual(holder.stdout.readline(), "held\n")
        program, probe = self.start_with_probe("--global-keys", "--interval", "100", focus=False)
        box = self.desktop.wait_for_window(f"^{BOX_TITLE}$", timeout=60)
        cases = [("--start", (3, "", START_REFUSED)), ("--toggle", (3, "", START_REFUSED)),
                 ("--stop", (0, "", ""))]
        for option, answer in cases:
            with self.subTest(option):
                self.assertEqual(self.quenvar(option), answer)
        self.assertEqual(probe.counts(), (0, 0), "a refused start clicked")
        # Nor can the start key, which the program holds by now, pressed on the box.
        self.desktop.xdotool("windowactivate", "--sync", box)
        self.desktop.xdotool("key", "ctrl+shift+F10")
        time.sleep(0.5)
        self.assertEqual(probe.counts(), (0, 0), "the start key started a run under the box")
        self.desktop.xdotool("windowactivate", box)
        self.desktop.xdotool("key", "Return")
        program.wait_for_focus()
        self.tell("--start")
        probe.wait_for_downs(3)
        self.tell("--stop")
        self.assert_clicks_stay_stopped(probe, "--stop")

    def test_a_copy_that_does_not_answer_is_said_with_3_and_the_others_still_act(self):
        silent = self.desktop.wine(str(SILENT_COPY), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertEqual(silent.stdout.readline(), "ready\n")
        program, probe = self.start_with_probe("--interval", "100")
        self.assertEqual(self.quenvar("--start"),
                         (3, "", "Quenvar.exe: A running Quenvar did not answer within 5 "
                                 "seconds.\n"))
        probe.wait_for_downs(3)
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
