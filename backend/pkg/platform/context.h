#pragma once
// Cancellation and deadlines in Go's context style. A Context is a cheap,
// copyable handle; cancelling a parent cancels every child. Blocking work
// (curl transfers, child processes, sqlite statements, waits) hooks done
// through onDone() or waits on it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pkg/platform/error.h"

namespace orbilune::platform {

using Clock = std::chrono::steady_clock;
using CancelFunc = std::function<void()>;

struct ContextState;

class Context {
 public:
  // Never cancelled, no deadline.
  static Context Background();

  // True once cancelled or past the deadline.
  bool isDone() const;
  // nullopt while running; then "context canceled" or "context deadline exceeded".
  std::optional<Error> err() const;
  std::optional<Clock::time_point> deadline() const;

  // Blocks until done or the timeout passes; true when done.
  bool waitFor(Clock::duration timeout) const;
  void wait() const;

  // Runs fn once when the context ends (at once, on this thread, if it
  // already has). The registration is removed when the returned handle is
  // destroyed, so callbacks never outlive what they capture.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&&) noexcept = default;
    Registration& operator=(Registration&&) noexcept = default;
    ~Registration();
    void reset();

   private:
    friend class Context;
    std::weak_ptr<ContextState> state_;
    uint64_t id_ = 0;
  };
  [[nodiscard]] Registration onDone(std::function<void()> fn) const;


 private:
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  explicit Context(std::shared_ptr<ContextState> s) : state_(std::move(s)) {}
  std::shared_ptr<ContextState> state_;  // null for Background
};

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);

// The two error values a context ends with (compare with is(err, ...)).
const Error& ErrCanceled();          // "context canceled"
const Error& ErrDeadlineExceeded();  // "context deadline exceeded"

}  // namespace orbilune::platform
