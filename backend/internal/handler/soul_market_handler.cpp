#include "internal/handler/soul_market_handler.h"

#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/services.h"
#include "internal/handler/soul_market_wire.h"
#include "internal/service/soul/soul_market.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

SoulMarketHandler::SoulMarketHandler(std::shared_ptr<const service::soul::SoulMarket> souls)
    : souls_(std::move(souls)) {}

Result<void> SoulMarketHandler::ListSouls(http::Ctx& c) const {
  return answerDataList(c, 200, souls_->ListSouls(c.query("q").value_or("")));
}

Result<void> SoulMarketHandler::InstallSoul(http::Ctx& c) const {
  const std::string id(c.param("id"));
  if (!souls_->hasSoul(id)) return platform::fail(refuse(404, "soul not found"));
  return answer(c, 200, SoulInstalledResponse{.InstalledID = id});
}

Result<void> SoulMarketHandler::UninstallSoul(http::Ctx& c) const {
  return answer(c, 200, SoulUninstalledResponse{.ID = std::string(c.param("id"))});
}

void registerSoulMarketRoutes(http::Router& router, const Services& services) {
  if (!services.souls) return;
  const auto h = std::make_shared<const SoulMarketHandler>(services.souls);
  addRoute(router, "GET", "/market/souls", [h](http::Ctx& c) { return h->ListSouls(c); });
  addRoute(router, "POST", "/market/souls/:id/install", [h](http::Ctx& c) { return h->InstallSoul(c); });
  addRoute(router, "POST", "/market/souls/:id/uninstall", [h](http::Ctx& c) { return h->UninstallSoul(c); });
}

}  // namespace orbilune::handler
