#pragma once
// The process's TZ for one scope: set (and tzset) when made, the old value
// back (and tzset) when gone, so local times in the test follow it.

#include <QByteArray>
#include <QtGlobal>

#include <ctime>
#include <optional>

namespace orbilune::app::testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const QByteArray& tz) {
    if (qEnvironmentVariableIsSet("TZ")) old_ = qgetenv("TZ");
    qputenv("TZ", tz);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      qputenv("TZ", *old_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<QByteArray> old_;
};

}  // namespace orbilune::app::testing
