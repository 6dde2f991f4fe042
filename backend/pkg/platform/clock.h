#pragma once
// The wall clock behind an interface, so code that stamps times can be
// driven by a settable clock in tests. (platform::Clock, in context.h, is
// the steady clock that deadlines are measured on.)

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace orbilune::platform {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// The system's real-time clock; one shared instance.
std::shared_ptr<const WallClock> systemClock();

// clock itself; throws std::invalid_argument naming owner when it is null.
// Every clock comes from the Env, so a missing one is a wiring fault, found
// at construction rather than at the first timestamp.
std::shared_ptr<const WallClock> requireClock(std::shared_ptr<const WallClock> clock, std::string_view owner);

// A clock that stands still until it is set or advanced. Thread-safe.
class FakeClock final : public WallClock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point start = {}) : now_(start) {}

  std::chrono::system_clock::time_point now() const override;
  void set(std::chrono::system_clock::time_point t);
  void advance(std::chrono::system_clock::duration d);

 private:
  mutable std::mutex nowMutex_;  // guards now_
  std::chrono::system_clock::time_point now_;
};

}  // namespace orbilune::platform
