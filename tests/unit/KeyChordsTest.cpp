#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/KeyChords.h"
#include "platform/RunControl.h"
#include "platform/Settings.h"

namespace {

TEST(KeyChord, ReadsWhatUsersWriteAndRefusesWhatCannotBeTaken) {
  struct Case {
    const char* text;
    std::optional<const char*> read;  // as KeyText writes it back
  };
  for (const Case& c : std::vector<Case>{
           {"Ctrl+Shift+F10", "Ctrl+Shift+F10"},
           {"shift+ctrl+f10", "Ctrl+Shift+F10"},
           {"Shift+Escape", "Shift+Esc"},
           {"Control+Alt+k", "Ctrl+Alt+K"},
           {"F6", "F6"},
           {"Pause", "Pause"},
           {"Alt+Shift+PageDown", "Alt+Shift+PageDown"},
           {"Ctrl+Prior", "Ctrl+PageUp"},
           {"Ctrl+7", "Ctrl+7"},
           // A letter or digit alone, or with Shift alone, is typing.
           {"K", std::nullopt},
           {"Shift+K", std::nullopt},
           {"5", std::nullopt},
           {"F13", std::nullopt},
           {"Ctrl+", std::nullopt},
           {"Ctrl++", std::nullopt},
           {"Super+F10", std::nullopt},
           {"Ctrl+Shift", std::nullopt},
           {"", std::nullopt},
           {"Ctrl+Shift+F10 ", std::nullopt},
       }) {
    const std::optional<KeyChord> chord = ParseKeyChord(c.text);
    ASSERT_EQ(chord.has_value(), c.read.has_value()) << c.text;
    if (chord) {
      EXPECT_EQ(KeyText(*chord), *c.read) << c.text;
    }
  }
}

TEST(KeyChord, NamesTheKeyForXAndWindows) {
  struct Case {
    const char* text;
    const char* keysym;
    std::uint16_t virtualKey;
  };
  for (const Case& c : std::vector<Case>{{"Ctrl+Shift+F10", "F10", 0x79},
                                         {"Shift+Esc", "Escape", 0x1B},
                                         {"Ctrl+Alt+K", "k", 'K'},
                                         {"Ctrl+PageDown", "Next", 0x22},
                                         {"F1", "F1", 0x70},
                                         {"Alt+0", "0", '0'}}) {
    const KeyChord chord = ParseKeyChord(c.text).value();
    EXPECT_EQ(KeysymName(chord), c.keysym) << c.text;
    EXPECT_EQ(VirtualKeyCode(chord), c.virtualKey) << c.text;
  }
}

TEST(KeyChoice, APairOrOneToggleEachSaidWhenTaken) {
  const std::vector<GlobalKey> pair = GlobalKeysFor(KeyChoice{});
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(KeyText(pair[0].Chord), "Ctrl+Shift+F10");
  EXPECT_EQ(KeyText(pair[1].Chord), "Shift+Esc");

  KeyChoice toggle;
  toggle.Toggle = ParseKeyChord("Ctrl+Alt+K");
  const std::vector<GlobalKey> one = GlobalKeysFor(toggle);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Command, RunCommand::Toggle);
  EXPECT_EQ(KeyTakenMessage(one[0]),
            "Ctrl+Alt+K is taken by another program, so it cannot start or stop a run from "
            "outside Quenvar's window; F10, F11 and Esc still do in the window.");
}

TEST(KeySettings, RoundTripThroughTheFileAndBadKeysKeepTheirDefaults) {
  Settings chosen;
  chosen.GlobalKeys = true;
  chosen.Keys.Start = ParseKeyChord("F6").value();
  chosen.Keys.Toggle = ParseKeyChord("Ctrl+Alt+K");
  std::vector<std::string> problems;
  EXPECT_EQ(SettingsText(SettingsText("").Render(chosen)).Read(problems), chosen);
  EXPECT_EQ(problems, std::vector<std::string>{});

  const Settings read =
      SettingsText("[Quenvar]\nStartKey=Shift+K\nStopKey=Pause\nToggleKey=\n").Read(problems);
  EXPECT_EQ(read.Keys.Start, KeyChoice{}.Start);
  EXPECT_EQ(KeyText(read.Keys.Stop), "Pause");
  EXPECT_FALSE(read.Keys.Toggle);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("line 2"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("StartKey takes a key such as Ctrl+Shift+F10"), std::string::npos)
      << problems[0];
}

}  // namespace
