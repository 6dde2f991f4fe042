#pragma once
// A first draft of a content asset from the model: written for a brand and
// a content plan, maybe in an agent role's and its persona's voice, and
// stored as a new "draft" asset with one "ai_execution" usage event. When
// no model answers nothing is stored.

#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/agent_role.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_plan.h"
#include "internal/model/persona_profile.h"
#include "internal/service/workspace/record_family.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class UsageRecorder;
class WorkspaceAccess;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

struct GenerateContentRequest {
  std::string BrandID;
  std::string PlanID;
  std::string RoleID;
  std::string Kind;  // "post" when empty
  std::string Direction;

  static constexpr auto fields() {
    namespace json = platform::json;
    using G = GenerateContentRequest;
    return std::tuple{json::field("brand_id", &G::BrandID), json::field("plan_id", &G::PlanID),
                      json::field("role_id", &G::RoleID), json::field("kind", &G::Kind),
                      json::field("direction", &G::Direction)};
  }
};

// The 503 text when neither the workspace nor the server has a model.
inline constexpr std::string_view kAIModelNotConfigured =
    "AI model is not configured. Please configure an available model provider or API key in settings.";

class SaaSContentGenerateHandler {
 public:
  SaaSContentGenerateHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                             const service::workspace::RecordStores& stores,
                             std::shared_ptr<const service::workspace::UsageRecorder> usage,
                             std::shared_ptr<const service::workspace::WorkspaceLLM> llm);

  // POST /api/saas/workspaces/:workspaceId/content-assets/generate
  platform::Result<void> GenerateContentAsset(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::WorkspaceLLM> llm_;
  service::workspace::WorkspaceRecords<model::Brand> brands_;
  service::workspace::WorkspaceRecords<model::ContentPlan> plans_;
  service::workspace::WorkspaceRecords<model::ContentAsset> assets_;
  service::workspace::WorkspaceRecords<model::AgentRole> roles_;
  service::workspace::WorkspaceRecords<model::PersonaProfile> personas_;
};

// The generate route, reachable by remote peers; none without the workspace
// services.
void registerSaaSContentGenerateRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
