#pragma once
// The skill market page's state and the pure rules over it: which cards
// count as installed, the category and search filter, and what the content
// area shows.

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "app/models/market_card.h"

namespace orbilune::app::screens {

using models::MarketCard;

inline const QString kSourceLocal = QStringLiteral("local");
inline const QString kSourceOfficial = QStringLiteral("official");
inline const QString kSourceMarket = QStringLiteral("thirdparty");

struct MarketState {
  QString source = kSourceLocal;
  QString category = QStringLiteral("all");
  QString search;
  bool loadingOfficial = false;
  bool loadingMarket = false;
  bool loadingLocal = false;
  bool installing = false;
  std::optional<QString> installingId;
  std::optional<QString> officialError;
  std::optional<QString> marketError;
  std::optional<QString> localError;
  int marketOffset = 0;
  int marketTotal = 0;
  std::vector<MarketCard> official;
  std::vector<MarketCard> market;
  std::vector<MarketCard> local;
  QSet<QString> localIds;
  bool operator==(const MarketState&) const = default;
};

// The selected source's cards (built-in ones for an unknown source).
const std::vector<MarketCard>& currentCards(const MarketState& state);
bool isSkillInstalled(const MarketState& state, const QString& cardId);
// More market pages are due and the market is shown.
bool hasMorePages(const MarketState& state);
// The cards of the category ("all" keeps every one) whose name or
// description holds the search text, ignoring case; in list order.
std::vector<MarketCard> filterCards(const std::vector<MarketCard>& cards, const QString& category,
                                    const QString& search);

enum class MarketContentKind { loading, error, empty, cards };
struct MarketContent {
  MarketContentKind kind = MarketContentKind::cards;
  // The loading message or the error's text.
  QString text;
  bool operator==(const MarketContent&) const = default;
};
// Loading over error over empty over the cards.
MarketContent contentFor(const MarketState& state);

}  // namespace orbilune::app::screens
