#pragma once

#include <string>

// A line on stderr for each step a click takes towards the desktop, stamped with CLOCK_MONOTONIC
// (the clock the display servers stamp input with), when QUENVAR_DEBUG_INPUT=1: for finding where
// the clicks of a run go. Callers test InputTraceOn() first, so that a run without it builds no
// text.
bool InputTraceOn();
void TraceInput(const std::string& what);

// For timing a step: CLOCK_MONOTONIC now in nanoseconds, and the milliseconds since such a
// reading as text ("1.905 ms").
long long MonotonicNs();
std::string MillisecondsSince(long long since);
