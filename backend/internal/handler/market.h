#pragma once
// The skill market routes: a paged search, one market skill, its
// installation and its installation status. A market skill shows as
// installed when a stored skill has its name.

#include <memory>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::market {
class ClawHubClient;
}
namespace orbilune::repository {
class SkillRepository;
}
namespace orbilune::service::skill {
class MarketInstaller;
}  // namespace orbilune::service::skill

namespace orbilune::handler {

struct Services;

inline constexpr int kMarketSearchDefaultLimit = 20;

class MarketHandler {
 public:
  MarketHandler(std::shared_ptr<const market::ClawHubClient> marketClient,
                std::shared_ptr<const service::skill::MarketInstaller> installer,
                std::shared_ptr<repository::SkillRepository> skillRepo);

  // GET /market/skills?q=&limit=&offset=
  platform::Result<void> SearchMarketSkills(platform::http::Ctx& c) const;
  // GET /market/skills/:id
  platform::Result<void> GetMarketSkillDetail(platform::http::Ctx& c) const;
  // POST /market/skills/:id/install
  platform::Result<void> InstallFromMarket(platform::http::Ctx& c) const;
  // GET /market/skills/:id/status
  platform::Result<void> CheckInstallStatus(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<const market::ClawHubClient> marketClient_;
  const std::shared_ptr<const service::skill::MarketInstaller> installer_;
  const std::shared_ptr<repository::SkillRepository> skillRepo_;
};

std::shared_ptr<MarketHandler> NewMarketHandler(std::shared_ptr<const market::ClawHubClient> marketClient,
                                                std::shared_ptr<const service::skill::MarketInstaller> installer,
                                                std::shared_ptr<repository::SkillRepository> skillRepo);

// The four market routes over services.market and its installer; none without them.
void registerMarketRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
