#pragma once

#include <string>

// A line on stderr for each step a click takes towards the desktop, stamped with CLOCK_MONOTONIC
// (the clock the display servers stamp input with), when QUENVAR_DEBUG_INPUT=1: for finding where
// the clicks of a run go. Callers test InputTraceOn() first, so that a run without it builds no
// text.
bool InputTraceOn();
void TraceInput(const std::string& what);

// Milliseconds since `since` (a CLOCK_MONOTONIC reading in nanoseconds, MonotonicNs()), as text.
long long MonotonicNs();
std::string MillisecondsSince(long long since);
