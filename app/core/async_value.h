#pragma once
// The state of a value that arrives later: loading, a value, or an error.
// FutureNotifier holds one for a call it starts itself (a future provider).

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/core/pending.h"
#include "app/core/state_notifier.h"

namespace orbilune::app::core {

template <class T, class E = std::string>
class AsyncValue {
 public:
  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue v;
    v.value_ = std::move(value);
    return v;
  }
  static AsyncValue error(E error) {
    AsyncValue v;
    v.error_ = std::move(error);
    return v;
  }

  bool isLoading() const { return !value_ && !error_; }
  bool hasValue() const { return value_.has_value(); }
  bool hasError() const { return error_.has_value(); }
  const T& value() const { return *value_; }
  const E& error() const { return *error_; }

  bool operator==(const AsyncValue&) const = default;

 private:
  AsyncValue() = default;
  std::optional<T> value_;
  std::optional<E> error_;
};

// Starts start() at once and on refresh(); the state follows the latest
// call only, so an older reply that arrives late changes nothing.
template <class T, class E = std::string>
class FutureNotifier : public StateNotifier<AsyncValue<T, E>> {
 public:
  using Start = std::function<Pending<T, E>()>;

  explicit FutureNotifier(Start start, QObject* parent = nullptr)
      : StateNotifier<AsyncValue<T, E>>(AsyncValue<T, E>::loading(), parent), start_(std::move(start)) {
    refresh();
  }

  void refresh() {
    const int call = ++calls_;
    this->setState(AsyncValue<T, E>::loading());
    start_().then(Guard(this), [this, call](const typename Pending<T, E>::Outcome& outcome) {
      if (call != calls_) return;
      this->setState(outcome ? AsyncValue<T, E>::data(*outcome) : AsyncValue<T, E>::error(outcome.error()));
    });
  }

 private:
  Start start_;
  int calls_ = 0;
};

}  // namespace orbilune::app::core
