#pragma once
// The load of a workbench page's lists, shared by its controllers: the
// loads are numbered so a late reply of an older one (a pull, a retry, the
// reload after a save) never replaces a newer one's, and a failure keeps
// the last good lists and reports its text. State has the members loading,
// failed, error, everLoaded and settled.

#include <QString>

#include <variant>

#include "app/core/guard.h"
#include "app/core/pending.h"
#include "app/core/state_notifier.h"

namespace orbilune::app::screens {

// A failure's text: its text(), or its text member.
template <class E>
QString loadErrorText(const E& error) {
  if constexpr (requires { error.text(); }) {
    return error.text();
  } else {
    return error.text;
  }
}

template <class State>
class WorkbenchLoadController : public core::StateNotifier<State> {
 protected:
  using core::StateNotifier<State>::StateNotifier;

  // Starts call and, when it is still the newest, hands its value to
  // apply(State&, const T&). The result ends with the load: true when it
  // worked and was the newest.
  template <class T, class E, class Apply>
  core::Pending<bool, std::monostate> runLoad(const core::Pending<T, E>& call, Apply apply) {
    core::Completer<bool, std::monostate> ended;
    const int number = ++loads_;
    State next = this->state();
    next.loading = true;
    next.failed = false;
    next.error.clear();
    this->setState(std::move(next));
    call.then(core::Guard(this), [this, number, ended, apply = std::move(apply)](
                                     const typename core::Pending<T, E>::Outcome& got) mutable {
      if (number != loads_) return ended.complete(false);
      State next = this->state();
      next.loading = false;
      next.settled = true;
      if (got) {
        apply(next, *got);
        next.everLoaded = true;
      } else {
        next.failed = true;
        next.error = loadErrorText(got.error());
      }
      this->setState(std::move(next));
      ended.complete(static_cast<bool>(got));
    });
    return ended.pending();
  }

 private:
  int loads_ = 0;
};

}  // namespace orbilune::app::screens
