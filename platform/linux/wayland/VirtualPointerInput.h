#pragma once

#include <memory>

#include "platform/SystemInput.h"
#include "platform/linux/wayland/WaylandConnection.h"

// Clicks through the wlroots virtual pointer, zwlr_virtual_pointer_v1 (sway, Hyprland, river,
// wayfire and the other wlroots compositors). Null when the compositor does not offer it.
std::unique_ptr<SystemInput> CreateVirtualPointerInput(
    std::shared_ptr<WaylandConnection> connection);
