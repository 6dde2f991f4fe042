/*
 * Answers the page's questions from a given state without changing it. The selected source decides
 * which cards, loading flag and error count; an id's prefix decides how a card is found to be
 * installed.
 */
#include "app/screens/market_model.h"

#include <algorithm>

namespace orbilune::app::screens {

// Returns a reference into the state, valid only as long as that state lives and its lists stay
// unchanged.
const std::vector<MarketCard>& currentCards(const MarketState& state) {
  if (state.source == kSourceMarket) return state.market;
  if (state.source == kSourceLocal) return state.local;
  return state.official;
}

bool isSkillInstalled(const MarketState& state, const QString& cardId) {
  if (cardId.startsWith(models::kBuiltinCardPrefix)) {
    const QString raw = cardId.mid(models::kBuiltinCardPrefix.size());
    // A match anywhere in a local id is enough: "pdf" counts as installed when a local id is
    // "my-pdf-1".
    return std::ranges::any_of(state.localIds, [&](const QString& id) { return id.contains(raw); });
  }
  if (cardId.startsWith(models::kMarketCardPrefix)) {
    // Looks only at the market pages loaded so far, so a card not yet fetched counts as not
    // installed.
    return std::ranges::any_of(state.market,
                               [&](const MarketCard& card) { return card.id == cardId && card.isInstalled; });
  }
  return state.localIds.contains(cardId);
}

bool hasMorePages(const MarketState& state) {
  // With 20 of 45 cards fetched more are due; at 45 of 45 none are.
  return state.source == kSourceMarket && state.marketOffset < state.marketTotal;
}

std::vector<MarketCard> filterCards(const std::vector<MarketCard>& cards, const QString& category,
                                    const QString& search) {
  const QString needle = search.toLower();
  std::vector<MarketCard> shown;
  for (const MarketCard& card : cards) {
    if (category != u"all" && card.category != category) continue;
    if (!needle.isEmpty() && !card.name.toLower().contains(needle) && !card.desc.toLower().contains(needle)) continue;
    shown.push_back(card);
  }
  return shown;
}

MarketContent contentFor(const MarketState& state) {
  const bool market = state.source == kSourceMarket;
  const bool local = state.source == kSourceLocal;
  const bool loading = market ? state.loadingMarket : local ? state.loadingLocal : state.loadingOfficial;
  if (loading) {
    return {MarketContentKind::loading, market  ? QStringLiteral("正在加载市场技能...")
                                        : local ? QStringLiteral("正在加载本地技能...")
                                                : QStringLiteral("正在加载内置技能...")};
  }
  const auto& error = market ? state.marketError : local ? state.localError : state.officialError;
  if (error) return {MarketContentKind::error, *error};
  // Judged before category and search are applied, so a filter that matches nothing still yields
  // the cards kind, not empty.
  if (currentCards(state).empty()) return {MarketContentKind::empty, {}};
  return {MarketContentKind::cards, {}};
}

}  // namespace orbilune::app::screens
