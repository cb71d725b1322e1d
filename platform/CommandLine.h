#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ClickOptions.h"
#include "platform/RunControl.h"

// What the command line asks of the program.
struct CommandLine {
  enum class Action {
    Run,      // open the window, as with no arguments
    Send,     // tell the running copies `command`, then exit
    Help,     // print the usage, then exit
    Version,  // print the version, then exit
    Misuse,   // print `misuse` (and the usage, when `showUsage`) on stderr, exit 2
  };
  Action action = Action::Run;
  RunCommand command = RunCommand::Stop;
  // With --start: when no copy runs, open one and start its run (the desktop menu's action).
  bool openIfNone = false;
  bool globalKeys = false;
  // For this launch only: the interval field's text, and click options by name with their text
  // as SetClickOption reads it, in the order given (a later one wins).
  std::optional<std::string> interval;
  std::vector<std::pair<std::string_view, std::string>> clickOptions;
  std::string misuse;
  bool showUsage = true;

  // `options` with this launch's click options applied.
  ClickOptions ApplyTo(ClickOptions options) const;
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage for the program file named `program` ("quenvar", "Quenvar.exe").
std::string UsageText(const std::string& program);
