#pragma once
// The skill market's root routes: the server's skills (/skills), the outside
// market as the server relays it (/market/skills), installing from either
// and deleting a local skill.

#include <QString>

#include <optional>
#include <variant>
#include <vector>

#include "app/core/pending.h"
#include "app/models/market_card.h"

namespace orbilune::app::services {

class ApiService;

// One market page. The server's total, else the number of items.
struct MarketPage {
  std::vector<models::MarketCard> cards;
  int total = 0;
};

// Failures are texts: the HTTP error's, or the reply's shape.
template <class T>
using MarketCall = core::Pending<T, QString>;

// A load answers none when the reply is not a 200 with a body: the page
// then changes nothing but its loading flag.
class MarketService {
 public:
  static constexpr int kPageSize = 20;

  explicit MarketService(ApiService& api) : api_(api) {}

  MarketCall<std::optional<std::vector<models::MarketCard>>> localSkills();
  // The built-in tools among the server's skills, in reply order.
  MarketCall<std::optional<std::vector<models::MarketCard>>> builtinSkills();
  // An empty query sends no q.
  MarketCall<std::optional<MarketPage>> marketSkills(int offset, const QString& query = {});
  // The reply's status on success.
  MarketCall<int> installFromMarket(const QString& marketId);
  MarketCall<int> createSkill(const QString& name, const QString& description);
  MarketCall<std::monostate> deleteSkill(const QString& id);

 private:
  MarketCall<std::optional<std::vector<models::MarketCard>>> serverSkills(bool builtinOnly);

  ApiService& api_;
};

}  // namespace orbilune::app::services
