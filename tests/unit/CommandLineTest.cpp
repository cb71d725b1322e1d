#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace {

using Action = CommandLine::Action;

struct Reading {
  std::vector<std::string> arguments;
  Action action;
  RunCommand command = RunCommand::Stop;  // looked at for Send
  bool globalKeys = false;                // looked at for Run
};

void PrintTo(const Reading& r, std::ostream* os) {
  *os << "quenvar";
  for (const std::string& argument : r.arguments) *os << ' ' << argument;
}

class CommandLineReading : public testing::TestWithParam<Reading> {};

TEST_P(CommandLineReading, AsksForWhatItSays) {
  const CommandLine line = ParseCommandLine(GetParam().arguments);
  ASSERT_EQ(line.action, GetParam().action) << line.misuse;
  if (line.action == Action::Send) {
    EXPECT_EQ(line.command, GetParam().command);
  }
  if (line.action == Action::Run) {
    EXPECT_EQ(line.globalKeys, GetParam().globalKeys);
  }
  EXPECT_EQ(line.misuse.empty(), line.action != Action::Misuse);
}

INSTANTIATE_TEST_SUITE_P(
    Valid, CommandLineReading,
    testing::Values(Reading{{}, Action::Run}, Reading{{"--global-keys"}, Action::Run, {}, true},
                    Reading{{"--global-keys", "--global-keys"}, Action::Run, {}, true},
                    Reading{{"--start"}, Action::Send, RunCommand::Start},
                    Reading{{"--stop"}, Action::Send, RunCommand::Stop},
                    Reading{{"--toggle"}, Action::Send, RunCommand::Toggle},
                    Reading{{"--stop", "--stop"}, Action::Send, RunCommand::Stop},
                    Reading{{"--help"}, Action::Help}, Reading{{"-h"}, Action::Help},
                    Reading{{"--version"}, Action::Version},
                    // A question about the program wins over what else was asked.
                    Reading{{"--stop", "--help"}, Action::Help},
                    Reading{{"--version", "--start"}, Action::Version}));

INSTANTIATE_TEST_SUITE_P(
    Misused, CommandLineReading,
    testing::Values(Reading{{"--bogus"}, Action::Misuse}, Reading{{"-x"}, Action::Misuse},
                    Reading{{"stop"}, Action::Misuse}, Reading{{""}, Action::Misuse},
                    Reading{{"--Stop"}, Action::Misuse}, Reading{{"--stop=1"}, Action::Misuse},
                    Reading{{"--start", "--stop"}, Action::Misuse},
                    Reading{{"--toggle", "--start"}, Action::Misuse},
                    Reading{{"--global-keys", "--stop"}, Action::Misuse},
                    // An unknown option is never hidden by --help after it.
                    Reading{{"--bogus", "--help"}, Action::Misuse}));

TEST(CommandLineMisuse, NamesTheArgumentAtFault) {
  EXPECT_NE(ParseCommandLine({"--stop", "--frobnicate"}).misuse.find("--frobnicate"),
            std::string::npos);
  EXPECT_NE(ParseCommandLine({"/tmp/a.txt"}).misuse.find("/tmp/a.txt"), std::string::npos);
}

// The click options for one launch: what each sets, and its interval text.
struct OptionsReading {
  std::vector<std::string> arguments;
  ClickOptions options = {};  // applied to the defaults
  std::optional<std::string> interval = std::nullopt;
};

void PrintTo(const OptionsReading& r, std::ostream* os) {
  PrintTo(Reading{r.arguments, Action::Run}, os);
}

class ClickOptionsReading : public testing::TestWithParam<OptionsReading> {};

TEST_P(ClickOptionsReading, SetWhatTheySay) {
  const CommandLine line = ParseCommandLine(GetParam().arguments);
  ASSERT_EQ(line.action, Action::Run) << line.misuse;
  EXPECT_EQ(line.ApplyTo(ClickOptions{}), GetParam().options);
  EXPECT_EQ(line.interval, GetParam().interval);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClickOptionsReading,
    testing::Values(
        OptionsReading{{}, {}},
        OptionsReading{{"--interval", "500"}, {}, "500"},
        OptionsReading{{"--interval=0"}, {}, "0"},
        OptionsReading{{"--interval", "2147483647"}, {}, "2147483647"},
        OptionsReading{{"--button", "right"}, {.Button = MouseButton::Right}},
        OptionsReading{{"--button=middle"}, {.Button = MouseButton::Middle}},
        OptionsReading{{"--clicks", "3"}, {.Clicks = 3}},
        OptionsReading{{"--hold=0"}, {.Hold = 0}},
        OptionsReading{{"--hold", "10000"}, {.Hold = 10'000}},
        OptionsReading{{"--count", "9999998"}, {.StopAfterClicks = 9'999'998}},
        OptionsReading{{"--for", "1h30m"}, {.StopAfterTime = 5'400'000}},
        OptionsReading{{"--for=90"}, {.StopAfterTime = 90'000}},
        OptionsReading{{"--for", "1.5s"}, {.StopAfterTime = 1500}},
        OptionsReading{{"--for", "0"}, {}},
        OptionsReading{{"--jitter", "20"}, {.Jitter = 20}},
        // A later one wins, whichever way each is written.
        OptionsReading{{"--hold", "10", "--hold=20"}, {.Hold = 20}},
        OptionsReading{{"--for=1m", "--for", "2m"}, {.StopAfterTime = 120'000}},
        OptionsReading{{"--interval=1", "--interval", "2"}, {}, "2"},
        // "--" ends the options.
        OptionsReading{{"--global-keys", "--button", "left", "--clicks=2", "--"},
                       {.Clicks = 2}}));

TEST(ClickOptionsReading, GlobalKeysGoWithThem) {
  const CommandLine line = ParseCommandLine({"--clicks", "2", "--global-keys"});
  ASSERT_EQ(line.action, Action::Run) << line.misuse;
  EXPECT_TRUE(line.globalKeys);
}

TEST(ClickOptionsReading, ApplyOnlyWhatWasGivenOverTheSavedOptions) {
  const ClickOptions saved{.Button = MouseButton::Right, .Hold = 80, .Jitter = 5};
  EXPECT_EQ(ParseCommandLine({"--clicks", "2", "--jitter=0"}).ApplyTo(saved),
            (ClickOptions{.Button = MouseButton::Right, .Clicks = 2, .Hold = 80, .Jitter = 0}));
}

struct BadValue {
  std::vector<std::string> arguments;
  std::string misuse;
};

void PrintTo(const BadValue& r, std::ostream* os) { PrintTo(Reading{r.arguments, Action::Run}, os); }

class ABadValue : public testing::TestWithParam<BadValue> {};

// One line naming the option, what it takes and what it was given; no usage after it.
TEST_P(ABadValue, IsAMisuseNamingTheOption) {
  const CommandLine line = ParseCommandLine(GetParam().arguments);
  EXPECT_EQ(line.action, Action::Misuse);
  EXPECT_EQ(line.misuse, GetParam().misuse);
  EXPECT_FALSE(line.showUsage);
}

constexpr const char* kHoldTakes = "--hold takes milliseconds from 0 to 10000";
constexpr const char* kIntervalTakes = "--interval takes milliseconds from 0 to 2147483647";
constexpr const char* kForTakes =
    "--for takes a duration such as 90s, 5m, 1h30m or 250ms, up to 1000h (0 for none)";

INSTANTIATE_TEST_SUITE_P(
    Table, ABadValue,
    testing::Values(
        BadValue{{"--hold", "99999"}, kHoldTakes + std::string(", not \"99999\"")},
        BadValue{{"--hold=10001"}, kHoldTakes + std::string(", not \"10001\"")},
        BadValue{{"--hold="}, kHoldTakes + std::string(", not \"\"")},
        BadValue{{"--hold", "+5"}, kHoldTakes + std::string(", not \"+5\"")},
        BadValue{{"--hold", "-1"}, kHoldTakes + std::string(", not \"-1\"")},
        BadValue{{"--hold", "--count"}, kHoldTakes + std::string(", not \"--count\"")},
        BadValue{{"--hold=5=5"}, kHoldTakes + std::string(", not \"5=5\"")},
        BadValue{{"--button", "Left"}, "--button takes left, right or middle, not \"Left\""},
        BadValue{{"--clicks", "0"}, "--clicks takes 1, 2 or 3, not \"0\""},
        BadValue{{"--count", "9999999"},
                 "--count takes a number of clicks from 0 (never) to 9999998, not \"9999999\""},
        BadValue{{"--jitter", "0x10"},
                 "--jitter takes milliseconds from 0 to 1073741823, not \"0x10\""},
        BadValue{{"--for", "1001h"}, kForTakes + std::string(", not \"1001h\"")},
        BadValue{{"--for", "5s5s"}, kForTakes + std::string(", not \"5s5s\"")},
        BadValue{{"--for="}, kForTakes + std::string(", not \"\"")},
        BadValue{{"--interval", "-1"}, kIntervalTakes + std::string(", not \"-1\"")},
        BadValue{{"--interval", "2147483648"},
                 kIntervalTakes + std::string(", not \"2147483648\"")},
        BadValue{{"--interval", " 5"}, kIntervalTakes + std::string(", not \" 5\"")},
        BadValue{{"--interval=+5"}, kIntervalTakes + std::string(", not \"+5\"")},
        // The first fault is the one told, whatever follows it.
        BadValue{{"--clicks=9", "--help"}, "--clicks takes 1, 2 or 3, not \"9\""},
        BadValue{{"--hold", "x", "--hold", "20"}, kHoldTakes + std::string(", not \"x\"")}));

TEST(ClickOptionsMisuse, AMissingValueNamesTheOption) {
  for (const std::string flag :
       {"--interval", "--button", "--clicks", "--hold", "--count", "--for", "--jitter"}) {
    const CommandLine line = ParseCommandLine({"--global-keys", flag});
    EXPECT_EQ(line.action, Action::Misuse) << flag;
    EXPECT_EQ(line.misuse, flag + " needs a value");
  }
}

TEST(ClickOptionsMisuse, NothingAfterTheEndOfTheOptionsIsAnOption) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--", "--hold", "5"}, std::vector<std::string>{"--", "--help"},
        std::vector<std::string>{"--", "--"}}) {
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Misuse) << arguments[1];
    EXPECT_EQ(line.misuse, "unexpected argument " + arguments[1]);
  }
}

TEST(ClickOptionsMisuse, CannotGoWithACommandToTheRunningCopies) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--start", "--hold", "5"},
        std::vector<std::string>{"--for=1m", "--stop"},
        std::vector<std::string>{"--toggle", "--interval", "100"}}) {
    const CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Misuse) << arguments[0];
    EXPECT_EQ(line.misuse,
              "the interval and the click options cannot be given with --start, --stop or "
              "--toggle");
  }
}

TEST(Usage, NamesTheProgramEveryOptionAndTheKeys) {
  const std::string usage = UsageText("Quenvar.exe");
  for (const char* part : {"Usage: Quenvar.exe", "--global-keys", "--start", "--stop", "--toggle",
                           "--help", "--version", "Ctrl+Shift+F10", "Shift+Esc"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  for (const char* option : {"--interval", "--button", "--clicks", "--hold", "--count", "--for",
                             "--jitter"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(GlobalKeys, OneStartAndOneStopEachNamedInTheSentenceForATakenKey) {
  const std::vector<GlobalKey> keys = GlobalKeysFor(KeyChoice{});
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(keys[0].Command, RunCommand::Start);
  ASSERT_EQ(keys[1].Command, RunCommand::Stop);
  EXPECT_EQ(KeyTakenMessage(keys[0]),
            "Ctrl+Shift+F10 is taken by another program, so it cannot start a run from outside "
            "Quenvar's window; F10 still does in the window.");
  EXPECT_EQ(KeyTakenMessage(keys[1]),
            "Shift+Esc is taken by another program, so it cannot stop a run from outside "
            "Quenvar's window; F11 and Esc still do in the window.");
}

}  // namespace
