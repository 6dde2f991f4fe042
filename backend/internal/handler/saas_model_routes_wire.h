#pragma once
// The model-routes route's wire records. A route keeps the capitalised keys
// of its configuration record ("ID", "CostTier"), which the app reads.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::model {
struct ModelRouteTable;
}

namespace orbilune::handler {

struct ModelRouteRecord {
  std::string ID;
  std::string Provider;
  std::string Model;
  std::optional<std::vector<std::string>> Capabilities;  // null when the route lists none
  int64_t Priority = 0;
  std::string CostTier;
  std::string Status;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = ModelRouteRecord;
    return std::tuple{json::field("ID", &R::ID),
                      json::field("Provider", &R::Provider),
                      json::field("Model", &R::Model),
                      json::field("Capabilities", &R::Capabilities),
                      json::field("Priority", &R::Priority),
                      json::field("CostTier", &R::CostTier),
                      json::field("Status", &R::Status)};
  }
};

// GET /api/saas/workspaces/:workspaceId/model-routes
struct ModelRouteResponse {
  std::string TaskType;
  ModelRouteRecord Selected;                              // every field empty when nothing matches
  std::optional<std::vector<ModelRouteRecord>> Candidates;  // null when nothing matches
  std::vector<std::string> Capabilities;                  // [] when there is none

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = ModelRouteResponse;
    return std::tuple{json::field("task_type", &R::TaskType),
                      json::field("selected", &R::Selected),
                      json::field("candidates", &R::Candidates),
                      json::field("capabilities", &R::Capabilities)};
  }
};

ModelRouteResponse toModelRouteResponse(const service::workspace::model::ModelRouteTable& table);

}  // namespace orbilune::handler
