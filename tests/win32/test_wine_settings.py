"""Quenvar.exe's click options under wine: the options the probe sees, the settings dialog opened
from the window's menus, the file it saves in the prefix's %APPDATA% and a new start that uses it,
and a damaged file, on the private X server and wine prefix of test_wine_e2e.

Run by ctest, or by hand from this folder with Debian's Python:
    /usr/bin/python3 -B -m unittest -v test_wine_settings
$WIN32_OPEN_SYSTEM_MENU names the exe that opens a window's system menu (by default that of
build/win32); the others are test_wine_e2e's.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import time
import unittest
from pathlib import Path
from typing import Callable

from test_wine_commands import (HOLD_HOT_KEY, START_REFUSED, STOP_KEY_TAKEN,
                                focus_another_window, run_quenvar)
from test_wine_e2e import (BUILD, PROBE_AREA, QUENVAR_EXE, WINE_RUN, WINEPREFIX, ClickProbe,
                           WineTestCase, start_program, window_report)

# From tests/tools, which test_wine_e2e puts on the path.
from quenvar_driver import TITLE, QuenvarWindow
from session import wait_until

OPEN_SYSTEM_MENU = Path(os.environ.get("WIN32_OPEN_SYSTEM_MENU",
                                       BUILD / "tests" / "win32" / "win32-open-system-menu.exe"))
DIALOG_TITLE = "クリックの設定"
# The boxes' caption: the program file's name.
BOX_TITLE = "Quenvar"


def settings_file() -> Path:
    """%APPDATA%\\Quenvar\\Quenvar.ini of the prefix's user, whatever wine named the user."""
    users = WINEPREFIX / "drive_c" / "users"
    roaming = [path for path in users.glob("*/AppData/Roaming")
               if path.parent.parent.name != "Public"]
    if len(roaming) != 1:
        raise AssertionError(f"not one user's AppData\\Roaming in {users}: {roaming}")
    return roaming[0] / "Quenvar" / "Quenvar.ini"


class TitledWindow(QuenvarWindow):
    """The program's window when its title carries the options' summary."""

    def __init__(self, title: str, *args, **kwargs):
        self._pattern = "^" + re.escape(title) + "$"
        super().__init__(*args, **kwargs)

    def _windows(self) -> list[str]:
        found = self.session.run(["xdotool", "search", "--name", self._pattern], check=False)
        return found.stdout.split()


class SettingsUnderWine(WineTestCase):
    programs = (OPEN_SYSTEM_MENU, HOLD_HOT_KEY)

    def setUp(self):
        super().setUp()
        # Each test starts with no settings and leaves none for the other tests of the prefix.
        self.remove_settings()
        self.addCleanup(self.remove_settings)

    @staticmethod
    def remove_settings() -> None:
        folder = settings_file().parent
        if folder.exists():
            shutil.rmtree(folder)

    def title(self, program: QuenvarWindow) -> str:
        return self.desktop.xdotool("getwindowname", program.window)

    def wait_for_box(self, title: str = BOX_TITLE) -> str:
        """Waits for a window with this title; returns its id."""
        return self.desktop.wait_for_window(f"^{re.escape(title)}$", timeout=60)

    def box_text(self, title: str = BOX_TITLE) -> str:
        return "".join(text for kind, _, text in window_report(self.desktop, title)
                       if kind == "Static")

    def dismiss(self, window: str, key: str = "Return") -> None:
        self.desktop.xdotool("windowactivate", "--sync", window)
        self.desktop.xdotool("key", key)

    def open_dialog(self, program: QuenvarWindow, open_menu: Callable[[], object]) -> str:
        """Opens a menu holding the settings item, then takes the item by its access letter;
        returns the dialog's window id."""
        open_menu()
        time.sleep(0.5)  # the menu opens
        program.press("o")
        return self.wait_for_box(DIALOG_TITLE)

    def right_click_free_area(self, program: QuenvarWindow) -> None:
        left, top = program.origin
        self.desktop.xdotool("mousemove", str(left + 4), str(top + 34))
        self.desktop.xdotool("click", "3")

    def open_from_context_menu(self, program: QuenvarWindow) -> str:
        return self.open_dialog(program, lambda: self.right_click_free_area(program))

    def launch(self, title: str, *args: str, focus: bool = True) -> TitledWindow:
        """Starts the exe with args; its window is found by the title it will show."""
        return TitledWindow(title, self.desktop,
                            [str(WINE_RUN), str(WINEPREFIX), str(QUENVAR_EXE), *args],
                            focus=focus, visible_only=False, key_delay_ms=40, timeout=60,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def dialog_fields(self) -> list[tuple[str, str]]:
        """The dialog's controls in z-order as (class, text), its labels and hints included."""
        return [(kind, text) for kind, _, text in window_report(self.desktop, DIALOG_TITLE)]

    def test_right_double_clicks_and_a_count_of_3_reach_the_probe_as_asked(self):
        cases = [
            (("--button", "right", "--clicks", "2", "--count", "3"), "右 ダブル 3回",
             [("down", "right"), ("up", "right")] * 6, "3"),
            (("--button", "middle", "--count", "2"), "中 2回",
             [("down", "middle"), ("up", "middle")] * 2, "2"),
        ]
        probe = ClickProbe(self.desktop, PROBE_AREA)
        for args, summary, events, count in cases:
            with self.subTest(args):
                before, downs = len(probe.events), probe.downs
                program = self.launch(f"{TITLE} [{summary}]", "--interval", "200", *args)
                self.desktop.xdotool("mousemove", *map(str, probe.centre()))
                program.press("F10")
                probe.wait_for_downs(downs + len(events) // 2)
                time.sleep(1.0)  # five intervals: a run that went on would click again
                self.assertEqual(probe.events[before:], events)
                self.assertEqual(program.count_text("btnStart"), count)
                program.press("F12")
                self.assertEqual(program.wait_for_exit(), 0)

    def test_the_context_menu_the_menu_key_and_the_system_menu_open_the_dialog(self):
        program = start_program(self.desktop)
        menus = {
            "right button on the free area": lambda: self.right_click_free_area(program),
            "menu key on a button": lambda: program.press("Menu"),
            "system menu": lambda: self.desktop.wine(str(OPEN_SYSTEM_MENU), TITLE).wait(),
        }
        for way, open_menu in menus.items():
            with self.subTest(way):
                dialog = self.open_dialog(program, open_menu)
                # Esc is Cancel; the focus goes back to the main window.
                self.dismiss(dialog, "Escape")
                wait_until(lambda: not self.desktop.run(
                    ["xdotool", "search", "--name", DIALOG_TITLE], check=False).stdout,
                           "the dialog to close")
                program.wait_for_focus()
        self.assertFalse(settings_file().exists(), "Cancel saved the settings")
        self.assertEqual(self.title(program), TITLE)

    def test_each_field_follows_its_label_which_names_it_for_screen_readers(self):
        program = start_program(self.desktop)
        self.open_from_context_menu(program)
        self.assertEqual(self.dialog_fields(), [
            ("Static", "ボタン(&B):"), ("ComboBox", "左"),
            ("Static", "クリック(&C):"), ("ComboBox", "シングル"),
            ("Static", "押す時間(&H):"), ("Edit", "50"), ("Static", "ミリ秒"),
            ("Static", "回数で停止(&N):"), ("Edit", "0"), ("Static", "回 (0 = しない)"),
            ("Static", "時間で停止(&T):"), ("Edit", "0"), ("Static", "秒 (0 = しない)"),
            ("Static", "間隔のゆらぎ(&J):"), ("Edit", "0"),
            ("Static", "ミリ秒 (最大で間隔の半分)"),
            ("Button", "ほかのウィンドウからもキーで開始・停止する(&G)"),
            ("Button", "開始キーと停止キー(&K)"),
            ("Static", "開始キー(&R):"), ("Edit", "Ctrl+Shift+F10"),
            ("Static", "停止キー(&O):"), ("Edit", "Shift+Esc"),
            ("Button", "1 つのキーで切り替え(&W)"),
            ("Static", "切り替えキー(&E):"), ("Edit", ""),
            ("Button", "既定に戻す(&D)"), ("Button", "OK"), ("Button", "キャンセル"),
        ])

    def test_ok_saves_the_file_the_title_shows_the_options_a_new_start_uses_them(self):
        program = start_program(self.desktop)
        self.open_from_context_menu(program)
        # A combo box changes with Down; a field entered by its access letter has its text
        # selected, so typing replaces it.
        program.press("alt+b", "Down", "alt+h")
        program.type("120")
        program.press("alt+t")
        program.type("1500ms")
        program.press("Return")
        wait_until(settings_file().exists, "the settings file")
        text = settings_file().read_text(encoding="utf-8")
        for line in ("Button=right", "Hold=120", "StopAfterTime=1500", "GlobalKeys=false"):
            self.assertIn(line, text.splitlines())
        expected = f"{TITLE} [右 押下120ms 1秒500ms]"
        wait_until(lambda: self.title(program) == expected, f"the title {expected}")
        program.press("F12")
        self.assertEqual(program.wait_for_exit(), 0)

        again = self.launch(expected)
        self.open_from_context_menu(again)
        fields = self.dialog_fields()
        self.assertIn(("ComboBox", "右"), fields)
        self.assertIn(("Edit", "120"), fields)
        self.assertIn(("Edit", "1500ms"), fields)
        # 既定に戻す(&D) shows the defaults, which OK saves.
        again.press("alt+d", "Return")
        wait_until(lambda: self.title(again) == TITLE, "the title without options")
        text = settings_file().read_text(encoding="utf-8").splitlines()
        for line in ("Button=left", "Hold=50", "StopAfterTime=0"):
            self.assertIn(line, text)

    def test_a_value_out_of_range_is_said_and_the_dialog_stays_open_on_its_field(self):
        program = start_program(self.desktop)
        dialog = self.open_from_context_menu(program)
        program.press("alt+h")
        program.type("99999")
        program.press("Return")
        box = self.wait_for_box()
        self.assertEqual(self.box_text(),
                         '押す時間 takes milliseconds from 0 to 10000, not "99999".')
        self.assertFalse(settings_file().exists(), "a refused value was saved")
        self.dismiss(box)
        # Still open, the focus back in the field with its text selected: typing replaces it.
        wait_until(lambda: not self.desktop.run(
            ["xdotool", "search", "--name", f"^{BOX_TITLE}$"], check=False).stdout,
                   "the box to close")
        self.desktop.xdotool("windowactivate", "--sync", dialog)
        program.type("70")
        program.press("Return")
        wait_until(settings_file().exists, "the settings file")
        self.assertIn("Hold=70", settings_file().read_text(encoding="utf-8").splitlines())

    def wait_for_box_to_close(self) -> None:
        wait_until(lambda: not self.desktop.run(
            ["xdotool", "search", "--name", f"^{BOX_TITLE}$"], check=False).stdout,
                   "the box to close")

    def test_only_the_key_fields_of_the_way_chosen_are_enabled_and_only_with_the_check_box(self):
        program = start_program(self.desktop)
        self.open_from_context_menu(program)
        pair = [("Button", "開始キーと停止キー(&K)"), ("Button", "1 つのキーで切り替え(&W)")]
        start_stop = [("Edit", "Ctrl+Shift+F10"), ("Edit", "Shift+Esc")]
        toggle = [("Edit", "")]
        steps = [
            ((), [pair[0], *start_stop, pair[1], *toggle]),
            (("alt+g",), toggle),
            (("alt+w",), start_stop),
            (("alt+k",), toggle),
            (("alt+g",), [pair[0], *start_stop, pair[1], *toggle]),
        ]
        for keys, disabled in steps:
            with self.subTest(keys):
                if keys:
                    program.press(*keys)
                self.assertEqual(
                    [(kind, text) for kind, _, text in
                     window_report(self.desktop, DIALOG_TITLE, disabled_only=True)
                     if kind != "Static"], disabled)

    def test_a_toggle_key_chosen_in_the_dialog_is_saved_and_toggles_a_run_from_another_window(self):
        program = start_program(self.desktop, args=("--interval", "100"))
        self.open_from_context_menu(program)
        # Each access letter enables what it needs: the keys, then the toggle's field.
        program.press("alt+g", "alt+w", "alt+e")
        program.type("Ctrl+Alt+K")
        program.press("Return")
        wait_until(settings_file().exists, "the settings file")
        text = settings_file().read_text(encoding="utf-8").splitlines()
        for line in ("GlobalKeys=true", "ToggleKey=Ctrl+Alt+K"):
            self.assertIn(line, text)

        probe = ClickProbe(self.desktop, PROBE_AREA)
        self.desktop.xdotool("mousemove", *map(str, probe.centre()))
        focus_another_window(self.desktop)
        # Taken at once: no new start needed.
        self.desktop.xdotool("key", "ctrl+alt+k")
        probe.wait_for_downs(3)
        self.desktop.xdotool("key", "ctrl+alt+k")
        time.sleep(0.5)  # a click already on its way lands meanwhile
        stopped = probe.counts()
        # The start key no longer is the program's: the toggle stands in its place.
        self.desktop.xdotool("key", "ctrl+shift+F10")
        time.sleep(0.6)  # six intervals
        self.assertEqual(probe.counts(), stopped, "clicks went on after the toggle key")
        self.assertTrue(program.running())

    def test_a_key_unread_the_same_key_twice_or_one_held_elsewhere_is_said_and_nothing_saved(self):
        holder = self.desktop.wine(str(HOLD_HOT_KEY), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertEqual(holder.stdout.readline(), "held\n")
        unread = ("「Ctrl+Q+」はキーとして使えません。F1～F12、Esc、Pause、Insert、Home、End、"
                  "PageUp、PageDown に Ctrl・Alt・Shift を組み合わせるか、英字か数字に Ctrl か "
                  "Alt を付けて、Ctrl+Shift+F10 のように書いてください。")
        cases = [
            ("a key that cannot be read", ("alt+r",), "Ctrl+Q+", unread),
            ("the start key as the stop key", ("alt+r",), "Shift+Esc",
             "開始キーと停止キーには別々のキーを選んでください。"),
            # The default stop key, Shift+Esc, which the holder has.
            ("a key another program holds", (), "", STOP_KEY_TAKEN),
        ]
        program = start_program(self.desktop)
        for name, keys, typed, said in cases:
            with self.subTest(name):
                dialog = self.open_from_context_menu(program)
                program.press("alt+g", *keys)
                if typed:
                    program.type(typed)
                program.press("Return")
                box = self.wait_for_box()
                self.assertEqual(self.box_text(), said)
                self.dismiss(box)
                self.wait_for_box_to_close()
                self.assertFalse(settings_file().exists(), "refused keys were saved")
                self.dismiss(dialog, "Escape")
        # Another stop key, free, is taken.
        self.open_from_context_menu(program)
        program.press("alt+g", "alt+o")
        program.type("Shift+Pause")
        program.press("Return")
        wait_until(settings_file().exists, "the settings file")
        self.assertIn("StopKey=Shift+Pause",
                      settings_file().read_text(encoding="utf-8").splitlines())

    def test_while_a_box_of_the_dialog_is_open_a_stop_acts_and_a_start_is_refused_with_3(self):
        probe = ClickProbe(self.desktop, PROBE_AREA)
        # Clicks 1.5 s apart: a click closes an open menu, and the menu key's must stay open
        # between two.
        program = start_program(self.desktop, args=("--interval", "1500"))
        self.desktop.xdotool("mousemove", *map(str, probe.centre()))
        program.press("Return")
        probe.wait_for_downs(1)
        self.open_dialog(program, lambda: program.press("Menu"))
        program.press("alt+h")
        program.type("99999")
        program.press("Return")
        self.wait_for_box()
        # The run clicks on under the box, until a stop from outside.
        probe.wait_for_downs(probe.downs + 1)
        self.assertEqual(run_quenvar(self.desktop, "--stop"), (0, "", ""))
        time.sleep(0.5)  # a click already on its way lands meanwhile
        stopped = probe.counts()
        self.assertEqual(run_quenvar(self.desktop, "--start"), (3, "", START_REFUSED))
        time.sleep(3.5)  # two intervals and more
        self.assertEqual(probe.counts(), stopped, "clicks went on after --stop, or --start ran")

    def test_a_damaged_file_is_said_in_a_warning_box_and_the_defaults_are_used(self):
        def damaged_values(path: Path) -> None:
            path.write_text("[Quenvar]\r\nButton=right\r\nHold=99999\r\n", encoding="utf-8")

        def a_folder_in_its_place(path: Path) -> None:
            path.mkdir()

        cases = [
            (damaged_values, "could not be read in full", f"{TITLE} [右]"),
            (a_folder_in_its_place, "The default settings are used.", TITLE),
        ]
        for damage, said, title in cases:
            with self.subTest(damage.__name__):
                self.remove_settings()
                settings_file().parent.mkdir(parents=True)
                damage(settings_file())
                program = self.launch(title, focus=False)
                box = self.wait_for_box()
                self.assertIn(said, self.box_text())
                self.assertIn("Quenvar.ini", self.box_text())
                self.dismiss(box)
                program.wait_for_focus()
                self.assertEqual(self.title(program), title)
                program.press("F12")
                self.assertEqual(program.wait_for_exit(), 0)


if __name__ == "__main__":
    unittest.main()
