/*
 * Provides the shared real clock and the fake that tests drive by hand. In the fake, waitFor,
 * advance and awaitWaiters meet on one mutex and one condition variable, so each change notifies
 * everyone and each waiter rechecks its own condition.
 */
#include "pkg/platform/steady_clock.h"

namespace orbilune::platform {
namespace {

class SystemSteadyClock final : public SteadyClock {
 public:
  Clock::time_point now() const override { return Clock::now(); }
  bool waitFor(const Context& ctx, Clock::duration d) const override { return ctx.waitFor(d); }
};

}  // namespace

std::shared_ptr<const SteadyClock> steadyClock() {
  // A function-local static is initialised once, even when threads make the first call together.
  static const std::shared_ptr<const SteadyClock> clock = std::make_shared<SystemSteadyClock>();
  return clock;
}

Clock::time_point FakeSteadyClock::now() const {
  std::lock_guard lk(mu_);
  return now_;
}

bool FakeSteadyClock::waitFor(const Context& ctx, Clock::duration d) const {
  // Registered before the lock is taken: the callback runs at once when ctx
  // has already ended, and it takes the lock itself.
  const Context::Registration woken = ctx.onDone([this] {
    std::lock_guard lk(mu_);
    changed_.notify_all();
  });
  bool ended = false;
  {
    std::unique_lock lk(mu_);
    // The target is fixed on entry: at 10 s with d of 5 s it is 15 s, so advancing by 3 s and then
    // 2 s ends the wait.
    const Clock::time_point until = now_ + d;
    ++waiters_;
    // Wakes awaitWaiters, which shares this condition variable.
    changed_.notify_all();
    changed_.wait(lk, [&] { return ctx.isDone() || now_ >= until; });
    --waiters_;
    ended = ctx.isDone();
  }
  return ended;
}

void FakeSteadyClock::advance(Clock::duration d) {
  std::lock_guard lk(mu_);
  now_ += d;
  changed_.notify_all();
}

void FakeSteadyClock::awaitWaiters(std::size_t n) const {
  std::unique_lock lk(mu_);
  changed_.wait(lk, [&] { return waiters_ >= n; });
}

}  // namespace orbilune::platform
