// Which way this desktop gives Quenvar keys outside its window, and what to tell the user.
#include "platform/linux/choice/GlobalKeysChoice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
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

// Each key as `render` writes it, after what it does: "`quenvar --start` to Ctrl+Shift+F10 and
// `quenvar --stop` to Shift+Esc".
std::string Joined(const std::vector<GlobalKey>& keys,
                   const std::function<std::string(const GlobalKey&)>& render) {
  std::string text;
  for (std::size_t index = 0; index < keys.size(); ++index) {
    if (index > 0) text += " and ";
    text += render(keys[index]);
  }
  return text;
}

std::string CommandsToKeys(const std::vector<GlobalKey>& keys) {
  return Joined(keys, [](const GlobalKey& key) {
    return "`quenvar " + std::string(CommandOption(key.Command)) + "` to " + KeyText(key.Chord);
  });
}

// sway's names for the keys: "Ctrl+Shift+F10", "Shift+Escape", "Mod1+k".
std::string SwayKey(const GlobalKey& key) {
  return std::string(key.Chord.Control ? "Ctrl+" : "") + (key.Chord.Alt ? "Mod1+" : "") +
         (key.Chord.Shift ? "Shift+" : "") + std::string(KeysymName(key.Chord));
}

}  // namespace

bool IsPlasma(const std::string& desktops) { return Names(desktops, "KDE"); }

bool PortalKeysUsable(const std::string& desktops, const std::string& kwinVersion) {
  if (!IsPlasma(desktops)) return true;
  int major = 0, minor = 0;
  if (std::sscanf(kwinVersion.c_str(), "%d.%d", &major, &minor) != 2) return false;
  return major > 6 || (major == 6 && minor >= 4);
}

GlobalKeysFallback WithoutPortal(bool x11Session, const std::string& desktops,
                                 const std::vector<GlobalKey>& keys) {
  if (x11Session) return {true, ""};
  if (Names(desktops, "sway")) {
    return {false, "sway gives programs no keys of their own: add " +
                       Joined(keys,
                              [](const GlobalKey& key) {
                                return "`bindsym --no-repeat " + SwayKey(key) + " exec quenvar " +
                                       CommandOption(key.Command) + "`";
                              }) +
                       " to its configuration."};
  }
  if (IsPlasma(desktops)) {
    return {
        false,
        "KDE Plasma before 6.4 would open System Settings at every start, so Quenvar asks it "
        "for no keys: in System Settings → Keyboard → Shortcuts, choose Add New → Application → "
        "Quenvar and give its Start and Stop actions keys, such as " +
            Joined(keys, [](const GlobalKey& key) { return KeyText(key.Chord); }) + "."};
  }
  if (Names(desktops, "GNOME")) {
    return {false,
            "This GNOME gives programs no keys of their own (GNOME 48 does): in Settings → "
            "Keyboard → View and Customize Shortcuts → Custom Shortcuts, bind " +
                CommandsToKeys(keys) + "."};
  }
  return {false, "This desktop gives programs no keys of their own: bind " + CommandsToKeys(keys) +
                     " in its keyboard settings."};
}

std::string KWinVersionIn(const std::string& supportInformation) {
  constexpr const char* kLabel = "KWin version: ";
  const auto at = supportInformation.find(kLabel);
  if (at == std::string::npos) return "";
  const auto begin = at + std::char_traits<char>::length(kLabel);
  return supportInformation.substr(begin, supportInformation.find('\n', begin) - begin);
}

std::string KeysInForce(const std::vector<GlobalKey>& asked, const std::vector<BoundKey>& keys) {
  std::string line = "Keys from any window:";
  const char* separator = " ";
  for (const GlobalKey& key : asked) {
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
