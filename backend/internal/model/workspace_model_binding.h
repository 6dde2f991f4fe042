#pragma once
// A workspace's model gateway: provider, endpoint, key, models, routing
// mode and whether it is switched on. At most one row per workspace.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct WorkspaceModelBinding {
  std::string ID;
  std::string WorkspaceID;
  std::string Provider;
  std::string BaseURL;
  // The gateway key in its sealed form (platform::sealer); never in JSON
  // and never in the clear at rest.
  std::string APIKey;
  std::string DefaultModel;
  std::string AvailableModels;  // comma-separated, never split by the server
  std::string RoutingMode;
  std::string Status;  // "disabled" switches the gateway off
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "workspace_model_bindings"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &WorkspaceModelBinding::ID).pk(),
        orm::text("workspace_id", &WorkspaceModelBinding::WorkspaceID).notNull().unique(),
        orm::text("provider", &WorkspaceModelBinding::Provider).notNull().defaultText("openai"),
        orm::text("base_url", &WorkspaceModelBinding::BaseURL),
        orm::text("api_key", &WorkspaceModelBinding::APIKey).noJson(),
        orm::text("default_model", &WorkspaceModelBinding::DefaultModel),
        orm::text("available_models", &WorkspaceModelBinding::AvailableModels),
        orm::text("routing_mode", &WorkspaceModelBinding::RoutingMode).notNull().defaultText("single"),
        orm::text("status", &WorkspaceModelBinding::Status).notNull().defaultText("active"),
        orm::text("created_at", &WorkspaceModelBinding::CreatedAt).notNull(),
        orm::text("updated_at", &WorkspaceModelBinding::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
