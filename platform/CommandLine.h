#pragma once

#include <string>
#include <vector>

#include "platform/RunControl.h"

// What the command line asks of the program.
struct CommandLine {
  enum class Action {
    Run,      // open the window, as with no arguments
    Send,     // tell the running copies `command`, then exit
    Help,     // print the usage, then exit
    Version,  // print the version, then exit
    Misuse,   // print `misuse` and the usage on stderr, exit 2
  };
  Action action = Action::Run;
  RunCommand command = RunCommand::Stop;
  bool globalKeys = false;
  std::string misuse;
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage for the program file named `program` ("quenvar", "Quenvar.exe").
std::string UsageText(const std::string& program);
