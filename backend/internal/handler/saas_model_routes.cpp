/*
 * Reports which model routes serve a task type. The service computes a table from the task type
 * alone, and the functions here copy it into wire records, turning some empty lists into null on
 * the way. The workspace in the path matters for the membership check at registration; the handler
 * does not read it.
 */
#include "internal/handler/saas_model_routes.h"

#include <memory>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_model_routes_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

namespace {

// Copies a configured route into its wire form. A route with no capabilities gets nullopt, written
// as null, while one that lists two gets an array of two.
ModelRouteRecord toModelRouteRecord(const service::workspace::model::ModelRoute& r) {
  return {.ID = r.id,
          .Provider = r.provider,
          .Model = r.model,
          .Capabilities = r.capabilities.empty() ? std::nullopt : std::optional(r.capabilities),
          .Priority = r.priority,
          .CostTier = r.cost_tier,
          .Status = r.status};
}

class SaaSModelRoutesHandler {
 public:
  explicit SaaSModelRoutesHandler(std::shared_ptr<const service::workspace::model::WorkspaceLLM> models);

  // GET /api/saas/workspaces/:workspaceId/model-routes[?task_type=...]
  platform::Result<void> GetModelRoutes(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::model::WorkspaceLLM> models_;
};

}  // namespace

// Treats its two lists differently: no candidates becomes null, but no capabilities stays an empty
// array. Clients can see the difference, so keep both forms.
ModelRouteResponse toModelRouteResponse(const service::workspace::model::ModelRouteTable& table) {
  ModelRouteResponse out{.TaskType = table.taskType,
                         .Selected = toModelRouteRecord(table.selected),
                         .Candidates = std::nullopt,
                         .Capabilities = table.capabilities};
  if (!table.candidates.empty()) {
    // The optional starts out empty and must be given a vector before anything can be pushed.
    // Doing this inside the test is what keeps null for a table without candidates. The table's
    // order is kept.
    out.Candidates.emplace();
    for (const auto& r : table.candidates) out.Candidates->push_back(toModelRouteRecord(r));
  }
  return out;
}

SaaSModelRoutesHandler::SaaSModelRoutesHandler(
    std::shared_ptr<const service::workspace::model::WorkspaceLLM> models)
    : models_(std::move(models)) {}

Result<void> SaaSModelRoutesHandler::GetModelRoutes(http::Ctx& c) const {
  // A missing task_type is treated as an empty one. The call returns a plain table and no error,
  // so this route answers 200 whenever it is reached, even if nothing matches.
  const auto table = models_->modelRoutes(c.query("task_type").value_or(""));
  return answerDataRecord(c, 200, toModelRouteResponse(table));
}

void registerSaaSModelRouteRoutes(http::Router& router, const Services& services) {
  // workspaceAccess is not given to the handler, but without it there would be no membership check
  // for the route to rely on.
  if (!services.workspaceAccess || !services.workspaceLLM) return;
  const auto h = std::make_shared<const SaaSModelRoutesHandler>(services.workspaceLLM);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "model-routes", &SaaSModelRoutesHandler::GetModelRoutes);
}

}  // namespace orbilune::handler
