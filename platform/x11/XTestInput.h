#pragma once

#include <stdexcept>

// No X display can be opened, so no window can be shown either.
class XDisplayUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
