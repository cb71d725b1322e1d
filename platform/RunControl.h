#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/KeyChords.h"

// A command for the run from outside the window: the command line, the session bus, a key the
// desktop hands over. Start and Stop act as the window's buttons; Toggle starts a stopped run and
// stops an active one.
enum class RunCommand { Start, Stop, Toggle };

// The command line's option that sends the command to the running copies: "--start", "--stop",
// "--toggle".
const char* CommandOption(RunCommand command);

// What those outside the window may see of the run.
struct RunState {
  bool Active = false;
  std::int32_t Count = 0;
  bool operator==(const RunState&) const = default;
};

// Copies run, but one did not act on a command: it did not answer in time (stopped or hung) or
// refused (a start while one of its boxes is open). The message says which, in a sentence.
class CopiesDidNotAct : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tells every copy running in this user's session (on Windows: on this user's desktop) and
// returns how many acted: 0 when none runs. Throws CopiesDidNotAct when a running copy did not
// act, whether or not others did; std::runtime_error, saying why, when the copies cannot be
// looked for at all (no session bus).
int SendToRunningCopies(RunCommand command);

// The keys --global-keys asks for, unless the settings choose others. Ctrl+Shift+F10 echoes the
// window's own F10 and is bound by no desktop (Ctrl+Alt+F10 would switch the Linux console) and
// few programs. Stop is Shift+Esc: Esc already stops a run in the window, and both keys sit at
// the keyboard's left end, where the hand not on the mouse reaches them alone. Ctrl+Shift+Esc
// would be Windows' Task Manager, Shift+F10 the context menu key everywhere.
struct KeyChoice {
  KeyChord Start{.Control = true, .Shift = true, .Key = "F10"};
  KeyChord Stop{.Shift = true, .Key = "Esc"};
  std::optional<KeyChord> Toggle;  // when set, the one key, in place of Start and Stop

  bool operator==(const KeyChoice&) const = default;
};

// One key taken from other windows and the command it gives.
struct GlobalKey {
  RunCommand Command;
  const char* Id;           // the desktop's name for the binding: "start", "stop", "toggle"
  const char* Description;  // what the desktop shows beside the key
  KeyChord Chord;
};

// The keys of a choice: Start and Stop, or the toggle alone.
std::vector<GlobalKey> GlobalKeysFor(const KeyChoice& choice);

// The one sentence for a key another program holds already.
std::string KeyTakenMessage(const GlobalKey& key);
