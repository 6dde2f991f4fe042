#pragma once
// The state of a page that shows one list: loading (nothing to show yet),
// empty, an error (nothing good to show, a retry offered) or loaded. A
// reload keeps the last good list on screen, marked as reloading; a reload
// that fails keeps it too and only reports the failure.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "app/core/pending.h"
#include "app/core/state_notifier.h"

namespace orbilune::app::core {

enum class ListPhase { loading, empty, error, loaded };

template <class T>
struct ListState {
  ListPhase phase = ListPhase::loading;
  // The last list that arrived.
  std::vector<T> items;
  // The text of the latest failure; empty once a load succeeds.
  QString error;
  // A reload runs while the last good list shows.
  bool reloading = false;
  // Whether the first load has ended (well or not).
  bool settled = false;
  bool operator==(const ListState&) const = default;
};

// Starts the load at once and on reload(); only the latest call's reply
// counts, so a late reply of an earlier call changes nothing.
template <class T, class E>
class ListLoader : public StateNotifier<ListState<T>> {
 public:
  using Start = std::function<Pending<std::vector<T>, E>()>;
  using Describe = std::function<QString(const E&)>;

  ListLoader(Start start, Describe describe, QObject* parent = nullptr)
      : StateNotifier<ListState<T>>(ListState<T>{}, parent), start_(std::move(start)), describe_(std::move(describe)) {
    reload();
  }

  void reload() {
    const int call = ++calls_;
    ListState<T> next = this->state();
    if (hasGoodList_) {
      next.reloading = true;
    } else {
      next.phase = ListPhase::loading;
    }
    this->setState(std::move(next));
    start_().then(Guard(this), [this, call](const std::expected<std::vector<T>, E>& outcome) {
      if (call != calls_) return;
      ListState<T> next = this->state();
      next.reloading = false;
      next.settled = true;
      if (outcome) {
        hasGoodList_ = true;
        next.items = *outcome;
        next.error.clear();
        next.phase = next.items.empty() ? ListPhase::empty : ListPhase::loaded;
      } else {
        next.error = describe_(outcome.error());
        if (!hasGoodList_) next.phase = ListPhase::error;
      }
      this->setState(std::move(next));
    });
  }

 private:
  Start start_;
  Describe describe_;
  int calls_ = 0;
  bool hasGoodList_ = false;
};

}  // namespace orbilune::app::core
