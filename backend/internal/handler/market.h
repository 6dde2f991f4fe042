#pragma once
// The skill market routes: a paged search, one market skill, its
// installation and its installation status. A market skill shows as
// installed when a stored skill has its name.

#include <memory>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::service::skill {
class MarketService;
}  // namespace orbilune::service::skill

namespace orbilune::handler {

struct Services;

inline constexpr int kMarketSearchDefaultLimit = 20;

class MarketHandler {
 public:
  explicit MarketHandler(std::shared_ptr<const service::skill::MarketService> market);

  // GET /market/skills?q=&limit=&offset=
  platform::Result<void> SearchMarketSkills(platform::http::Ctx& c) const;
  // GET /market/skills/:id
  platform::Result<void> GetMarketSkillDetail(platform::http::Ctx& c) const;
  // POST /market/skills/:id/install
  platform::Result<void> InstallFromMarket(platform::http::Ctx& c) const;
  // GET /market/skills/:id/status
  platform::Result<void> CheckInstallStatus(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<const service::skill::MarketService> market_;
};

std::shared_ptr<MarketHandler> NewMarketHandler(std::shared_ptr<const service::skill::MarketService> market);

// The four market routes over services.market; none without it.
void registerMarketRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
