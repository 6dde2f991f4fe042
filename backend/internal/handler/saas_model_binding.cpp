/*
 * Shows and changes a workspace's model binding. Both routes end the same way: the service returns
 * a view, made of the binding, its status block and a flag for the key, and one function flattens
 * it into the response. They differ in how the right to manage is handled: reading asks for it and
 * passes the answer to the service, while changing requires it at registration.
 */
#include "internal/handler/saas_model_binding.h"

#include <memory>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_model_binding_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/model/model_binding_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

// Copies field by field instead of sending the stored binding, so the API key itself stays out and
// only the hasAPIKey flag tells whether there is one. A field added to the binding does not reach
// clients until it is added here and in the response record. Designated initializers must follow
// the order in which the response declares its members.
WorkspaceModelBindingResponse toWorkspaceModelBindingResponse(const service::workspace::model::ModelBindingView& view) {
  const auto& b = view.binding;
  const auto& s = view.status;
  return {.ID = b.ID,
          .WorkspaceID = b.WorkspaceID,
          .Provider = b.Provider,
          .BaseURL = b.BaseURL,
          .DefaultModel = b.DefaultModel,
          .AvailableModels = b.AvailableModels,
          .RoutingMode = b.RoutingMode,
          .Status = b.Status,
          .HasAPIKey = view.hasAPIKey,
          .ProviderLabel = s.providerLabel,
          .GatewayReady = s.gatewayReady,
          .ManagedBy = s.managedBy,
          .KeyStatus = s.keyStatus,
          .CanManageModelGateway = s.canManageModelGateway,
          .MissingFields = s.missingFields,
          .HealthMessage = s.healthMessage,
          .EffectiveSource = s.effectiveSource,
          .CreatedAt = b.CreatedAt,
          .UpdatedAt = b.UpdatedAt};
}

namespace {

class SaaSModelBindingHandler {
 public:
  SaaSModelBindingHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                          std::shared_ptr<const service::workspace::model::ModelBindingService> bindings);

  // GET /api/saas/workspaces/:workspaceId/model-binding
  platform::Result<void> GetWorkspaceModelBinding(platform::http::Ctx& c) const;
  // PATCH /api/saas/workspaces/:workspaceId/model-binding
  platform::Result<void> UpdateWorkspaceModelBinding(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::access::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::model::ModelBindingService> bindings_;
};

}  // namespace

SaaSModelBindingHandler::SaaSModelBindingHandler(
    std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
    std::shared_ptr<const service::workspace::model::ModelBindingService> bindings)
    : access_(std::move(access)), bindings_(std::move(bindings)) {}

Result<void> SaaSModelBindingHandler::GetWorkspaceModelBinding(http::Ctx& c) const {
  // The route admits any member, so the right to manage is looked up here as a piece of
  // information and not as a gate.
  auto canManage = access_->canManageWorkspaceModelGateway(c.context(), requestToken(c), workspaceIdOf(c));
  // This tests whether the lookup worked, not what it said. For a member without the right the
  // result holds false, the test passes and the binding is still shown; only a failed lookup ends
  // the request.
  if (!canManage) return platform::fail(failure(canManage.error()));
  auto view = bindings_->get(c.context(), workspaceIdOf(c), *canManage);
  if (!view) return platform::fail(failure(view.error()));
  return answerDataRecord(c, 200, toWorkspaceModelBindingResponse(*view));
}

// Makes no check of the right to manage, because the route is registered with Access::modelAdmin.
// Registering it under a weaker access would open the change to those members.
Result<void> SaaSModelBindingHandler::UpdateWorkspaceModelBinding(http::Ctx& c) const {
  auto req = bindBody<UpdateWorkspaceModelBindingRequest>(c, "handler.UpdateWorkspaceModelBindingRequest");
  if (!req) return platform::fail(req.error());
  // The workspace comes from the path: the request record leaves workspace_id out of its JSON
  // fields, so a body cannot point the change at another workspace. The request is moved from and
  // must not be read after this call.
  auto view = bindings_->update(c.context(), workspaceIdOf(c), std::move(*req));
  if (!view) return platform::fail(failure(view.error()));
  return answerDataRecord(c, 200, toWorkspaceModelBindingResponse(*view));
}

void registerSaaSModelBindingRoutes(http::Router& router, const Services& services) {
  // The handler uses both pointers without a null test, so neither route is added unless both
  // services are present.
  if (!services.workspaceAccess || !services.modelBindings) return;
  const auto h = std::make_shared<const SaaSModelBindingHandler>(services.workspaceAccess, services.modelBindings);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "model-binding", &SaaSModelBindingHandler::GetWorkspaceModelBinding);
  addWorkspaceRoute(router, services, h, Access::modelAdmin,
                    "PATCH", "model-binding", &SaaSModelBindingHandler::UpdateWorkspaceModelBinding);
}

}  // namespace orbilune::handler
