/*
 * Runs a debounced preview and a full search over the same trimmed text, text_, and publishes both
 * through QuickSearchState. Each edit restarts one timer, and a successful preview reply is used
 * only if text_ is still the text it was asked for. A full search keeps searching true from
 * search() until it fails or searchClosed() is called, which blocks a second search meanwhile.
 */
#include "app/screens/quick_search_controller.h"

#include <algorithm>

#include "app/core/guard.h"

namespace orbilune::app::screens {

QuickSearchController::QuickSearchController(services::SaaSService& saas, QObject* parent)
    : StateNotifier(QuickSearchState{}, parent), saas_(saas) {
  debounce_.setSingleShot(true);
  // A coarse timer may fire up to 5 % early.
  debounce_.setTimerType(Qt::PreciseTimer);
}

void QuickSearchController::setText(const QString& text) {
  text_ = text.trimmed();
  debounce_.stop();
  // Drops the connection made for the previous text; otherwise each edit would add a lambda and
  // one timeout would run them all.
  disconnect(&debounce_, &QTimer::timeout, nullptr, nullptr);
  if (text_.size() >= 2) {
    connect(&debounce_, &QTimer::timeout, this, [this, q = text_] { loadPreview(q); });
    debounce_.start(kDebounceMs);
    return;
  }
  clearPreview();
}

void QuickSearchController::clearPreview() {
  QuickSearchState next = state();
  next.previewHits.clear();
  next.previewQuery.clear();
  setState(std::move(next));
}

void QuickSearchController::loadPreview(const QString& q) {
  if (text_ != q) return;
  searchWorkspace(saas_, q).then(core::Guard(this), [this, q](const core::Pending<std::vector<SearchHit>, QString>::Outcome& r) {
    QuickSearchState next = state();
    if (r) {
      // A reply for an older text changes nothing.
      if (text_ != q) return;
      // min() keeps the end iterator in range: 3 hits copy 3, 12 hits copy 5.
      next.previewHits.assign(r->begin(), r->begin() + static_cast<std::ptrdiff_t>(std::min(kPreviewHits, r->size())));
    } else {
      next.previewHits.clear();
    }
    next.previewQuery = q;
    setState(std::move(next));
  });
}

bool QuickSearchController::search() {
  const QString q = text_;
  if (q.isEmpty() || state().searching) return false;
  setSearching(true);
  searchWorkspace(saas_, q).then(core::Guard(this), [this, q](const core::Pending<std::vector<SearchHit>, QString>::Outcome& r) {
    if (!r) {
      setSearching(false);
      return emit searchFailed(r.error());
    }
    emit resultsReady(q, *r);
  });
  return true;
}

void QuickSearchController::searchClosed() { setSearching(false); }

void QuickSearchController::setSearching(bool searching) {
  QuickSearchState next = state();
  next.searching = searching;
  setState(std::move(next));
}

}  // namespace orbilune::app::screens
