#pragma once

#include <memory>

#include "platform/SystemInput.h"
#include "platform/linux/wayland/WaylandConnection.h"

// Clicks through KDE's org_kde_kwin_fake_input, which KWin offers only to a program whose desktop
// entry names it in X-KDE-Wayland-Interfaces. Null when the compositor does not offer it.
std::unique_ptr<SystemInput> CreateKdeFakeInput(std::shared_ptr<WaylandConnection> connection);
