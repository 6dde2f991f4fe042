#pragma once
// The steady clock behind an interface, so a duration or a wait can be
// driven by a fake in tests. Context deadlines (context.h) still run on the
// real one; a wait that must be fakeable goes through SteadyClock::waitFor.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pkg/platform/context.h"

namespace orbilune::platform {

class SteadyClock {
 public:
  virtual ~SteadyClock() = default;
  virtual Clock::time_point now() const = 0;
  // Blocks until d has passed on this clock or ctx ends; true when ctx
  // ended first (as Context::waitFor).
  virtual bool waitFor(const Context& ctx, Clock::duration d) const = 0;

  // Whole milliseconds since start on this clock.
  std::int64_t millisSince(Clock::time_point start) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count();
  }
};

// The system's steady clock; one shared instance.
std::shared_ptr<const SteadyClock> steadyClock();

// A steady clock that moves only when advanced; its waits end when the
// clock has been advanced past them or their context ends. Thread-safe.
class FakeSteadyClock final : public SteadyClock {
 public:
  explicit FakeSteadyClock(Clock::time_point start = {}) : now_(start) {}

  Clock::time_point now() const override;
  bool waitFor(const Context& ctx, Clock::duration d) const override;

  void advance(Clock::duration d);
  // Blocks until at least n calls are waiting on this clock, so a test
  // advances past a wait that has begun rather than one still to come.
  void awaitWaiters(std::size_t n) const;

 private:
  mutable std::mutex mu_;  // guards now_ and waiters_
  mutable std::condition_variable changed_;
  Clock::time_point now_;
  mutable std::size_t waiters_ = 0;
};

}  // namespace orbilune::platform
