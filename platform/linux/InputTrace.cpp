#include "platform/linux/InputTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool TraceAsked() {
  const char* value = std::getenv("QUENVAR_DEBUG_INPUT");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

bool InputTraceOn() {
  static const bool on = TraceAsked();
  return on;
}

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

std::string MillisecondsSince(long long since) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(MonotonicNs() - since) / 1e6);
  return text;
}

void TraceInput(const std::string& what) {
  const long long now = MonotonicNs();
  // One formatted call: glibc writes it to the unbuffered stderr at once, as one line.
  std::fprintf(stderr, "quenvar-input %lld.%09lld %s\n", now / 1'000'000'000LL,
               now % 1'000'000'000LL, what.c_str());
}
