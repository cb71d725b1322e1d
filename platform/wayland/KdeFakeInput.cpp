// Placeholder until the KDE fake input backend replaces this file: no KDE path in this build.
#include "platform/wayland/KdeFakeInput.h"

std::unique_ptr<SystemInput> CreateKdeFakeInput(std::shared_ptr<WaylandConnection> /*connection*/) {
  return nullptr;
}
