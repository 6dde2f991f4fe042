#pragma once
// Cancellation and deadlines passed down a call tree. A Context is a cheap,
// copyable handle; cancelling a parent cancels every child. Blocking work
// (curl transfers, child processes, sqlite statements, waits) hooks done
// through onDone() or waits on it. A Context also carries values under
// typed keys (WithValue), which every context made from it sees.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform {

using Clock = std::chrono::steady_clock;
using CancelFunc = std::function<void()>;

struct ContextState;

// One slot for a value of type T. A key is told apart by its address, so
// each kind of value has one key object with static storage duration.
template <class T>
class ContextKey {
 public:
  explicit constexpr ContextKey(std::string_view name) : name_(name) {}
  ContextKey(const ContextKey&) = delete;
  ContextKey& operator=(const ContextKey&) = delete;
  constexpr std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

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

  // The value stored under key by this context or the nearest one it was
  // made from; null when none was. It lives as long as any context holding it.
  template <class T>
  const T* value(const ContextKey<T>& key) const {
    return static_cast<const T*>(findValue(&key));
  }

 private:
  struct ValueNode;
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
  template <class T>
  friend Context WithValue(const Context& parent, const ContextKey<T>& key, T value);

  Context(std::shared_ptr<ContextState> s, std::shared_ptr<const ValueNode> values)
      : state_(std::move(s)), values_(std::move(values)) {}
  const void* findValue(const void* key) const;
  Context withValue(const void* key, std::shared_ptr<const void> value) const;

  std::shared_ptr<ContextState> state_;  // null for Background
  // Newest first; shared by every context made from this one, never changed.
  std::shared_ptr<const ValueNode> values_;
};

// The same cancellation and deadline as parent, with value under key (hiding
// what parent holds there). Children made from the result carry it too.
template <class T>
Context WithValue(const Context& parent, const ContextKey<T>& key, T value) {
  return parent.withValue(&key, std::make_shared<const T>(std::move(value)));
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent);
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout);

// The two error values a context ends with (compare with is(err, ...)).
const Error& ErrCanceled();          // "context canceled"
const Error& ErrDeadlineExceeded();  // "context deadline exceeded"

}  // namespace orbilune::platform
