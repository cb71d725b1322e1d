#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/choice/GlobalKeysChoice.h"

namespace {

// One desktop: whether the portal may be asked, and what is done without it.
struct Desktop {
  std::string desktops;  // XDG_CURRENT_DESKTOP
  std::string kwinVersion;
  bool x11Session;
  bool portalUsable;
  bool grab;              // without the portal
  std::string adviceHas;  // without the portal and grab; empty where it grabs
};

void PrintTo(const Desktop& d, std::ostream* os) {
  *os << (d.desktops.empty() ? "(unset)" : d.desktops) << " " << d.kwinVersion
      << (d.x11Session ? " X11" : " Wayland");
}

class GlobalKeysWay : public testing::TestWithParam<Desktop> {};

TEST_P(GlobalKeysWay, FitsTheDesktop) {
  const Desktop& d = GetParam();
  EXPECT_EQ(PortalKeysUsable(d.desktops, d.kwinVersion), d.portalUsable);
  const GlobalKeysFallback fallback =
      WithoutPortal(d.x11Session, d.desktops, GlobalKeysFor(KeyChoice{}));
  EXPECT_EQ(fallback.grab, d.grab);
  if (d.grab) {
    EXPECT_EQ(fallback.advice, "");
  } else {
    EXPECT_NE(fallback.advice.find(d.adviceHas), std::string::npos) << fallback.advice;
    EXPECT_EQ(fallback.advice.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(fallback.advice.back(), '.');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, GlobalKeysWay,
    testing::Values(
        // GNOME 48 offers the portal's shortcuts; 43 does not, and its user binds the commands.
        Desktop{"GNOME", "", false, true, false,
                "Custom Shortcuts, bind `quenvar --start` to Ctrl+Shift+F10 and `quenvar --stop` "
                "to Shift+Esc"},
        Desktop{"ubuntu:GNOME", "", false, true, false, "Custom Shortcuts"},
        Desktop{"GNOME", "", true, true, true, ""},
        // Plasma from 6.4 asks once; before, the portal opens System Settings at every bind.
        Desktop{"KDE", "6.4.0", false, true, false, "System Settings"},
        Desktop{"KDE", "6.10.1", false, true, false, "System Settings"},
        Desktop{"KDE", "7.0", false, true, false, "System Settings"},
        Desktop{"KDE", "6.3.6", false, false, false,
                "Add New → Application → Quenvar and give its Start and Stop actions keys, such "
                "as Ctrl+Shift+F10 and Shift+Esc"},
        Desktop{"kde", "5.27.5", false, false, false, "System Settings"},
        Desktop{"KDE", "", false, false, false, "System Settings"},
        Desktop{"KDE", "6", false, false, false, "System Settings"},
        Desktop{"KDE", "6.3.6", true, false, true, ""},
        // sway: a line for its configuration.
        Desktop{"sway", "", false, true, false,
                "`bindsym --no-repeat Ctrl+Shift+F10 exec quenvar --start` and `bindsym "
                "--no-repeat Shift+Escape exec quenvar --stop`"},
        Desktop{":sway", "", false, true, false, "bindsym --no-repeat"},  // SWAYSOCK alone
        // Any other desktop.
        Desktop{"river", "", false, true, false, "in its keyboard settings"},
        Desktop{"", "", false, true, false, "in its keyboard settings"},
        Desktop{"", "", true, true, true, ""},
        // A name within another is not that desktop.
        Desktop{"KDEX:swayfx", "", false, true, false, "in its keyboard settings"}));

// The keys of the user's choosing are the ones the user is told to bind.
TEST(GlobalKeysWay, AdvisesTheChosenKeys) {
  KeyChoice toggle;
  toggle.Toggle = KeyChord{.Control = true, .Alt = true, .Key = "K"};
  EXPECT_EQ(WithoutPortal(false, "sway", GlobalKeysFor(toggle)).advice,
            "sway gives programs no keys of their own: add `bindsym --no-repeat Ctrl+Mod1+k exec "
            "quenvar --toggle` to its configuration.");
  KeyChoice pair;
  pair.Start = KeyChord{.Key = "F6"};
  pair.Stop = KeyChord{.Key = "Pause"};
  EXPECT_NE(WithoutPortal(false, "GNOME", GlobalKeysFor(pair))
                .advice.find("bind `quenvar --start` to F6 and `quenvar --stop` to Pause"),
            std::string::npos);
}

TEST(KWinVersion, IsReadFromItsSupportInformation) {
  EXPECT_EQ(KWinVersionIn("KWin Support Information:\n\nVersion\n=======\nKWin version: 6.3.6\n"
                          "Qt Version: 6.8.2\n"),
            "6.3.6");
  EXPECT_EQ(KWinVersionIn("KWin version: 6.4.0"), "6.4.0");
  EXPECT_EQ(KWinVersionIn(""), "");
  EXPECT_EQ(KWinVersionIn("Version\n=======\nQt Version: 6.8.2\n"), "");
}

TEST(KeysInForce, NamesEachKeyAsTheDesktopGaveIt) {
  EXPECT_EQ(KeysInForce(GlobalKeysFor(KeyChoice{}), {{"stop", "Shift+Esc"}, {"start", "Ctrl+Alt+S"}}),
            "Keys from any window: Start clicking: Ctrl+Alt+S; Stop clicking: Shift+Esc.");
  EXPECT_EQ(KeysInForce(GlobalKeysFor(KeyChoice{}), {{"stop", "Shift+Esc"}}),
            "Keys from any window: Stop clicking: Shift+Esc.");
  EXPECT_EQ(KeysInForce(GlobalKeysFor(KeyChoice{}), {{"start", ""}, {"unknown", "F1"}}),
            "Keys from any window: Start clicking: no key yet (give it one in the desktop's "
            "settings).");
}

}  // namespace
