#pragma once
// A notifier over one immutable value. setState replaces the value and
// notifies, but only when the new value differs from the old one (for
// values that can be compared), so setting what is already there wakes no
// watcher.

#include <concepts>
#include <utility>

#include "app/core/notifier.h"

namespace orbilune::app::core {

template <class T>
class StateNotifier : public Notifier {
 public:
  explicit StateNotifier(T initial, QObject* parent = nullptr) : Notifier(parent), state_(std::move(initial)) {}

  const T& state() const { return state_; }

 protected:
  void setState(T next) {
    if constexpr (std::equality_comparable<T>) {
      if (next == state_) return;
    }
    state_ = std::move(next);
    emit changed();
  }

 private:
  T state_;
};

}  // namespace orbilune::app::core
