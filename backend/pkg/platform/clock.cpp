#include "pkg/platform/clock.h"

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
  now_ += d;
}

}  // namespace orbilune::platform
