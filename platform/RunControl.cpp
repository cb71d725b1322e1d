#include "platform/RunControl.h"

const char* CommandOption(RunCommand command) {
  switch (command) {
    case RunCommand::Start:
      return "--start";
    case RunCommand::Stop:
      return "--stop";
    case RunCommand::Toggle:
      break;
  }
  return "--toggle";
}

std::vector<GlobalKey> GlobalKeysFor(const KeyChoice& choice) {
  if (choice.Toggle) {
    return {{RunCommand::Toggle, "toggle", "Start or stop clicking", *choice.Toggle}};
  }
  return {{RunCommand::Start, "start", "Start clicking", choice.Start},
          {RunCommand::Stop, "stop", "Stop clicking", choice.Stop}};
}

std::string KeyTakenMessage(const GlobalKey& key) {
  const char* what = "start or stop";
  const char* inWindow = "F10, F11 and Esc still do";
  if (key.Command == RunCommand::Start) {
    what = "start";
    inWindow = "F10 still does";
  } else if (key.Command == RunCommand::Stop) {
    what = "stop";
    inWindow = "F11 and Esc still do";
  }
  return KeyText(key.Chord) + " is taken by another program, so it cannot " + what +
         " a run from outside Quenvar's window; " + inWindow + " in the window.";
}
