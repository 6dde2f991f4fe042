/*
 * Runs the skill page's loads, installs and deletions against the market service and publishes
 * each step as a new state. Every load takes a number from its source's own counter, marks that
 * source as loading and clears its old error; the reply is applied only if the number is still the
 * newest. The three sources therefore load independently, and a newer request simply overtakes an
 * older one. Installing and deleting end with a notice and then reload the lists they affect.
 */
#include "app/screens/market_controller.h"

#include "app/core/guard.h"
#include "app/services/market_service.h"

namespace orbilune::app::screens {

namespace {
const QString kLoadFailed = QStringLiteral("加载失败: ");
}

MarketController::MarketController(services::MarketService& market, QObject* parent)
    : core::StateNotifier<MarketState>(MarketState{}, parent), service_(market) {}

void MarketController::start() {
  fetchLocal();
  fetchOfficial();
  fetchMarket();
}

void MarketController::fetchLocal() {
  const uint64_t load = ++localLoad_;
  MarketState s = state();
  s.loadingLocal = true;
  s.localError.reset();
  setState(std::move(s));
  service_.localSkills().then(core::Guard(this), [this, load](const auto& r) {
    // If load 1 is still out when load 2 starts, the counter stands at 2 and the reply to load 1
    // is dropped here. It must not clear the loading flag either, as that now belongs to load 2.
    if (load != localLoad_) return;
    MarketState s = state();
    s.loadingLocal = false;
    if (!r) {
      s.localError = kLoadFailed + r.error();
    } else if (*r) {
      // The reply is an optional inside the result: a successful but empty one skips this branch
      // and keeps the cards of the earlier load. The ids are rebuilt along with the cards because
      // the installed check reads them.
      s.local = **r;
      s.localIds.clear();
      for (const MarketCard& card : s.local) s.localIds.insert(card.id);
    }
    setState(std::move(s));
  });
}

void MarketController::fetchOfficial() {
  const uint64_t load = ++officialLoad_;
  MarketState s = state();
  s.loadingOfficial = true;
  s.officialError.reset();
  setState(std::move(s));
  service_.builtinSkills().then(core::Guard(this), [this, load](const auto& r) {
    if (load != officialLoad_) return;
    MarketState s = state();
    s.loadingOfficial = false;
    if (!r) {
      s.officialError = kLoadFailed + r.error();
    } else if (*r) {
      s.official = **r;
    }
    setState(std::move(s));
  });
}

void MarketController::fetchMarket(bool append, const QString& query) {
  const uint64_t load = ++marketLoad_;
  MarketState s = state();
  s.loadingMarket = true;
  s.marketError.reset();
  // Only an append continues from the stored offset; any other load starts at 0 and replaces the
  // list.
  const int offset = append ? s.marketOffset : 0;
  setState(std::move(s));
  service_.marketSkills(offset, query).then(core::Guard(this), [this, load, append](const auto& r) {
    if (load != marketLoad_) return;
    MarketState s = state();
    s.loadingMarket = false;
    if (!r) {
      s.marketError = kLoadFailed + r.error();
    } else if (*r) {
      const services::MarketPage& page = **r;
      const int count = static_cast<int>(page.cards.size());
      if (append) {
        s.market.insert(s.market.end(), page.cards.begin(), page.cards.end());
        // Advances by the cards received, not by a fixed page size. A first page of 20 sets the
        // offset to 20, and an appended page of 15 moves it to 35.
        s.marketOffset += count;
      } else {
        s.market = page.cards;
        s.marketOffset = count;
      }
      s.marketTotal = page.total;
    }
    setState(std::move(s));
  });
}

void MarketController::loadMore() {
  // Without this, a second request would start from the same offset as the one still under way.
  if (state().loadingMarket) return;
  if (state().marketOffset < state().marketTotal) fetchMarket(true);
}

void MarketController::refresh() {
  const QString& source = state().source;
  if (source == kSourceMarket) {
    fetchMarket();
  } else if (source == kSourceLocal) {
    fetchLocal();
  } else {
    fetchOfficial();
  }
}

void MarketController::chooseSource(const QString& source) {
  MarketState s = state();
  s.source = source;
  setState(std::move(s));
  // Read again after setState, so the check below sees the new source. A source whose load is
  // still out and has no cards yet is loaded afresh, and the earlier reply is then dropped.
  const MarketState& now = state();
  const bool failed = source == kSourceMarket  ? now.marketError.has_value()
                      : source == kSourceLocal ? now.localError.has_value()
                                               : now.officialError.has_value();
  if (currentCards(now).empty() || failed) refresh();
}

void MarketController::chooseCategory(const QString& category) {
  MarketState s = state();
  s.category = category;
  setState(std::move(s));
}

void MarketController::search(const QString& text) {
  MarketState s = state();
  s.search = text;
  setState(std::move(s));
  if (state().source == kSourceMarket) fetchMarket(false, text);
}

void MarketController::install(MarketCard card) {
  if (state().installing) return;
  // The id's prefix decides the way: a built-in tool is created as a skill from its name and
  // description, a market card is installed by its market id.
  if (card.id.startsWith(models::kBuiltinCardPrefix)) {
    installWith(std::move(card), false);
  } else if (card.id.startsWith(models::kMarketCardPrefix)) {
    if (card.marketId.isEmpty()) return;
    installWith(std::move(card), true);
  }
}

void MarketController::installWith(MarketCard card, bool fromMarket) {
  MarketState s = state();
  s.installing = true;
  s.installingId = card.id;
  setState(std::move(s));
  auto call = fromMarket ? service_.installFromMarket(card.marketId) : service_.createSkill(card.name, card.desc);
  call.then(core::Guard(this), [this, name = card.name, fromMarket](const auto& r) {
    MarketState s = state();
    s.installing = false;
    s.installingId.reset();
    // The install lock is lifted before the outcome is looked at, so no result can leave
    // installing blocked.
    setState(std::move(s));
    if (!r) {
      emit notice(QStringLiteral("安装失败: ") + r.error(), false);
      return;
    }
    if (*r != 200 && *r != 201) return;
    emit notice(name + QStringLiteral(" 安装成功"), true);
    // Market cards carry their own installed flag, so that list is fetched again. Built-in cards
    // are judged by the local ids, which the local load renews in both cases.
    if (fromMarket) fetchMarket();
    fetchLocal();
  });
}

void MarketController::remove(MarketCard card) {
  service_.deleteSkill(card.id).then(core::Guard(this), [this](const auto& r) {
    if (!r) {
      emit notice(QStringLiteral("删除失败: ") + r.error(), false);
      return;
    }
    emit notice(QStringLiteral("技能已删除"), true);
    fetchLocal();
  });
}

}  // namespace orbilune::app::screens
