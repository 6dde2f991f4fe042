#pragma once
// Awaited calls. A Completer finishes one call with an outcome; the
// Pending it hands out runs continuations on the UI thread, always on a
// later turn of the event loop (never inside complete() or then()), and
// skips each continuation whose guard is no longer live.
//
//   api.get("/api/agents").then(core::Guard(this), [this](const ApiCall::Outcome& r) {
//     if (!r) return showError(r.error().text());
//     ...
//   });

#include <QCoreApplication>
#include <QMetaObject>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/guard.h"

namespace orbilune::app::core {

template <class T, class E>
class Completer;

template <class T, class E>
class Pending {
 public:
  using Outcome = std::expected<T, E>;
  using Continuation = std::function<void(const Outcome&)>;

  // Runs fn with the outcome once there is one, if guard is still live then.
  void then(Guard guard, Continuation fn) const {
    if (state_->outcome) {
      post(state_, std::move(guard), std::move(fn));
    } else {
      state_->waiting.emplace_back(std::move(guard), std::move(fn));
    }
  }
  void then(Continuation fn) const { then(Guard{}, std::move(fn)); }

  // A call that completes with fn's result for this call's outcome.
  template <class U>
  Pending<U, E> transform(std::function<std::expected<U, E>(const Outcome&)> fn) const {
    Completer<U, E> next;
    then([next, fn = std::move(fn)](const Outcome& o) mutable { next.complete(fn(o)); });
    return next.pending();
  }

  bool isDone() const { return state_->outcome.has_value(); }
  // The outcome once done, else null.
  const Outcome* outcome() const { return state_->outcome ? &*state_->outcome : nullptr; }

  // A call that is already over.
  static Pending done(Outcome outcome) {
    Completer<T, E> c;
    c.complete(std::move(outcome));
    return c.pending();
  }

 private:
  friend class Completer<T, E>;
  struct State {
    std::optional<Outcome> outcome;
    std::vector<std::pair<Guard, Continuation>> waiting;
  };

  explicit Pending(std::shared_ptr<State> state) : state_(std::move(state)) {}

  static void post(const std::shared_ptr<State>& state, Guard guard, Continuation fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state, guard = std::move(guard), fn = std::move(fn)] {
          if (guard.live()) fn(*state->outcome);
        },
        Qt::QueuedConnection);
  }

  std::shared_ptr<State> state_;
};

template <class T, class E>
class Completer {
 public:
  using Outcome = std::expected<T, E>;

  Completer() : state_(std::make_shared<State>()) {}

  Pending<T, E> pending() const { return Pending<T, E>(state_); }

  // The first outcome wins; later ones are ignored.
  void complete(Outcome outcome) {
    if (state_->outcome) return;
    state_->outcome = std::move(outcome);
    auto waiting = std::move(state_->waiting);
    state_->waiting.clear();
    for (auto& [guard, fn] : waiting) Pending<T, E>::post(state_, std::move(guard), std::move(fn));
  }
  bool isDone() const { return state_->outcome.has_value(); }

 private:
  using State = typename Pending<T, E>::State;
  std::shared_ptr<State> state_;
};

}  // namespace orbilune::app::core
