/*
 * Serves the trends of a workspace: listing, adding and changing rows, and two computed views of
 * them. The handlers keep no state of their own; they translate the query, path or body into a
 * call on the shared trend service and its result into an answer. The filters and the limit are
 * read the same way for the list and the distribution. The routes are added by two register
 * functions, each with its own handler over the same service.
 */
#include "internal/handler/saas_trends.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/saas_trends_wire.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/trends/trend_rules.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

// The list and the distribution read at most this many rows without a limit.
constexpr int64_t kDefaultTrendLimit = 30;

// The query's limit, capped by the settings; the default without one.
int64_t limitOf(const http::Ctx& c, const workspace::trends::TrendService& trends) {
  // An absent limit goes on as nullopt rather than as empty text, so the service can tell it from
  // a value that was sent. It then has the default of 30 to fall back on.
  const auto limit = c.query("limit");
  return trends.trendLimitFromQuery(limit ? std::optional<std::string_view>(*limit) : std::nullopt,
                                    kDefaultTrendLimit);
}

// The request data stays in the arguments and locals of each call; the only member is the service
// pointer, which must not be null because no handler tests it.
class SaaSTrendHandler {
 public:
  explicit SaaSTrendHandler(std::shared_ptr<const service::workspace::trends::TrendService> trends);

  // GET /api/saas/workspaces/:workspaceId/trends
  platform::Result<void> ListTrendItems(platform::http::Ctx& c) const;
  // POST /api/saas/workspaces/:workspaceId/trends
  platform::Result<void> CreateTrendItem(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/trends/distribution
  platform::Result<void> GetTrendDistribution(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/trends/console
  platform::Result<void> GetTrendConsole(platform::http::Ctx& c) const;
  // PATCH /api/saas/workspaces/:workspaceId/trends/:trendId
  platform::Result<void> UpdateTrendItem(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::trends::TrendService> trends_;
};

}  // namespace

SaaSTrendHandler::SaaSTrendHandler(std::shared_ptr<const workspace::trends::TrendService> trends)
    : trends_(std::move(trends)) {}

Result<void> SaaSTrendHandler::ListTrendItems(http::Ctx& c) const {
  // Missing category and status become empty text, so the service cannot tell a missing filter
  // from an empty one. The platforms are worked out from the whole set of query parameters, not
  // from a single value.
  auto rows = trends_->listTrendItems(c.context(), workspaceIdOf(c),
                                      {.platforms = workspace::trends::trendPlatformsFromQuery(c.queryParams()),
                                       .category = c.query("category").value_or(""),
                                       .status = c.query("status").value_or(""),
                                       .limit = limitOf(c, *trends_)});
  if (!rows) return platform::fail(failure(rows.error()));
  return answerDataList(c, 200, *rows);
}

Result<void> SaaSTrendHandler::CreateTrendItem(http::Ctx& c) const {
  // The bound fields leave out the id, the workspace and the times, so a body cannot set them. The
  // workspace passed on below is the one from the path, which the caller has been admitted to.
  auto req = bindBody<CreateTrendItemRequest>(c, "handler.CreateTrendItemRequest");
  if (!req) return platform::fail(req.error());
  auto made = trends_->createTrendItem(c.context(), workspaceIdOf(c), std::move(*req));
  if (!made) return platform::fail(failure(made.error()));
  return answerDataRecord(c, 201, *made);
}

// A key missing from the body leaves its field as empty text or 0, and nothing in the request
// marks it as missing. The service therefore sees the same values as if the client had sent them
// so.
Result<void> SaaSTrendHandler::UpdateTrendItem(http::Ctx& c) const {
  auto req = bindBody<UpdateTrendItemRequest>(c, "handler.UpdateTrendItemRequest");
  if (!req) return platform::fail(req.error());
  auto saved = trends_->updateTrendItem(c.context(), workspaceIdOf(c), std::string(c.param("trendId")), *req);
  if (!saved) return platform::fail(failure(saved.error()));
  return answerDataRecord(c, 200, *saved);
}

Result<void> SaaSTrendHandler::GetTrendDistribution(http::Ctx& c) const {
  // Here the limit comes before the category, and the status filter of the list has no
  // counterpart.
  auto dist = trends_->socialTrendDistributionFiltered(c.context(), workspaceIdOf(c),
                                                       workspace::trends::trendPlatformsFromQuery(c.queryParams()),
                                                       limitOf(c, *trends_), c.query("category").value_or(""));
  if (!dist) return platform::fail(failure(dist.error()));
  TrendDistributionResponse out;
  // The cast assigns only the distribution part of the answer, moving it out of dist, which must
  // not be read afterwards. SourceStatus is not touched by this and is filled by the next line.
  static_cast<workspace::trends::TrendDistribution&>(out) = std::move(*dist);
  // Takes no workspace id and has no failure branch: the status block is added only once the
  // distribution itself has succeeded.
  out.SourceStatus = trends_->trendSourceStatus();
  return answerDataRecord(c, 200, out);
}

Result<void> SaaSTrendHandler::GetTrendConsole(http::Ctx& c) const {
  auto console = trends_->trendConsole(c.context(), workspaceIdOf(c));
  if (!console) return platform::fail(failure(console.error()));
  return answerDataRecord(c, 200, *console);
}

void registerSaaSTrendRoutes(http::Router& router, const Services& services) {
  // Both services are needed: one admits the caller, the other does the work, and both are
  // dereferenced without a test when a request comes in.
  if (!services.workspaceAccess || !services.trends) return;
  const auto h = std::make_shared<const SaaSTrendHandler>(services.trends);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "trends", &SaaSTrendHandler::ListTrendItems);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "trends", &SaaSTrendHandler::CreateTrendItem);
}

void registerSaaSTrendViewRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.trends) return;
  const auto h = std::make_shared<const SaaSTrendHandler>(services.trends);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "trends/distribution", &SaaSTrendHandler::GetTrendDistribution);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "trends/console", &SaaSTrendHandler::GetTrendConsole);
  // The name after the colon must stay the one UpdateTrendItem reads with c.param.
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "trends/:trendId", &SaaSTrendHandler::UpdateTrendItem);
}

}  // namespace orbilune::handler
