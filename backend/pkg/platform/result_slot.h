#pragma once
// Handing one result from a background task to a caller that waits for it
// only so long: at the deadline the caller goes on, and whatever the task
// returns later lands in a slot nobody reads.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/task_group.h"

namespace orbilune::platform {

template <class T>
class ResultSlot {
 public:
  // The first result wins; later ones are dropped.
  void set(Result<T> result) {
    {
      std::lock_guard lk(mu_);
      if (result_) return;
      result_.emplace(std::move(result));
    }
    cv_.notify_all();
  }

  // The result once set, or ctx's error when ctx ends first.
  Result<T> wait(const Context& ctx) {
    // Registered before locking: the callback takes mu_, and runs at once
    // when ctx has already ended.
    const Context::Registration wake = ctx.onDone([this] {
      std::lock_guard lk(mu_);
      cv_.notify_all();
    });
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return result_.has_value() || ctx.isDone(); });
    if (result_) return std::move(*result_);
    return fail(*ctx.err());
  }

 private:
  std::mutex mu_;  // guards result_
  std::condition_variable cv_;
  std::optional<Result<T>> result_;
};

// Runs fn on group with a context that ends after timeout, with ctx, or when
// the group shuts down, and waits for its result no longer than that. At the
// deadline it returns the context's error at once (ErrDeadlineExceeded(), or
// ErrCanceled() when ctx or the group was cancelled); fn keeps its thread
// until it returns, and its late result is dropped.
template <class T>
Result<T> runWithTimeout(TaskGroup& group, const Context& ctx, Clock::duration timeout,
                         std::function<Result<T>(Context)> fn) {
  auto [callCtx, cancel] = WithTimeout(ctx, timeout);
  auto slot = std::make_shared<ResultSlot<T>>();
  const bool started = group.spawn([slot, callCtx, cancel, fn = std::move(fn)](Context groupCtx) {
    const Context::Registration stop = groupCtx.onDone(cancel);
    try {
      slot->set(fn(callCtx));
    } catch (const std::exception& e) {
      slot->set(fail(std::string("task failed: ") + e.what()));
      throw;  // the group logs it
    } catch (...) {
      slot->set(fail("task failed: unknown exception"));
      throw;
    }
  });
  if (!started) {
    cancel();
    return fail(ErrCanceled());
  }
  Result<T> result = slot->wait(callCtx);
  cancel();  // a task still running sees the end of its call
  return result;
}

}  // namespace orbilune::platform
