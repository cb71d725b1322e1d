#pragma once

#include <stdexcept>
#include <string>

// An error for a failed Win32 call: what the program was doing, then the system's own text for
// GetLastError().
std::runtime_error SystemError(const std::string& doing);
