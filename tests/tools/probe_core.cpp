#include "probe_core.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace probe {
namespace {

const char* probeName = "probe";
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

// True while standard input is open; whatever arrives on it is ignored.
bool StdinStillOpen() {
  char buffer[256];
  const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
}

}  // namespace

void Start(const char* name) {
  probeName = name;
  if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    Fail(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", probeName, message.c_str());
  std::exit(2);
}

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void Print(const char* format, ...) {
  va_list values;
  va_start(values, format);
  const int printed = std::vprintf(format, values);
  va_end(values);
  if (printed < 0 || std::fflush(stdout) != 0) std::exit(0);
}

bool ParseRect(const char* text, Rect& rect) {
  char tail = 0;
  return std::sscanf(text, "%d,%d,%d,%d%c", &rect.x, &rect.y, &rect.width, &rect.height, &tail) ==
             4 &&
         rect.width > 0 && rect.height > 0;
}

Wakeup Wait(int displayFd) {
  pollfd fds[3] = {{displayFd, POLLIN, 0}, {signalPipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  if (poll(fds, 3, -1) < 0) {
    if (errno == EINTR) return {};
    Fail(std::string("poll failed: ") + std::strerror(errno));
  }
  return {fds[0].revents, fds[1].revents != 0 || (fds[2].revents != 0 && !StdinStillOpen())};
}

}  // namespace probe
