#pragma once

#include <chrono>

// Sleeps until deadline on CLOCK_MONOTONIC, steady_clock's clock here. An absolute deadline keeps
// the wake-up exact even when a signal interrupts the sleep.
void SleepUntil(std::chrono::steady_clock::time_point deadline);
