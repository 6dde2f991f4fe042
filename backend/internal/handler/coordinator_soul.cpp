/*
 * Carries the three persona routes to CoordinatorPersona and sends back the persona that results.
 * The methods share answerSoul, so their successful answers differ only in the persona and in the
 * name and value of one flag. After a write the answer shows what the service returned, not what
 * the request sent.
 */
#include "internal/handler/coordinator_soul.h"

#include <memory>
#include <string>
#include <tuple>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/service/settings/coordinator_persona.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using service::settings::CoordinatorPersona;
using service::settings::CoordinatorSoul;

// {"data": soul, <flag>: bool}, its keys sorted as the app has always seen them.
platform::Result<void> answerSoul(http::Ctx& c, const CoordinatorSoul& soul, std::string_view flagKey, bool flag) {
  // The persona is serialized first, then placed into the outer object as finished JSON; a failure
  // at either step returns before anything is sent.
  auto data = platform::json::writeRecord(soul);
  if (!data) return platform::fail(data.error());
  platform::json::ObjectWriter w(platform::json::Escaping::Html);
  // "data" is written first, so flagKey has to sort after it to keep the keys in order; "isCustom"
  // and "success" both do.
  w.verbatim("data", *data).boolean(flagKey, flag);
  auto body = w.done();
  if (!body) return platform::fail(body.error());
  return c.sendJson(200, std::move(*body));
}

class CoordinatorSoulHandler {
 public:
  explicit CoordinatorSoulHandler(std::shared_ptr<const CoordinatorPersona> persona) : persona_(std::move(persona)) {}

  platform::Result<void> GetSoul(http::Ctx& c) const {
    const auto current = persona_->Get(c.context());
    return answerSoul(c, current.soul, "isCustom", current.isCustom);
  }

  platform::Result<void> UpdateSoul(http::Ctx& c) const {
    // kFirstValue reads the body whatever its content type, and an empty body fails instead of
    // storing a persona of empty fields.
    auto soul = bindJSON<CoordinatorSoul>(c, service::settings::kCoordinatorSoulType, kFirstValue);
    if (!soul) return platform::fail(refuse(400, "invalid request"));
    auto stored = persona_->Replace(c.context(), std::move(*soul));
    if (!stored) return platform::fail(failure(stored.error()));
    return answerSoul(c, *stored, "success", true);
  }

  platform::Result<void> ResetSoul(http::Ctx& c) const {
    auto soul = persona_->Reset(c.context());
    if (!soul) return platform::fail(failure(soul.error()));
    return answerSoul(c, *soul, "success", true);
  }

 private:
  const std::shared_ptr<const CoordinatorPersona> persona_;
};

}  // namespace

void registerCoordinatorSoulRoutes(http::Router& router, const Services& services) {
  if (!services.coordinatorPersona) return;
  const auto h = std::make_shared<const CoordinatorSoulHandler>(services.coordinatorPersona);
  addRoute(router, "GET", "/coordinator/soul", [h](http::Ctx& c) { return h->GetSoul(c); });
  addRoute(router, "PUT", "/coordinator/soul", [h](http::Ctx& c) { return h->UpdateSoul(c); });
  addRoute(router, "POST", "/coordinator/soul/reset", [h](http::Ctx& c) { return h->ResetSoul(c); });
}

}  // namespace orbilune::handler
