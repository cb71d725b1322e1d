#include "platform/CommandLine.h"

#include <array>
#include <initializer_list>

#include "platform/SysUtils.h"

namespace {

std::optional<RunCommand> SendOption(const std::string& argument) {
  for (RunCommand command : {RunCommand::Start, RunCommand::Stop, RunCommand::Toggle}) {
    if (argument == CommandOption(command)) return command;
  }
  return std::nullopt;
}

// The options that take a value, given as "--hold 200" or "--hold=200".
struct ValueOption {
  std::string_view flag;
  std::string_view name;  // the click option it sets; empty for --interval
};
constexpr std::array<ValueOption, 7> kValueOptions{{
    {"--interval", ""},
    {"--button", "Button"},
    {"--clicks", "Clicks"},
    {"--hold", "Hold"},
    {"--count", "StopAfterClicks"},
    {"--for", "StopAfterTime"},
    {"--jitter", "Jitter"},
}};

const ValueOption* FindValueOption(std::string_view flag) {
  for (const ValueOption& option : kValueOptions) {
    if (option.flag == flag) return &option;
  }
  return nullptr;
}

CommandLine Answer(CommandLine::Action action, RunCommand command = RunCommand::Stop) {
  CommandLine line;
  line.action = action;
  line.command = command;
  return line;
}

CommandLine Misuse(std::string why, bool showUsage = true) {
  CommandLine line = Answer(CommandLine::Action::Misuse);
  line.misuse = std::move(why);
  line.showUsage = showUsage;
  return line;
}

// What a bad value of `flag` was and what the option takes.
CommandLine BadValue(std::string_view flag, const std::string& value, const std::string& takes) {
  return Misuse(std::string(flag) + " takes " + takes + ", not \"" + value + "\"", false);
}

// Reads one value option into `line`; a misuse when the value is not one it takes.
std::optional<CommandLine> ReadValue(const ValueOption& option, const std::string& value,
                                     CommandLine& line) {
  if (option.name.empty()) {
    const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || StrToIntDef(value, -1) < 0) {
      return BadValue(option.flag, value, "milliseconds from 0 to 2147483647");
    }
    line.interval = value;
    return std::nullopt;
  }
  std::string text = value;
  if (option.flag == "--for") {
    const std::optional<std::uint32_t> milliseconds = ParseDuration(value);
    if (!milliseconds) {
      return BadValue(option.flag, value,
                      "a duration such as 90s, 5m, 1h30m or 250ms, up to 1000h (0 for none)");
    }
    text = std::to_string(*milliseconds);
  }
  ClickOptions check;
  const std::string takes = SetClickOption(check, option.name, text);
  if (!takes.empty()) return BadValue(option.flag, value, takes);
  line.clickOptions.emplace_back(option.name, text);
  return std::nullopt;
}

}  // namespace

ClickOptions CommandLine::ApplyTo(ClickOptions options) const {
  for (const auto& [name, text] : clickOptions) SetClickOption(options, name, text);
  return options;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool help = false;
  bool version = false;
  bool optionsEnded = false;
  std::optional<RunCommand> send;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      return Misuse("unexpected argument " + argument);
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--global-keys") {
      line.globalKeys = true;
    } else if (argument == "--open") {
      line.openIfNone = true;
    } else if (auto command = SendOption(argument)) {
      if (send && *send != *command) return Misuse("only one of --start, --stop and --toggle");
      send = command;
    } else {
      const std::size_t equals = argument.find('=');
      const ValueOption* option = FindValueOption(std::string_view(argument).substr(0, equals));
      if (!option) return Misuse("unknown option " + argument);
      std::string value;
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (index + 1 < arguments.size()) {
        value = arguments[++index];
      } else {
        return Misuse(std::string(option->flag) + " needs a value");
      }
      if (auto misuse = ReadValue(*option, value, line)) return *misuse;
    }
  }
  // A question about the program is answered whatever else was asked.
  if (help) return Answer(CommandLine::Action::Help);
  if (version) return Answer(CommandLine::Action::Version);
  if (send && line.globalKeys) {
    return Misuse("--global-keys cannot be given with --start, --stop or --toggle");
  }
  if (line.openIfNone && send != RunCommand::Start) {
    return Misuse("--open goes with --start only");
  }
  if (send && (line.interval || !line.clickOptions.empty())) {
    return Misuse("the interval and the click options cannot be given with --start, --stop or "
                  "--toggle");
  }
  if (send) {
    const bool openIfNone = line.openIfNone;
    line = Answer(CommandLine::Action::Send, *send);
    line.openIfNone = openIfNone;
  }
  return line;
}

std::string UsageText(const std::string& program) {
  const KeyChoice defaults;
  const std::string keys =
      KeyText(defaults.Start) + " (start) and " + KeyText(defaults.Stop) + " (stop)";
  return "Usage: " + program + " [--global-keys] [click options]\n" + "       " + program +
         " --start [--open] | --stop | --toggle\n" + "       " + program +
         " -h | --help | --version\n"
         "\n"
         "Clicks a mouse button at a fixed interval; with no option, opens the window.\n"
         "\n"
         "  --global-keys  also start and stop a run with " +
         keys +
         "\n"
         "                 while another window has the focus, where the desktop allows it\n"
         "  --start        start a run in every running Quenvar, as its Start button does\n"
         "  --open         with --start: if no Quenvar runs, open one and start its run\n"
         "  --stop         stop the run in every running Quenvar\n"
         "  --toggle       start each running Quenvar's run if stopped, else stop it\n"
         "  -h, --help     show this help\n"
         "  --version      show the version\n"
         "\n"
         "Click options, for this start only (the settings dialog, opened from the window's\n"
         "context menu, saves them):\n"
         "  --interval MS  the interval field's text at start (default 2000)\n"
         "  --button left|right|middle\n"
         "                 the button to click (default left)\n"
         "  --clicks 1|2|3 clicks per tick: 2 is a double click, 3 a triple (default 1)\n"
         "  --hold MS      how long each press is held, 0 to 10000 ms (default 50)\n"
         "  --count N      stop by itself after N ticks (default 0, never)\n"
         "  --for TIME     stop by itself this long after Start: 90s, 5m, 1h30m, 250ms\n"
         "                 (a bare number is seconds; default 0, never)\n"
         "  --jitter MS    move each tick at random up to MS either way, never more than half\n"
         "                 the interval; the schedule itself never drifts (default 0)\n"
         "\n"
         "--start, --stop and --toggle exit with 0 when every running Quenvar acted, 1 when\n"
         "none runs, 3 when one did not (it did not answer, or refused: it says why), 4 when\n"
         "the running copies cannot be looked for.\n";
}
