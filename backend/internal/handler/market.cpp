/*
 * Answers the skill market routes by passing each request to MarketService and shaping what comes
 * back. Query numbers are brought into range before the service sees them, and a found skill goes
 * through one conversion shared by the search and the detail route. The service's failures arrive
 * as text, and some handlers pick the status by looking for certain words in it, so the service's
 * wording is part of the contract. The handler holds nothing but the service pointer, and one
 * instance stands behind all four routes.
 */
#include "internal/handler/market.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "internal/handler/answer.h"
#include "internal/handler/data_reply.h"
#include "internal/handler/market_wire.h"
#include "internal/handler/route_pools.h"
#include "internal/handler/services.h"
#include "internal/service/skill/market_service.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;

// Stands in for a limit that is missing, unreadable, zero or negative.
constexpr int kMarketSearchDefaultLimit = 20;

// Both installation fields come from the one optional id, so they cannot disagree: without an id,
// is_installed is false and installed_id is empty, which the record then leaves out.
market_wire::MarketSkill marketSkillRecord(const service::skill::MarketSkill& skill) {
  const market::SkillListing& l = skill.listing;
  market_wire::MarketSkill out{.market_id = l.ID,
                               .name = l.Name,
                               .description = l.Description,
                               .author = l.Author,
                               .rating = l.Rating,
                               .install_count = l.InstallCount,
                               .icon_url = l.IconURL,
                               .version = l.Version,
                               .is_installed = skill.installedID.has_value(),
                               .installed_id = skill.installedID.value_or(""),
                               .created_at = l.CreatedAt};
  // Assigned only when there are tags, because an empty list would set the optional and no longer
  // count as absent.
  if (!l.Tags.empty()) out.tags = l.Tags;
  return out;
}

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

}  // namespace

// Defined outside the unnamed namespace, yet still members of the class inside it, which stays
// invisible to other source files.
MarketHandler::MarketHandler(std::shared_ptr<const service::skill::MarketService> market)
    : market_(std::move(market)) {}

platform::Result<void> MarketHandler::SearchMarketSkills(http::Ctx& c) const {
  // A missing q becomes an empty search text and is passed on; it is not refused.
  const std::string query = c.query("q").value_or("");
  auto limit = queryWholeNumber(c, "limit");
  // For example, limit=0 and limit=-5 both become 20, while limit=500 passes here and is cut to
  // 100 below.
  if (!limit || *limit <= 0) limit = kMarketSearchDefaultLimit;
  auto offset = queryWholeNumber(c, "offset");
  if (!offset || *offset < 0) offset = 0;
  // The client caps the limit at 100; the cast must not wrap before it does.
  const int asked = *limit > market::kMaxSearchLimit ? market::kMaxSearchLimit : static_cast<int>(*limit);
  // Negative offsets are already 0 at this point, so only the upper end needs a bound: 3000000000
  // becomes 2147483647 where a bare cast would not keep the value.
  const int from = *offset > INT32_MAX ? INT32_MAX : static_cast<int>(*offset);

  auto skills = market_->Search(c.context(), query, asked, from);
  if (!skills) return answerError(c, 500, "failed to search market: " + skills.error().message());

  market_wire::SearchAnswer body{.query = query};
  for (const auto& skill : *skills) body.data.push_back(marketSkillRecord(skill));
  // Counts this page and not all matches: a search with limit 20 that brings back 7 skills reports
  // 7, so it cannot tell a client how many pages there are.
  body.total = static_cast<int64_t>(body.data.size());
  return answer(c, 200, body);
}

platform::Result<void> MarketHandler::GetMarketSkillDetail(http::Ctx& c) const {
  auto skill = market_->Get(c.context(), c.param("id"));
  if (!skill) {
    const std::string& text = skill.error().message();
    // The kind of failure is known only from its text. If the service words it differently, a
    // missing skill is answered with 500 instead of 404. The client gets a fixed text here,
    // without the service's details.
    if (text.find("not found") != std::string::npos) return answerError(c, 404, "skill not found");
    return answerError(c, 500, "failed to fetch skill: " + text);
  }
  return answerDataRecord(c, 200, marketSkillRecord(*skill));
}

platform::Result<void> MarketHandler::InstallFromMarket(http::Ctx& c) const {
  auto result = market_->Install(c.context(), c.param("id"));
  if (!result) {
    const std::string& text = result.error().message();
    // Matched by wording as well. The 409 passes the service's text on without a prefix, while
    // other failures get one.
    if (text.find("already installed") != std::string::npos) return answerError(c, 409, text);
    return answerError(c, 500, "install failed: " + text);
  }
  // The service module turns the result into JSON itself, so this answer has no wire record and
  // its keys are set over there.
  return answerData(c, 201, service::skill::installResultToJson(*result));
}

platform::Result<void> MarketHandler::CheckInstallStatus(http::Ctx& c) const {
  // Kept as a string of its own because it is used twice, for the lookup and as market_id in the
  // answer.
  const std::string id(c.param("id"));
  auto status = market_->Status(c.context(), id);
  if (!status) return answerError(c, 500, "failed to fetch skill: " + status.error().message());
  // Here installed_id is written even when it is empty, unlike in a MarketSkill, so clients should
  // go by is_installed.
  return answer(c, 200,
                market_wire::StatusAnswer{.installed_id = status->installedID.value_or(""),
                                          .is_installed = status->installedID.has_value(),
                                          .market_id = id,
                                          .name = status->name});
}

void registerMarketRoutes(http::Router& router, const Services& services) {
  if (!services.market) return;
  // The lambdas below each copy this pointer, so the handler lives as long as any of the routes
  // does.
  const auto h = std::make_shared<const MarketHandler>(services.market);
  // The market is an outside party: these three wait on it.
  callsOutward(router.add("GET", "/market/skills", [h](http::Ctx& c) { return h->SearchMarketSkills(c); }))
      .answerErrors(answerErrors);
  callsOutward(router.add("GET", "/market/skills/:id", [h](http::Ctx& c) { return h->GetMarketSkillDetail(c); }))
      .answerErrors(answerErrors);
  callsOutward(router.add("POST", "/market/skills/:id/install", [h](http::Ctx& c) { return h->InstallFromMarket(c); }))
      .answerErrors(answerErrors);
  router.add("GET", "/market/skills/:id/status", [h](http::Ctx& c) { return h->CheckInstallStatus(c); });
}

}  // namespace orbilune::handler
