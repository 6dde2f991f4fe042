#pragma once
// The model-binding routes' wire records: the binding as the app sees it
// (never its key) with its status block, and the body of a change. Other
// workspace replies that carry a binding use the same response.

#include <string>
#include <tuple>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/workspace_model_binding.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/projection.h"

namespace orbilune::service::workspace::model {
struct ModelBindingView;
}

namespace orbilune::handler {

struct WorkspaceModelBindingResponse {
  std::string ID;
  std::string WorkspaceID;
  std::string Provider;
  std::string BaseURL;
  std::string DefaultModel;
  std::string AvailableModels;
  std::string RoutingMode;
  std::string Status;
  bool HasAPIKey = false;
  std::string ProviderLabel;
  bool GatewayReady = false;
  std::string ManagedBy;
  std::string KeyStatus;
  bool CanManageModelGateway = false;
  std::vector<std::string> MissingFields;  // [] when nothing is missing
  std::string HealthMessage;
  std::string EffectiveSource;
  model::DateTime CreatedAt;
  model::DateTime UpdatedAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = WorkspaceModelBindingResponse;
    return std::tuple{json::field("id", &R::ID),
                      json::field("workspace_id", &R::WorkspaceID),
                      json::field("provider", &R::Provider),
                      json::field("base_url", &R::BaseURL),
                      json::field("default_model", &R::DefaultModel),
                      json::field("available_models", &R::AvailableModels),
                      json::field("routing_mode", &R::RoutingMode),
                      json::field("status", &R::Status),
                      json::field("has_api_key", &R::HasAPIKey),
                      json::field("provider_label", &R::ProviderLabel),
                      json::field("gateway_ready", &R::GatewayReady),
                      json::field("managed_by", &R::ManagedBy),
                      json::field("key_status", &R::KeyStatus),
                      json::field("can_manage_model_gateway", &R::CanManageModelGateway),
                      json::field("missing_fields", &R::MissingFields),
                      json::field("health_message", &R::HealthMessage),
                      json::field("effective_source", &R::EffectiveSource),
                      json::field("created_at", &R::CreatedAt),
                      json::field("updated_at", &R::UpdatedAt)};
  }
};

// The response of a binding as the model-binding service shows it.
WorkspaceModelBindingResponse toWorkspaceModelBindingResponse(const service::workspace::model::ModelBindingView& view);

// PATCH /api/saas/workspaces/:workspaceId/model-binding: the binding's own
// fields, its key read as sent (the stored row never shows it).
struct UpdateWorkspaceModelBindingRequest : orbilune::model::WorkspaceModelBinding {
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple_cat(
        json::without<orbilune::model::WorkspaceModelBinding, "id", "workspace_id", "api_key", "created_at",
                      "updated_at">(),
        std::tuple{json::field("api_key", &UpdateWorkspaceModelBindingRequest::APIKey)});
  }
};

}  // namespace orbilune::handler
