#pragma once

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Every signal whose default action would end the process (SIGTERM, SIGINT, SIGHUP, SIGQUIT,
// SIGUSR1, SIGPIPE, SIGALRM ...) is turned into a call of onSignal from the event loop. A signal
// that comes while a click holds the button down is therefore served after the release, and the
// program ends the way it chooses rather than with the button left pressed in the display server.
// A fault of the program's own (a crash, its own abort) keeps its default action, and a signal
// ignored when the program started (SIGHUP under nohup) stays ignored. Destroyed, it gives each
// signal back the action it had before (an instance made earlier serves them again).
class TerminationSignals {
 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void Drain();

  int fds_[2] = {-1, -1};
  // What an instance made before this one had, given back as this one goes.
  std::vector<std::pair<int, struct sigaction>> previous_;
  int previousWriteEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> onSignal_;
};
