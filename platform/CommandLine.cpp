#include "platform/CommandLine.h"

#include <optional>

namespace {

std::optional<RunCommand> SendOption(const std::string& argument) {
  if (argument == "--start") return RunCommand::Start;
  if (argument == "--stop") return RunCommand::Stop;
  if (argument == "--toggle") return RunCommand::Toggle;
  return std::nullopt;
}

CommandLine Answer(CommandLine::Action action, RunCommand command = RunCommand::Stop) {
  CommandLine line;
  line.action = action;
  line.command = command;
  return line;
}

CommandLine Misuse(std::string why) {
  CommandLine line = Answer(CommandLine::Action::Misuse);
  line.misuse = std::move(why);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool help = false;
  bool version = false;
  std::optional<RunCommand> send;
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--global-keys") {
      line.globalKeys = true;
    } else if (auto command = SendOption(argument)) {
      if (send && *send != *command) return Misuse("only one of --start, --stop and --toggle");
      send = command;
    } else {
      return Misuse(argument.starts_with("-") ? "unknown option " + argument
                                              : "unexpected argument " + argument);
    }
  }
  // A question about the program is answered whatever else was asked.
  if (help) return Answer(CommandLine::Action::Help);
  if (version) return Answer(CommandLine::Action::Version);
  if (send && line.globalKeys) {
    return Misuse("--global-keys cannot be given with --start, --stop or --toggle");
  }
  if (send) return Answer(CommandLine::Action::Send, *send);
  return line;
}

std::string UsageText(const std::string& program) {
  const std::string keys =
      KeyText(kGlobalKeys[0]) + " (start) and " + KeyText(kGlobalKeys[1]) + " (stop)";
  return "Usage: " + program + " [--global-keys]\n" + "       " + program +
         " --start | --stop | --toggle\n" + "       " + program +
         " --help | --version\n"
         "\n"
         "Clicks the left mouse button at a fixed interval; with no option, opens the window.\n"
         "\n"
         "  --global-keys  also start and stop a run with " +
         keys +
         "\n"
         "                 while another window has the focus, where the desktop allows it\n"
         "  --start        start a run in every running Quenvar, as its Start button does\n"
         "  --stop         stop the run in every running Quenvar\n"
         "  --toggle       start each running Quenvar's run if stopped, else stop it\n"
         "  --help         show this help\n"
         "  --version      show the version\n"
         "\n"
         "--start, --stop and --toggle exit with 0 when a running Quenvar acted, 1 when none "
         "runs.\n";
}
