#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/SystemInput.h"

// No X display can be opened, so no window can be shown there either.
class XDisplayUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws XDisplayUnavailable, saying why, unless the X display DISPLAY names can be opened.
// `alsoTried` (when not empty) says what else was tried first, for the message.
void RequireXDisplay(const std::string& alsoTried);

// Clicks through the X server's XTest extension, on a display connection of its own. Throws
// XDisplayUnavailable without a display, and std::runtime_error when the server lacks XTest.
std::unique_ptr<SystemInput> CreateXTestInput();
