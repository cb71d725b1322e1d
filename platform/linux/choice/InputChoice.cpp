// The one place that knows every Linux way to click, and in which order they are tried.
#include "platform/linux/choice/InputChoice.h"

#include <cstdio>
#include <stdexcept>

#include "platform/linux/wayland/KdeFakeInput.h"
#include "platform/linux/wayland/VirtualPointerInput.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/x11/XTestInput.h"

namespace {

constexpr const char* kNoWaylandPath =
    "This Wayland desktop offers Quenvar no way to click its windows: it has neither the wlroots "
    "virtual pointer, nor KDE's fake input, nor the desktop portal's remote desktop.";

constexpr const char* kX11WindowsOnly =
    "Quenvar clicks through XWayland instead, so its clicks reach only the windows of X11 "
    "programs: native Wayland windows, Quenvar's own included, do not receive them.";

}  // namespace

InputChooser::InputChooser(InputPaths paths, Chosen chosen, Failed failed)
    : paths_(std::move(paths)), chosen_(std::move(chosen)), failed_(std::move(failed)) {}

void InputChooser::Start() {
  try {
    // An X11 session: the X server's XTest.
    if (!paths_.wayland) return chosen_({paths_.xtest(), ""});
    // A Wayland session: the first native way the compositor offers.
    // wlroots compositors (sway, Hyprland, river, wayfire): no question asked.
    if (auto input = paths_.virtualPointer()) return chosen_({std::move(input), ""});
    // KWin, for a program whose installed desktop entry asks for it: no question asked.
    if (auto input = paths_.kdeFakeInput()) return chosen_({std::move(input), ""});
    // GNOME, and KDE without that grant: the desktop asks the user, who answers in their time.
    question_ = paths_.portal([this](PortalAnswer answer) { OnPortalAnswer(std::move(answer)); });
  } catch (const std::exception& error) {
    failed_(error.what());
  }
}

void InputChooser::OnPortalAnswer(PortalAnswer answer) {
  switch (answer.outcome) {
    case PortalAnswer::Outcome::Granted:
      return chosen_({std::move(answer.input), ""});
    case PortalAnswer::Outcome::NotOffered:
      return ThroughXWayland(kNoWaylandPath);
    case PortalAnswer::Outcome::NotGranted:
      return ThroughXWayland(answer.why);
    case PortalAnswer::Outcome::Failed:
      return failed_(answer.why);
  }
}

// None: X11 programs through XWayland are all that can still be clicked, if it runs.
void InputChooser::ThroughXWayland(const std::string& why) {
  std::unique_ptr<SystemInput> input;
  try {
    input = paths_.xtest();
  } catch (const std::exception& noX) {
    return failed_(why + " Nor can it click X11 programs through XWayland: " + noX.what());
  }
  chosen_({std::move(input), why + " " + kX11WindowsOnly});
}

DesktopSession OpenDesktopSession() {
  std::string waylandProblem;
  try {
    if (auto wayland = WaylandConnection::ConnectToSession()) return {wayland, "wayland"};
  } catch (const WaylandUnavailable& error) {
    waylandProblem = error.what();
  }
  RequireXDisplay(waylandProblem);  // else no window can be shown anywhere
  if (!waylandProblem.empty()) {
    std::fprintf(stderr, "quenvar: %s Quenvar uses the X display instead.\n",
                 waylandProblem.c_str());
  }
  return {nullptr, "xcb"};
}

std::unique_ptr<InputChooser> SystemInputChooser(const DesktopSession& session,
                                                 InputLostHandler onLost,
                                                 InputChooser::Chosen chosen,
                                                 InputChooser::Failed failed) {
  const std::shared_ptr<WaylandConnection> wayland = session.wayland;
  return std::make_unique<InputChooser>(
      InputPaths{
          .wayland = wayland != nullptr,
          .virtualPointer = [wayland] { return CreateVirtualPointerInput(wayland); },
          .kdeFakeInput = [wayland] { return CreateKdeFakeInput(wayland); },
          .portal =
              [onLost](std::function<void(PortalAnswer)> answered) {
                return AskPortalForInput(RestoreTokenFile(RestoreTokenFile::DefaultPath()), onLost,
                                         std::move(answered));
              },
          .xtest = [] { return CreateXTestInput(); },
      },
      std::move(chosen), std::move(failed));
}
