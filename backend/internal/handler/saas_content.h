#pragma once
// The workspace's content records and the agents that work on them: brands,
// content plans, content assets, agent roles and persona profiles, each
// listed, created and updated as one record family (record_family.h). Any
// member of the workspace may use every route; creating a plan records one
// "content_plan" usage event.

#include <memory>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_content_wire.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class RecordStores;
class UsageRecorder;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSContentHandler {
 public:
  SaaSContentHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                     const service::workspace::RecordStores& stores,
                     std::shared_ptr<const service::workspace::UsageRecorder> usage);

  // /api/saas/workspaces/:workspaceId/brands and /brands/:brandId
  platform::Result<void> ListBrands(platform::http::Ctx& c) const;
  platform::Result<void> CreateBrand(platform::http::Ctx& c) const;
  platform::Result<void> UpdateBrand(platform::http::Ctx& c) const;
  // .../content-plans (?brand_id=) and /content-plans/:planId
  platform::Result<void> ListContentPlans(platform::http::Ctx& c) const;
  platform::Result<void> CreateContentPlan(platform::http::Ctx& c) const;
  platform::Result<void> UpdateContentPlan(platform::http::Ctx& c) const;
  // .../content-assets (?plan_id=) and /content-assets/:assetId
  platform::Result<void> ListContentAssets(platform::http::Ctx& c) const;
  platform::Result<void> CreateContentAsset(platform::http::Ctx& c) const;
  platform::Result<void> UpdateContentAsset(platform::http::Ctx& c) const;
  // .../agent-roles and /agent-roles/:roleId
  platform::Result<void> ListAgentRoles(platform::http::Ctx& c) const;
  platform::Result<void> CreateAgentRole(platform::http::Ctx& c) const;
  platform::Result<void> UpdateAgentRole(platform::http::Ctx& c) const;
  // .../persona-profiles and /persona-profiles/:personaId
  platform::Result<void> ListPersonaProfiles(platform::http::Ctx& c) const;
  platform::Result<void> CreatePersonaProfile(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePersonaProfile(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::UsageRecorder> usage_;
  family::RecordFamilyRoutes<BrandFamily> brands_;
  family::RecordFamilyRoutes<ContentPlanFamily> plans_;
  family::RecordFamilyRoutes<ContentAssetFamily> assets_;
  family::RecordFamilyRoutes<AgentRoleFamily> roles_;
  family::RecordFamilyRoutes<PersonaProfileFamily> personas_;
};

// The brand, content plan and content asset routes; the agent role routes;
// the persona profile routes (three calls, for the route table's order). All
// reachable by remote peers; none without the workspace services.
void registerSaaSContentRoutes(platform::http::Router& router, const Services& services);
void registerSaaSAgentRoleRoutes(platform::http::Router& router, const Services& services);
void registerSaaSPersonaProfileRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
