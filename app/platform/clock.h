#pragma once
// The time as the app reads it. Code that stamps or compares times takes a
// Clock, so tests set the moment instead of waiting for it.

#include <QDateTime>

#include <mutex>

namespace orbilune::app::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
};

class SystemClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock that stands still until it is set or advanced; safe to read from
// any thread.
class SettableClock final : public Clock {
 public:
  explicit SettableClock(QDateTime at = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) : at_(std::move(at)) {}
  QDateTime now() const override {
    std::lock_guard lock(atMutex_);
    return at_;
  }
  void set(const QDateTime& at) {
    std::lock_guard lock(atMutex_);
    at_ = at;
  }
  void advance(qint64 ms) {
    std::lock_guard lock(atMutex_);
    at_ = at_.addMSecs(ms);
  }

 private:
  mutable std::mutex atMutex_;  // guards at_
  QDateTime at_;
};

// The process's system clock.
Clock& systemClock();

}  // namespace orbilune::app::platform
