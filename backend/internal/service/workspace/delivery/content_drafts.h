#pragma once
// A workspace's content plans and assets where they do more than the
// record family: a new plan counts one "content_plan" usage event, and the
// model writes a first draft for a brand and a plan, maybe in an agent
// role's and its persona's voice, stored as a new "draft" asset with one
// "ai_execution" usage event. When no model answers nothing is stored.

#include <string>
#include <tuple>

#include "internal/model/agent_role.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_plan.h"
#include "internal/model/persona_profile.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// The draft route's body.
struct ContentDraftRequest {
  std::string BrandID;
  std::string PlanID;
  std::string RoleID;
  std::string Kind;  // "post" when empty
  std::string Direction;

  static constexpr auto fields() {
    namespace json = platform::json;
    using G = ContentDraftRequest;
    return std::tuple{json::field("brand_id", &G::BrandID), json::field("plan_id", &G::PlanID),
                      json::field("role_id", &G::RoleID), json::field("kind", &G::Kind),
                      json::field("direction", &G::Direction)};
  }
};

class ContentDraftService {
 public:
  explicit ContentDraftService(ModelWork work);

  // plan stored as a new plan of the workspace; the stored plan.
  platform::Result<orbilune::model::ContentPlan> createPlan(const platform::Context& ctx,
                                                            const std::string& workspaceID,
                                                            orbilune::model::ContentPlan plan) const;
  // The stored draft. 400 "brand_id and plan_id are required", 404 "brand
  // not found" or "content plan not found" (the plan need not be the
  // brand's), draftFailure(); a role or persona that cannot be read leaves
  // its prompt lines empty.
  platform::Result<orbilune::model::ContentAsset> draftAsset(const platform::Context& ctx,
                                                             const std::string& workspaceID,
                                                             const ContentDraftRequest& req) const;

 private:
  ModelWork work_;
  repository::WorkspaceRecords<orbilune::model::Brand> brands_;
  repository::WorkspaceRecords<orbilune::model::ContentPlan> plans_;
  repository::WorkspaceRecords<orbilune::model::ContentAsset> assets_;
  repository::WorkspaceRecords<orbilune::model::AgentRole> roles_;
  repository::WorkspaceRecords<orbilune::model::PersonaProfile> personas_;
};

}  // namespace orbilune::service::workspace::delivery
