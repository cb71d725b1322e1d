// Which way this desktop gives Quenvar keys outside its window, and what to tell the user.
#include "platform/linux/choice/GlobalKeysChoice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace {

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME"); names compare without case.
bool Names(const std::string& desktops, const std::string& name) {
  std::istringstream list(desktops);
  for (std::string entry; std::getline(list, entry, ':');) {
    if (std::equal(entry.begin(), entry.end(), name.begin(), name.end(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return true;
    }
  }
  return false;
}

const GlobalKey& KeyFor(RunCommand command) {
  return *std::find_if(kGlobalKeys.begin(), kGlobalKeys.end(),
                       [command](const GlobalKey& key) { return key.Command == command; });
}

// The commands and keys as the desktop's own settings take them: "`quenvar --start` to
// Ctrl+Shift+F10 and `quenvar --stop` to Shift+Esc".
std::string CommandsToKeys() {
  return "`quenvar --start` to " + KeyText(KeyFor(RunCommand::Start)) +
         " and `quenvar --stop` to " + KeyText(KeyFor(RunCommand::Stop));
}

// sway's names for the keys: "Ctrl+Shift+F10", "Shift+Escape".
std::string SwayKey(const GlobalKey& key) {
  return std::string(key.Control ? "Ctrl+" : "") + (key.Shift ? "Shift+" : "") +
         (key.Key == KeyName::F10 ? "F10" : "Escape");
}

}  // namespace

bool IsPlasma(const std::string& desktops) { return Names(desktops, "KDE"); }

bool PortalKeysUsable(const std::string& desktops, const std::string& kwinVersion) {
  if (!IsPlasma(desktops)) return true;
  int major = 0, minor = 0;
  if (std::sscanf(kwinVersion.c_str(), "%d.%d", &major, &minor) != 2) return false;
  return major > 6 || (major == 6 && minor >= 4);
}

GlobalKeysFallback WithoutPortal(bool x11Session, const std::string& desktops) {
  if (x11Session) return {true, ""};
  if (Names(desktops, "sway")) {
    return {false, "sway gives programs no keys of their own: add `bindsym --no-repeat " +
                       SwayKey(KeyFor(RunCommand::Start)) + " exec quenvar --start` and " +
                       "`bindsym --no-repeat " + SwayKey(KeyFor(RunCommand::Stop)) +
                       " exec quenvar --stop` to its configuration."};
  }
  if (IsPlasma(desktops)) {
    return {
        false,
        "KDE Plasma before 6.4 would open System Settings at every start, so Quenvar asks it "
        "for no keys: in System Settings → Keyboard → Shortcuts, choose Add New → Application → "
        "Quenvar and give its Start and Stop actions keys, such as " +
            KeyText(KeyFor(RunCommand::Start)) + " and " + KeyText(KeyFor(RunCommand::Stop)) + "."};
  }
  if (Names(desktops, "GNOME")) {
    return {false,
            "This GNOME gives programs no keys of their own (GNOME 48 does): in Settings → "
            "Keyboard → View and Customize Shortcuts → Custom Shortcuts, bind " +
                CommandsToKeys() + "."};
  }
  return {false, "This desktop gives programs no keys of their own: bind " + CommandsToKeys() +
                     " in its keyboard settings."};
}

std::string KWinVersionIn(const std::string& supportInformation) {
  constexpr const char* kLabel = "KWin version: ";
  const auto at = supportInformation.find(kLabel);
  if (at == std::string::npos) return "";
  const auto begin = at + std::char_traits<char>::length(kLabel);
  return supportInformation.substr(begin, supportInformation.find('\n', begin) - begin);
}

std::string KeysInForce(const std::vector<BoundKey>& keys) {
  std::string line = "Keys from any window:";
  const char* separator = " ";
  for (const GlobalKey& key : kGlobalKeys) {
    const auto bound = std::find_if(keys.begin(), keys.end(),
                                    [&key](const BoundKey& b) { return b.id == key.Id; });
    if (bound == keys.end()) continue;
    line += separator + std::string(key.Description) + ": " +
            (bound->trigger.empty() ? "no key yet (give it one in the desktop's settings)"
                                    : bound->trigger);
    separator = "; ";
  }
  return line + ".";
}
