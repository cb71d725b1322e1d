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
#include "platform/SettingsStore.h"
#include "ui/Main.h"

namespace {

std::string ProgramName(const char* path) {
  const std::string name = path ? path : "quenvar";
  return name.substr(name.find_last_of("/\\") + 1);
}

// Every message starts with the program's name, as command-line tools' do.
void Say(const std::string& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
}

// The exit codes of --start, --stop and --toggle, as the manual gives them.
enum SendStatus {
  kEveryCopyActed = 0,
  kNoCopyRuns = 1,
  kACopyDidNotAct = 3,
  kCopiesNotFound = 4,
};

// Tells the running copies; what went wrong is said in one sentence. `openIfNone`: none running
// is no failure, and is left unsaid.
int Send(const std::string& program, RunCommand command, bool openIfNone) {
  try {
    if (SendToRunningCopies(command) > 0) return kEveryCopyActed;
    if (!openIfNone) Say(program, "Quenvar is not running.");
    return kNoCopyRuns;
  } catch (const CopiesDidNotAct& error) {
    Say(program, error.what());
    return kACopyDidNotAct;
  } catch (const std::exception& error) {
    Say(program, error.what());
    return kCopiesNotFound;
  }
}

// Writes an answer on stdout; a write that fails (a full disk, a closed pipe) is an error too.
int Print(const std::string& program, const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    Say(program, "cannot write to standard output");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  const CommandLine line =
      ParseCommandLine(std::vector<std::string>(argv + (argc > 0), argv + argc));
  switch (line.action) {
    case CommandLine::Action::Help:
      return Print(program, UsageText(program));
    case CommandLine::Action::Version:
      return Print(program, "Quenvar " QUENVAR_VERSION "\n");
    case CommandLine::Action::Misuse:
      Say(program, line.misuse);
      if (line.showUsage) std::fprintf(stderr, "\n%s", UsageText(program).c_str());
      return 2;
    case CommandLine::Action::Send: {
      const int status = Send(program, line.command, line.openIfNone);
      if (status != kNoCopyRuns || !line.openIfNone) return status;
      Application().StartRunOnOpen();
      break;
    }
    case CommandLine::Action::Run:
      break;
  }
  // A failure anywhere before the loop ends, the window's creation included, is shown, never lost.
  try {
    const LoadedSettings saved = LoadSettings();
    Application().UseSettings(saved.settings);
    Application().SetOptions(line.ApplyTo(saved.settings.Click));
    if (line.globalKeys) Application().RequestGlobalKeys();
    Application().Initialize();
    if (!saved.problem.empty()) Application().Warn(saved.problem);
    Application().CreateForm(frmMain);
    if (line.interval) frmMain->edtClick.SetText(*line.interval);
    Application().Run();
  } catch (const std::exception& error) {
    Application().ShowFatalError(error);
    return 1;
  }
  return 0;
}
