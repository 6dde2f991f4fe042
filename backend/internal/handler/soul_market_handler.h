#pragma once
// The soul market routes: the persona list with a text search, and the
// install and uninstall acknowledgements of the app's soul market screen.
// They store nothing and need no sign-in.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::soul {
class SoulMarket;
}

namespace orbilune::handler {

struct Services;

class SoulMarketHandler {
 public:
  explicit SoulMarketHandler(std::shared_ptr<const service::soul::SoulMarket> souls);

  // GET /market/souls?q=
  platform::Result<void> ListSouls(platform::http::Ctx& c) const;
  // POST /market/souls/:id/install: 404 for an id no persona has.
  platform::Result<void> InstallSoul(platform::http::Ctx& c) const;
  // POST /market/souls/:id/uninstall: acknowledged whatever the id.
  platform::Result<void> UninstallSoul(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::soul::SoulMarket> souls_;
};

// The three routes, in route-table order; none without the market.
void registerSoulMarketRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
