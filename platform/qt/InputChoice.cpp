// The one place that knows every Linux way to click, and in which order they are tried.
#include "platform/qt/InputChoice.h"

#include <cstdio>
#include <stdexcept>

#include "platform/portal/PortalInput.h"
#include "platform/wayland/KdeFakeInput.h"
#include "platform/wayland/VirtualPointerInput.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/x11/XTestInput.h"

namespace {

constexpr const char* kNoWaylandPath =
    "This Wayland desktop offers Quenvar no way to click its windows: it has neither the wlroots "
    "virtual pointer, nor KDE's fake input, nor the desktop portal's remote desktop.";

constexpr const char* kX11WindowsOnly =
    "Quenvar clicks through XWayland instead, so its clicks reach only the windows of X11 "
    "programs: native Wayland windows, Quenvar's own included, do not receive them.";

}  // namespace

InputChoice ChooseInput(const InputPaths& paths) {
  if (!paths.wayland) return {paths.xtest(), ""};  // an X11 session: the X server's XTest
  // A Wayland session: the first native way the compositor offers.
  if (auto input = paths.virtualPointer()) return {std::move(input), ""};  // wlroots compositors
  if (auto input = paths.kdeFakeInput()) return {std::move(input), ""};    // KWin, if authorised
  std::string why = kNoWaylandPath;
  try {
    if (auto input = paths.portal()) return {std::move(input), ""};  // GNOME, KDE without grant
  } catch (const InputNotGranted& refusal) {
    why = refusal.what();
  }
  // None: X11 programs through XWayland are all that can still be clicked, if it runs.
  try {
    return {paths.xtest(), why + " " + kX11WindowsOnly};
  } catch (const std::exception& noX) {
    throw std::runtime_error(why +
                             " Nor can it click X11 programs through XWayland: " + noX.what());
  }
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

InputChoice CreateSystemInput(const DesktopSession& session, const InputLostHandler& onLost) {
  const auto& wayland = session.wayland;
  return ChooseInput({
      .wayland = wayland != nullptr,
      .virtualPointer = [&] { return CreateVirtualPointerInput(wayland); },
      .kdeFakeInput = [&] { return CreateKdeFakeInput(wayland); },
      .portal = [&] { return CreatePortalInput(onLost); },
      .xtest = [] { return CreateXTestInput(); },
  });
}
