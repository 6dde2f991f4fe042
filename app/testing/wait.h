#pragma once
// Runs the event loop until a condition holds, with a bound.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <chrono>

namespace orbilune::app::testing {

// True once done() holds; false when limit passed first.
template <class F>
bool spinUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(limit);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// Runs every event that is already due, a few turns deep, deferred
// deletions included (processEvents alone leaves those).
inline void settle(int turns = 5) {
  for (int i = 0; i < turns; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace orbilune::app::testing
