// The Qt backend's timer driver against what every driver promises.
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>

#include "platform/Timer.h"
#include "tests/support/TimerDriverContract.h"

// Handles events as the program's loop would, until the time is up or `done` holds.
void RunLoopFor(MonotonicClock::duration span, const std::function<bool()>& done) {
  const auto end = MonotonicClock::now() + span;
  while (MonotonicClock::now() < end && !(done && done())) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
}
