#include "platform/RunControl.h"

std::string KeyText(const GlobalKey& key) {
  std::string text;
  if (key.Control) text += "Ctrl+";
  if (key.Shift) text += "Shift+";
  text += key.Key == KeyName::F10 ? "F10" : "Esc";
  return text;
}

std::string KeyTakenMessage(const GlobalKey& key) {
  const bool start = key.Command == RunCommand::Start;
  return KeyText(key) + " is taken by another program, so it cannot " + (start ? "start" : "stop") +
         " a run from outside Quenvar's window; " +
         (start ? "F10 still does" : "F11 and Esc still do") + " in the window.";
}
