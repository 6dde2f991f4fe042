/*
 * Serves the soul market's persona search and its two acknowledgements. The route lambdas share
 * one const handler, which reads the persona list through souls_ and holds nothing else.
 * Installing looks the id up and uninstalling does not; both answer with a wire record whose
 * message and success flag come from its defaults.
 */
#include "internal/handler/soul_market_handler.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/services.h"
#include "internal/handler/soul_market_wire.h"
#include "internal/service/soul/soul_market.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

namespace {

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
  // Not null in a registered handler, since registerSoulMarketRoutes returns early without the
  // service.
  std::shared_ptr<const service::soul::SoulMarket> souls_;
};

}  // namespace

SoulMarketHandler::SoulMarketHandler(std::shared_ptr<const service::soul::SoulMarket> souls)
    : souls_(std::move(souls)) {}

Result<void> SoulMarketHandler::ListSouls(http::Ctx& c) const {
  // A request without q is passed on as an empty search text, so ListSouls sees no difference
  // between a missing q and "?q=".
  return answerDataList(c, 200, souls_->ListSouls(c.query("q").value_or("")));
}

Result<void> SoulMarketHandler::InstallSoul(http::Ctx& c) const {
  const std::string id(c.param("id"));
  // Must come before the answer: SoulInstalledResponse reports success by default, so this check
  // is all that keeps an unknown id from being acknowledged.
  if (!souls_->hasSoul(id)) return platform::fail(refuse(404, "soul not found"));
  // Only the id is set here; it is the one looked up above.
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
