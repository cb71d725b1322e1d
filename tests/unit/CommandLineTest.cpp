#include <gtest/gtest.h>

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

TEST(Usage, NamesTheProgramEveryOptionAndTheKeys) {
  const std::string usage = UsageText("Quenvar.exe");
  for (const char* part : {"Usage: Quenvar.exe", "--global-keys", "--start", "--stop", "--toggle",
                           "--help", "--version", "Ctrl+Shift+F10", "Shift+Esc"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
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
