// The program's entry: answer the command line, or start the platform, build the main window and
// run until it closes.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ProgramIdentity.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"
#include "platform/RunControl.h"
#include "ui/Main.h"

namespace {

std::string ProgramName(const char* path) {
  const std::string name = path ? path : "quenvar";
  return name.substr(name.find_last_of("/\\") + 1);
}

// Tells the running copies; none, or none reachable, is said in one sentence.
int Send(RunCommand command) {
  try {
    if (SendToRunningCopies(command) > 0) return 0;
    std::fputs("Quenvar is not running.\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  const CommandLine line =
      ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(UsageText(program).c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::puts("Quenvar " QUENVAR_VERSION);
      return 0;
    case CommandLine::Action::Misuse:
      std::fprintf(stderr, "%s: %s\n\n%s", program.c_str(), line.misuse.c_str(),
                   UsageText(program).c_str());
      return 2;
    case CommandLine::Action::Send:
      return Send(line.command);
    case CommandLine::Action::Run:
      break;
  }
  // A failure anywhere before the loop ends, the window's creation included, is shown, never lost.
  try {
    if (line.globalKeys) Application().RequestGlobalKeys();
    Application().Initialize();
    Application().CreateForm(frmMain);
    Application().Run();
  } catch (const std::exception& error) {
    Application().ShowFatalError(error);
    return 1;
  }
  return 0;
}
