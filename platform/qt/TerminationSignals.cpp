#include "platform/qt/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

namespace {

// The signal handler's only state. A handler may read only lock-free atomics safely, and it may
// run on any of the process's threads.
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Signals the kernel raises for the program's own faults: caught only when another process sends
// them.
constexpr std::array kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

bool IsFault(int signal) {
  for (int fault : kFaultSignals) {
    if (signal == fault) return true;
  }
  return false;
}

std::vector<int> EndingSignals() {
  std::vector<int> ending = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,   SIGUSR2,
                             SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU,
                             SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,     SIGPWR};
  ending.insert(ending.end(), kFaultSignals.begin(), kFaultSignals.end());
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) ending.push_back(realTime);
  return ending;
}

void OnSignal(int signal, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  // A positive code is the kernel's report of a fault; our own abort() comes from our own pid.
  if (IsFault(signal) && (info->si_code > 0 || info->si_pid == getpid())) {
    std::signal(signal, SIG_DFL);
    raise(signal);
  } else {
    const char byte = 1;
    // Non-blocking: a storm of signals must not hang the handler once the socket is full.
    [[maybe_unused]] const auto written = write(writeEnd.load(), &byte, 1);
  }
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) return;
  previousWriteEnd_ = writeEnd.exchange(fds_[0]);
  notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });

  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int signal : EndingSignals()) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0) continue;
    // Ignored by whoever started the program (SIGHUP under nohup): it stays ignored.
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    if (sigaction(signal, &action, nullptr) == 0) previous_.emplace_back(signal, before);
  }
}

TerminationSignals::~TerminationSignals() {
  for (const auto& [signal, before] : previous_) sigaction(signal, &before, nullptr);
  if (fds_[0] >= 0) writeEnd = previousWriteEnd_;
  notifier_.reset();
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void TerminationSignals::Drain() {
  char bytes[64];
  bool signalled = false;
  while (read(fds_[1], bytes, sizeof bytes) > 0) signalled = true;
  if (signalled) onSignal_();
}
