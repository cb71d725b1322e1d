#pragma once

#include <memory>

#include "platform/SystemInput.h"

// Clicks through mouse_event, wherever the pointer is.
std::unique_ptr<SystemInput> CreateSystemInput();
