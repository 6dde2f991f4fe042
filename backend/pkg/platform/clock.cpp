/*
 * Supplies wall time through one interface, either from the system or from a value set by hand.
 * FakeClock guards its time with a mutex, so one thread can move it while others read.
 */
#include "pkg/platform/clock.h"

#include <stdexcept>
#include <string>

namespace orbilune::platform {
namespace {

class SystemClock final : public WallClock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

std::shared_ptr<const WallClock> systemClock() {
  static const std::shared_ptr<const WallClock> clock = std::make_shared<SystemClock>();
  return clock;
}

std::shared_ptr<const WallClock> requireClock(std::shared_ptr<const WallClock> clock, std::string_view owner) {
  if (!clock) throw std::invalid_argument(std::string(owner) + " needs a clock");
  return clock;
}

std::chrono::system_clock::time_point FakeClock::now() const {
  std::lock_guard lock(nowMutex_);
  return now_;
}

void FakeClock::set(std::chrono::system_clock::time_point t) {
  std::lock_guard lock(nowMutex_);
  now_ = t;
}

void FakeClock::advance(std::chrono::system_clock::duration d) {
  std::lock_guard lock(nowMutex_);
  // A negative duration moves the clock back, as nothing here forces time to go forward.
  now_ += d;
}

}  // namespace orbilune::platform
