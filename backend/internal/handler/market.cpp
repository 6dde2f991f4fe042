#include "internal/handler/market.h"

#include <cstdint>
#include <optional>
#include <string>

#include "internal/handler/services.h"
#include "internal/handler/data_reply.h"
#include "internal/service/skill/market_service.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/util.h"

namespace orbilune::handler {

namespace {

using Json = nlohmann::ordered_json;
namespace http = platform::http;

Json marketSkillJson(const service::skill::MarketSkill& skill) {
  const market::SkillListing& l = skill.listing;
  const std::optional<std::string>& installedID = skill.installedID;
  Json j;
  j["market_id"] = l.ID;
  j["name"] = l.Name;
  j["description"] = l.Description;
  j["author"] = l.Author;
  j["tags"] = l.Tags.empty() ? Json(nullptr) : Json(l.Tags);
  j["rating"] = l.Rating;
  j["install_count"] = l.InstallCount;
  j["icon_url"] = l.IconURL;
  j["version"] = l.Version;
  j["is_installed"] = installedID.has_value();
  if (installedID && !installedID->empty()) j["installed_id"] = *installedID;
  j["created_at"] = l.CreatedAt;
  return j;
}

}  // namespace

MarketHandler::MarketHandler(std::shared_ptr<const service::skill::MarketService> market)
    : market_(std::move(market)) {}

platform::Result<void> MarketHandler::SearchMarketSkills(http::Ctx& c) const {
  const std::string query = c.query("q").value_or("");
  auto limit = queryWholeNumber(c, "limit");
  if (!limit || *limit <= 0) limit = kMarketSearchDefaultLimit;
  auto offset = queryWholeNumber(c, "offset");
  if (!offset || *offset < 0) offset = 0;
  // The client caps the limit at 100; the cast must not wrap before it does.
  const int asked = *limit > market::kMaxSearchLimit ? market::kMaxSearchLimit : static_cast<int>(*limit);
  const int from = *offset > INT32_MAX ? INT32_MAX : static_cast<int>(*offset);

  auto skills = market_->Search(c.context(), query, asked, from);
  if (!skills) return answerError(c, 500, "failed to search market: " + skills.error().message());

  Json data = Json::array();
  for (const auto& skill : *skills) data.push_back(marketSkillJson(skill));
  // The envelope's keys in sorted order, as the app has always seen them.
  Json body;
  body["data"] = std::move(data);
  body["query"] = query;
  body["total"] = body["data"].size();
  return c.sendJson(200, platform::json::dumpJson(body));
}

platform::Result<void> MarketHandler::GetMarketSkillDetail(http::Ctx& c) const {
  auto skill = market_->Get(c.context(), c.param("id"));
  if (!skill) {
    const std::string& text = skill.error().message();
    if (text.find("not found") != std::string::npos) return answerError(c, 404, "skill not found");
    return answerError(c, 500, "failed to fetch skill: " + text);
  }
  Json body;
  body["data"] = marketSkillJson(*skill);
  return c.sendJson(200, platform::json::dumpJson(body));
}

platform::Result<void> MarketHandler::InstallFromMarket(http::Ctx& c) const {
  auto result = market_->Install(c.context(), c.param("id"));
  if (!result) {
    const std::string& text = result.error().message();
    if (text.find("already installed") != std::string::npos) return answerError(c, 409, text);
    return answerError(c, 500, "install failed: " + text);
  }
  return c.sendJson(201, "{\"data\":" + service::skill::installResultToJson(*result) + "}");
}

platform::Result<void> MarketHandler::CheckInstallStatus(http::Ctx& c) const {
  const std::string id(c.param("id"));
  auto status = market_->Status(c.context(), id);
  if (!status) return answerError(c, 500, "failed to fetch skill: " + status.error().message());
  Json body;
  body["installed_id"] = status->installedID.value_or("");
  body["is_installed"] = status->installedID.has_value();
  body["market_id"] = id;
  body["name"] = status->name;
  return c.sendJson(200, platform::json::dumpJson(body));
}

std::shared_ptr<MarketHandler> NewMarketHandler(std::shared_ptr<const service::skill::MarketService> market) {
  return std::make_shared<MarketHandler>(std::move(market));
}

void registerMarketRoutes(http::Router& router, const Services& services) {
  if (!services.market) return;
  const auto h = NewMarketHandler(services.market);
  router.add("GET", "/market/skills", [h](http::Ctx& c) { return h->SearchMarketSkills(c); });
  router.add("GET", "/market/skills/:id", [h](http::Ctx& c) { return h->GetMarketSkillDetail(c); });
  router.add("POST", "/market/skills/:id/install", [h](http::Ctx& c) { return h->InstallFromMarket(c); });
  router.add("GET", "/market/skills/:id/status", [h](http::Ctx& c) { return h->CheckInstallStatus(c); });
}

}  // namespace orbilune::handler
