#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Settings.h"

namespace {

Settings Changed() {
  Settings settings;
  settings.Click = {.Button = MouseButton::Right,
                    .Clicks = 3,
                    .Hold = 0,
                    .StopAfterClicks = 9'999'998,
                    .StopAfterTime = 3'600'000'000u,
                    .Jitter = 1'073'741'823};
  settings.GlobalKeys = true;
  return settings;
}

Settings ReadClean(const std::string& text) {
  std::vector<std::string> problems;
  const Settings settings = SettingsText(text).Read(problems);
  EXPECT_EQ(problems, std::vector<std::string>{}) << text;
  return settings;
}

TEST(SettingsText, AFreshFileIsOurSectionWithEveryKey) {
  EXPECT_EQ(SettingsText("").Render(Changed()),
            "[Quenvar]\n"
            "Button=right\n"
            "Clicks=3\n"
            "Hold=0\n"
            "StopAfterClicks=9999998\n"
            "StopAfterTime=3600000000\n"
            "Jitter=1073741823\n"
            "GlobalKeys=true\n"
            "StartKey=Ctrl+Shift+F10\nStopKey=Shift+Esc\nToggleKey=\n");
}

TEST(SettingsText, ReadsBackWhatItWroteAndWritesItAgainUnchanged) {
  for (const Settings& settings : {Settings{}, Changed()}) {
    const std::string text = SettingsText("").Render(settings);
    EXPECT_EQ(ReadClean(text), settings);
    EXPECT_EQ(SettingsText(text).Render(settings), text);
  }
}

TEST(SettingsText, ReadsBlanksAroundNamesValuesAndTheSectionName) {
  Settings expected;
  expected.Click.Hold = 100;
  expected.GlobalKeys = true;
  EXPECT_EQ(ReadClean("  [Quenvar]\t\n  Hold =\t100  \n\tGlobalKeys= true\n"), expected);
}

struct Damage {
  std::string line;
  std::string problem;  // after "line 3, "
};

void PrintTo(const Damage& d, std::ostream* os) { *os << '"' << d.line << '"'; }

class ADamagedLine : public testing::TestWithParam<Damage> {};

// Between two good lines, so that the reading is seen to go on past it.
TEST_P(ADamagedLine, IsNamedWithItsLineAndItsSettingKeepsTheDefault) {
  const std::string text = "[Quenvar]\nClicks=2\n" + GetParam().line + "\nJitter=5\n";
  std::vector<std::string> problems;
  const Settings settings = SettingsText(text).Read(problems);
  EXPECT_EQ(problems, std::vector<std::string>{"line 3, " + GetParam().problem});
  Settings expected;
  expected.Click.Clicks = 2;
  expected.Click.Jitter = 5;
  EXPECT_EQ(settings, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ADamagedLine,
    testing::Values(
        Damage{"Hold=99999", "\"Hold=99999\": Hold takes milliseconds from 0 to 10000"},
        Damage{"Hold=", "\"Hold=\": Hold takes milliseconds from 0 to 10000"},
        Damage{"Hold=-1", "\"Hold=-1\": Hold takes milliseconds from 0 to 10000"},
        Damage{"StopAfterTime=1h",
               "\"StopAfterTime=1h\": StopAfterTime takes milliseconds from 0 (never) to "
               "3600000000 (1000 hours)"},
        Damage{"StopAfterClicks=9999999",
               "\"StopAfterClicks=9999999\": StopAfterClicks takes a number of clicks from 0 "
               "(never) to 9999998"},
        Damage{"Button=Right", "\"Button=Right\": Button takes left, right or middle"},
        Damage{"GlobalKeys=yes", "\"GlobalKeys=yes\": GlobalKeys takes true or false"},
        Damage{"Hold 100", "\"Hold 100\": not a Name=value line"}));

TEST(SettingsText, EveryDamagedLineIsNamedAndAGoodRepeatStillCounts) {
  std::vector<std::string> problems;
  const Settings settings =
      SettingsText("[Quenvar]\nHold=100\nHold=abc\nClicks=9\nClicks=2\n").Read(problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "line 3, \"Hold=abc\": Hold takes milliseconds from 0 to 10000",
                          "line 4, \"Clicks=9\": Clicks takes 1, 2 or 3"}));
  EXPECT_EQ(settings.Click.Hold, 100u);
  EXPECT_EQ(settings.Click.Clicks, 2u);
}

// What a newer version, another program or the user put there stays as it was, byte for byte.
constexpr const char* kOthersLines =
    "; Quenvar's settings\n"
    "# edited by hand\n"
    "[Quenvar]\n"
    "Button=left\n"
    "  ; the hold was 80 once\n"
    "FutureOption = some value  \n"
    "Hold=80\n"
    "\n"
    "[Other]\n"
    "Hold=12345\n"
    "Clicks=x\n"
    "free text without an equals sign\n";

TEST(SettingsText, KeepsUnknownKeysCommentsAndOtherSectionsAsTheyAre) {
  Settings settings = ReadClean(kOthersLines);
  EXPECT_EQ(settings.Click.Hold, 80u) << "the other section's Hold is not ours";
  settings.Click.Hold = 200;
  EXPECT_EQ(SettingsText(kOthersLines).Render(settings),
            "; Quenvar's settings\n"
            "# edited by hand\n"
            "[Quenvar]\n"
            "Button=left\n"
            "  ; the hold was 80 once\n"
            "FutureOption = some value  \n"
            "Hold=200\n"
            "Clicks=1\n"
            "StopAfterClicks=0\n"
            "StopAfterTime=0\n"
            "Jitter=0\n"
            "GlobalKeys=false\n"
            "StartKey=Ctrl+Shift+F10\nStopKey=Shift+Esc\nToggleKey=\n"
            "\n"
            "[Other]\n"
            "Hold=12345\n"
            "Clicks=x\n"
            "free text without an equals sign\n");
}

TEST(SettingsText, AFileWithoutOurSectionIsReadAsDefaultsAndGainsItAtTheEnd) {
  const std::string text = "[Other]\nHold=5\nButton=right";
  EXPECT_EQ(ReadClean(text), Settings{});
  Settings settings;
  settings.Click.Hold = 5;
  EXPECT_EQ(SettingsText(text).Render(settings),
            "[Other]\nHold=5\nButton=right\n"
            "\n"
            "[Quenvar]\nButton=left\nClicks=1\nHold=5\nStopAfterClicks=0\nStopAfterTime=0\n"
            "Jitter=0\nGlobalKeys=false\nStartKey=Ctrl+Shift+F10\nStopKey=Shift+Esc\nToggleKey=\n");
}

TEST(SettingsText, KeysBeforeAnySectionAreOurs) {
  const std::string text = "Hold=75\nGlobalKeys=true\n";
  Settings expected;
  expected.Click.Hold = 75;
  expected.GlobalKeys = true;
  EXPECT_EQ(ReadClean(text), expected);
  EXPECT_EQ(ReadClean(SettingsText(text).Render(expected)), expected);
}

TEST(SettingsText, ARepeatedKeyIsWrittenOnceWhereItFirstStood) {
  const std::string text = "[Quenvar]\nHold=1\nClicks=2\nHold=3\n[Other]\n[Quenvar]\nHold=4\n";
  EXPECT_EQ(ReadClean(text).Click.Hold, 4u) << "the last one read wins";
  Settings settings;
  settings.Click.Hold = 9;
  settings.Click.Clicks = 2;
  const std::string rendered = SettingsText(text).Render(settings);
  EXPECT_EQ(rendered,
            "[Quenvar]\nHold=9\nClicks=2\nButton=left\nStopAfterClicks=0\nStopAfterTime=0\n"
            "Jitter=0\nGlobalKeys=false\nStartKey=Ctrl+Shift+F10\nStopKey=Shift+Esc\nToggleKey=\n[Other]\n[Quenvar]\n");
  EXPECT_EQ(ReadClean(rendered), settings);
}

TEST(SettingsText, ACrLfFileIsReadAndStaysCrLf) {
  const std::string text = "[Quenvar]\r\nHold=100\r\n; note\r\nFuture=1\r\n\r\n[Other]\r\nx=1\r\n";
  Settings settings = ReadClean(text);
  EXPECT_EQ(settings.Click.Hold, 100u);
  settings.Click.Clicks = 2;
  EXPECT_EQ(SettingsText(text).Render(settings),
            "[Quenvar]\r\nHold=100\r\n; note\r\nFuture=1\r\nButton=left\r\nClicks=2\r\n"
            "StopAfterClicks=0\r\nStopAfterTime=0\r\nJitter=0\r\nGlobalKeys=false\r\n"
            "StartKey=Ctrl+Shift+F10\r\nStopKey=Shift+Esc\r\nToggleKey=\r\n\r\n"
            "[Other]\r\nx=1\r\n");
  EXPECT_EQ(SettingsText("[Other]\r\nx=1\r\n").Render(Settings{}),
            "[Other]\r\nx=1\r\n\r\n[Quenvar]\r\nButton=left\r\nClicks=1\r\nHold=50\r\n"
            "StopAfterClicks=0\r\nStopAfterTime=0\r\nJitter=0\r\nGlobalKeys=false\r\n"
            "StartKey=Ctrl+Shift+F10\r\nStopKey=Shift+Esc\r\nToggleKey=\r\n");
}

// As Notepad saved UTF-8 for years: the mark is no line's text, and it stays at the front.
TEST(SettingsText, AByteOrderMarkIsReadPastAndKept) {
  const std::string text = "\xEF\xBB\xBF[Quenvar]\r\nHold=100\r\n";
  Settings settings = ReadClean(text);
  EXPECT_EQ(settings.Click.Hold, 100u);
  settings.Click.Hold = 200;
  const std::string rendered = SettingsText(text).Render(settings);
  EXPECT_TRUE(rendered.starts_with("\xEF\xBB\xBF[Quenvar]\r\nHold=200\r\n")) << rendered;
  EXPECT_EQ(std::count(rendered.begin(), rendered.end(), '['), 1) << rendered;
}

}  // namespace
