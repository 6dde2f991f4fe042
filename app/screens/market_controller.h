#pragma once
// The skill market page's flow: the three loads (local skills, the built-in
// tools, the outside market), load-more, one install at a time and deleting
// a local skill. Only the newest load of a source applies its reply and
// ends its loading state, so a late answer to an older search never
// replaces newer results.

#include <QString>

#include <cstdint>
#include <optional>

#include "app/core/state_notifier.h"
#include "app/screens/market_model.h"

namespace orbilune::app::services {
class MarketService;
}

namespace orbilune::app::screens {

class MarketController : public core::StateNotifier<MarketState> {
  Q_OBJECT
 public:
  explicit MarketController(services::MarketService& market, QObject* parent = nullptr);

  // The three first loads side by side.
  void start();
  void fetchLocal();
  void fetchOfficial();
  void fetchMarket(bool append = false, const QString& query = {});
  // The next market page (never with the search term), when one is due and
  // no market load runs.
  void loadMore();
  // Re-runs the selected source's load (the market without a query).
  void refresh();

  // A re-choice counts: a source with no cards or a failed last load loads.
  void chooseSource(const QString& source);
  void chooseCategory(const QString& category);
  // Filters every source; only the market fetches for it.
  void search(const QString& text);

  bool isInstalled(const QString& cardId) const { return isSkillInstalled(state(), cardId); }
  // Ignored while an install runs and for cards of no installable kind.
  // Taken by value: the card a view hands over may go with the redraw.
  void install(MarketCard card);
  // After the user confirmed.
  void remove(MarketCard card);

 signals:
  // A one-off outcome for a snack bar.
  void notice(const QString& text, bool success);

 private:
  void installWith(MarketCard card, bool fromMarket);

  services::MarketService& service_;
  uint64_t localLoad_ = 0;
  uint64_t officialLoad_ = 0;
  uint64_t marketLoad_ = 0;
};

}  // namespace orbilune::app::screens
