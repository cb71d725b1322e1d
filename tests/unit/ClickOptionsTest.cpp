#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ClickOptions.h"

namespace {

// Options with every field off its default, so that a text that wrongly sets a field shows.
ClickOptions Unusual() {
  ClickOptions options;
  options.Button = MouseButton::Middle;
  options.Clicks = 2;
  options.Hold = 7;
  options.StopAfterClicks = 11;
  options.StopAfterTime = 13;
  options.Jitter = 17;
  return options;
}

struct OptionText {
  std::string name;
  std::string text;
  bool taken;
};

void PrintTo(const OptionText& c, std::ostream* os) {
  *os << c.name << "=\"" << c.text << "\" " << (c.taken ? "taken" : "refused");
}

// What each option takes: its own bounds, then texts no option reads.
std::vector<OptionText> OptionTexts() {
  std::vector<OptionText> cases{
      {"Button", "left", true},       {"Button", "right", true},   {"Button", "middle", true},
      {"Button", "Left", false},      {"Button", " left", false},  {"Button", "right ", false},
      {"Button", "1", false},         {"Button", "", false},       {"Button", "centre", false},
      {"Clicks", "0", false},         {"Clicks", "1", true},       {"Clicks", "3", true},
      {"Clicks", "4", false},         {"Hold", "0", true},         {"Hold", "10000", true},
      {"Hold", "10001", false},       {"Hold", "00050", true},     {"StopAfterClicks", "0", true},
      {"StopAfterClicks", "9999998", true},  {"StopAfterClicks", "9999999", false},
      {"StopAfterTime", "0", true},          {"StopAfterTime", "3600000000", true},
      {"StopAfterTime", "3600000001", false}, {"Jitter", "0", true},
      {"Jitter", "1073741823", true},        {"Jitter", "1073741824", false},
      {"Jitter", "4294967295", false},
  };
  for (const char* name : {"Clicks", "Hold", "StopAfterClicks", "StopAfterTime", "Jitter"}) {
    for (const char* text : {"", "+5", "-1", "-0", " 5", "5 ", "0x10", "1e3", "2.0", "4294967296",
                             "99999999999999999999", "２"}) {
      cases.push_back({name, text, false});
    }
  }
  return cases;
}

class SetClickOptionReads : public testing::TestWithParam<OptionText> {};

TEST_P(SetClickOptionReads, ItsBoundsAndNothingMalformed) {
  const OptionText& c = GetParam();
  ClickOptions options = Unusual();
  const std::string takes = SetClickOption(options, c.name, c.text);
  if (c.taken) {
    EXPECT_EQ(takes, "");
    const std::string plain = c.name == "Button" ? c.text : std::to_string(std::stoull(c.text));
    EXPECT_EQ(ClickOptionText(options, c.name), plain);
    ClickOptions expected = Unusual();
    EXPECT_EQ(SetClickOption(expected, c.name, plain), "");
    EXPECT_EQ(options, expected) << "every other field untouched";
  } else {
    EXPECT_NE(takes, "");
    EXPECT_EQ(options, Unusual()) << "a refused text changes nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SetClickOptionReads, testing::ValuesIn(OptionTexts()));

TEST(SetClickOption, SaysWhatEachOptionTakesWithItsUpperBound) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Button", "left, right or middle"},
      {"Clicks", "1, 2 or 3"},
      {"Hold", "milliseconds from 0 to 10000"},
      {"StopAfterClicks", "a number of clicks from 0 (never) to 9999998"},
      {"StopAfterTime", "milliseconds from 0 (never) to 3600000000 (1000 hours)"},
      {"Jitter", "milliseconds from 0 to 1073741823"},
  };
  ASSERT_EQ(expected.size(), kClickOptionNames.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ClickOptions options;
    EXPECT_EQ(kClickOptionNames[i], expected[i].first);
    EXPECT_EQ(SetClickOption(options, expected[i].first, "bad"), expected[i].second);
  }
}

TEST(SetClickOption, AnUnknownNameSetsNothing) {
  for (const char* name : {"", "hold", "Interval", "GlobalKeys", "Hold "}) {
    ClickOptions options = Unusual();
    EXPECT_NE(SetClickOption(options, name, "1"), "") << name;
    EXPECT_EQ(options, Unusual()) << name;
  }
}

TEST(ClickOptionText, GivesEachOptionsValueAndNothingForAnUnknownName) {
  const ClickOptions options = Unusual();
  std::vector<std::string> texts;
  for (std::string_view name : kClickOptionNames) texts.push_back(ClickOptionText(options, name));
  EXPECT_EQ(texts, (std::vector<std::string>{"middle", "2", "7", "11", "13", "17"}));
  EXPECT_EQ(ClickOptionText(options, "Interval"), "");
}

struct DurationCase {
  std::string text;
  std::optional<std::uint32_t> milliseconds;
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseDurationReads : public testing::TestWithParam<DurationCase> {};

TEST_P(ParseDurationReads, WhatPeopleWrite) {
  EXPECT_EQ(ParseDuration(GetParam().text), GetParam().milliseconds);
}

INSTANTIATE_TEST_SUITE_P(
    Taken, ParseDurationReads,
    testing::Values(DurationCase{"90s", 90'000}, DurationCase{"5m", 300'000},
                    DurationCase{"1h30m", 5'400'000}, DurationCase{"250ms", 250},
                    DurationCase{"90", 90'000}, DurationCase{"0", 0}, DurationCase{"0s", 0},
                    DurationCase{"1h1m1s1ms", 3'661'001}, DurationCase{"2m500ms", 120'500},
                    DurationCase{"1000h", 3'600'000'000u}, DurationCase{"3600000", 3'600'000'000u},
                    DurationCase{"3600000s", 3'600'000'000u},
                    DurationCase{"999h59m59s1000ms", 3'600'000'000u},
                    // Fractions, as the dialog shows seconds: whole milliseconds only.
                    DurationCase{"1.5s", 1500}, DurationCase{"1.5", 1500},
                    DurationCase{"0.25m", 15'000}, DurationCase{"0.001s", 1},
                    DurationCase{"1.5h30m", 7'200'000}, DurationCase{"999.999h", 3'599'996'400u}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ParseDurationReads,
    testing::Values(DurationCase{"", {}}, DurationCase{"m", {}}, DurationCase{"s5", {}},
                    DurationCase{"1000h1ms", {}}, DurationCase{"3600001", {}},
                    DurationCase{"1001h", {}}, DurationCase{"4294967296ms", {}},
                    DurationCase{"99999999999h", {}},
                    DurationCase{"18446744073709551617ms", {}},
                    DurationCase{"1.0000000001s", {}}, DurationCase{"5s5s", {}},
                    DurationCase{"30m1h", {}}, DurationCase{"1ms1s", {}}, DurationCase{"5x", {}},
                    DurationCase{"5 s", {}}, DurationCase{" 5s", {}}, DurationCase{"5s ", {}},
                    DurationCase{"-5s", {}}, DurationCase{"+5s", {}}, DurationCase{"5S", {}},
                    DurationCase{"1.5ms", {}}, DurationCase{"0.0001s", {}},
                    DurationCase{"1.s", {}}, DurationCase{".5s", {}}, DurationCase{"1..5s", {}},
                    DurationCase{"1.5.5s", {}}, DurationCase{"1,5s", {}},
                    DurationCase{"1000.001h", {}}));

TEST(ClickOptionsSummary, IsEmptyForTheDefaults) {
  EXPECT_EQ(ClickOptionsSummary(ClickOptions{}), "");
}

struct SummaryCase {
  ClickOptions options;
  std::string summary;
};

class ClickOptionsSummaryShows : public testing::TestWithParam<SummaryCase> {};

TEST_P(ClickOptionsSummaryShows, WhatDiffersFromTheDefaults) {
  EXPECT_EQ(ClickOptionsSummary(GetParam().options), GetParam().summary);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClickOptionsSummaryShows,
    testing::Values(SummaryCase{{.Button = MouseButton::Right}, "右"},
                    SummaryCase{{.Button = MouseButton::Middle, .Clicks = 3}, "中 トリプル"},
                    SummaryCase{{.Clicks = 2}, "ダブル"}, SummaryCase{{.Hold = 0}, "押下0ms"},
                    SummaryCase{{.StopAfterClicks = 100}, "100回"},
                    SummaryCase{{.StopAfterTime = 5'400'000}, "1時間30分"},
                    SummaryCase{{.StopAfterTime = 90'000}, "1分30秒"},
                    SummaryCase{{.StopAfterTime = 3'600'001}, "1時間1ms"},
                    SummaryCase{{.StopAfterTime = 250}, "250ms"},
                    SummaryCase{{.Jitter = 10}, "±10ms"},
                    SummaryCase{Unusual(), "中 ダブル 押下7ms 11回 13ms ±17ms"}));

}  // namespace
