/*
 * Answers HTTP list, create and update requests for five kinds of workspace record. A register
 * function builds one handler from the shared services and ties its methods to paths; at request
 * time a method hands the request to the family object of its record type, which works by the
 * rules declared in saas_content_wire.h. Creating a content plan takes another path, through the
 * draft service. The methods are const and the handler is held through a pointer to const, so
 * requests share its stores and service but keep no state in it.
 */
#include "internal/handler/saas_content.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_content_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/content_drafts.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSContentHandler {
 public:
  SaaSContentHandler(const repository::RecordStores& stores,
                     std::shared_ptr<const service::workspace::delivery::ContentDraftService> content);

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
  // Used by CreateContentPlan alone, which dereferences it without a check, so it must not be
  // null; contentHandler makes sure of that before constructing.
  std::shared_ptr<const service::workspace::delivery::ContentDraftService> content_;
  family::RecordFamilyRoutes<BrandFamily> brands_;
  family::RecordFamilyRoutes<ContentPlanFamily> plans_;
  family::RecordFamilyRoutes<ContentAssetFamily> assets_;
  family::RecordFamilyRoutes<AgentRoleFamily> roles_;
  family::RecordFamilyRoutes<PersonaProfileFamily> personas_;
};

}  // namespace

// Picks the store of each model type out of the shared set, so a family object only ever receives
// the store that matches its Record.
SaaSContentHandler::SaaSContentHandler(const repository::RecordStores& stores,
                                       std::shared_ptr<const workspace::delivery::ContentDraftService> content)
    : content_(std::move(content)),
      brands_(stores.of<model::Brand>()),
      plans_(stores.of<model::ContentPlan>()),
      assets_(stores.of<model::ContentAsset>()),
      roles_(stores.of<model::AgentRole>()),
      personas_(stores.of<model::PersonaProfile>()) {}

Result<void> SaaSContentHandler::ListBrands(http::Ctx& c) const { return brands_.list(c); }
Result<void> SaaSContentHandler::CreateBrand(http::Ctx& c) const { return brands_.answerCreate(c); }
// The second argument names the path parameter that holds the record's id and must match the
// ":brandId" segment given at registration. BrandFamily declares Positioning and Audience as
// alwaysSet, so an empty value is written, while an empty Name or Platform leaves the stored one.
Result<void> SaaSContentHandler::UpdateBrand(http::Ctx& c) const { return brands_.update(c, "brandId"); }

Result<void> SaaSContentHandler::ListContentPlans(http::Ctx& c) const { return plans_.list(c); }
// Passes the service and its createPlan member along, so the plan is created by the service. The
// one-argument form used by the other families would leave the service, and the usage event that
// goes with a new plan, out of it.
Result<void> SaaSContentHandler::CreateContentPlan(http::Ctx& c) const {
  return plans_.answerCreate(c, *content_, &workspace::delivery::ContentDraftService::createPlan);
}
// The update request has no brand_id or source field, so a plan keeps the brand it was created
// with. An empty scheduled_at leaves the stored time as it is.
Result<void> SaaSContentHandler::UpdateContentPlan(http::Ctx& c) const { return plans_.update(c, "planId"); }

Result<void> SaaSContentHandler::ListContentAssets(http::Ctx& c) const { return assets_.list(c); }
Result<void> SaaSContentHandler::CreateContentAsset(http::Ctx& c) const { return assets_.answerCreate(c); }
// Review and publication time can be set here but not on create. Unlike a plan's scheduled_at, a
// published_at of "" is refused, not skipped.
Result<void> SaaSContentHandler::UpdateContentAsset(http::Ctx& c) const { return assets_.update(c, "assetId"); }

Result<void> SaaSContentHandler::ListAgentRoles(http::Ctx& c) const { return roles_.list(c); }
Result<void> SaaSContentHandler::CreateAgentRole(http::Ctx& c) const { return roles_.answerCreate(c); }
// Each field of a role is declared whenNotEmpty, so a PATCH can replace a value but not blank it:
// sending "" as the description keeps the old description.
Result<void> SaaSContentHandler::UpdateAgentRole(http::Ctx& c) const { return roles_.update(c, "roleId"); }

Result<void> SaaSContentHandler::ListPersonaProfiles(http::Ctx& c) const { return personas_.list(c); }
Result<void> SaaSContentHandler::CreatePersonaProfile(http::Ctx& c) const { return personas_.answerCreate(c); }
// Style, expertise, boundaries and examples are alwaysSet, so here an empty value does clear the
// stored one; only an empty name is ignored.
Result<void> SaaSContentHandler::UpdatePersonaProfile(http::Ctx& c) const {
  return personas_.update(c, "personaId");
}

namespace {

// Returns null when a needed service is absent, and the callers then register nothing.
// workspaceAccess is not kept by the handler, but the routes depend on it. The draft service is
// demanded for all three groups, so without it the agent role and persona routes disappear too,
// though they never call it.
std::shared_ptr<const SaaSContentHandler> contentHandler(const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.contentDrafts) return nullptr;
  return std::make_shared<const SaaSContentHandler>(*services.records, services.contentDrafts);
}

}  // namespace

// Registers brands, plans and assets. Paths are relative to the workspace prefix, and the
// parameter names in them must stay equal to the strings the Update methods pass.
void registerSaaSContentRoutes(http::Router& router, const Services& services) {
  const auto h = contentHandler(services);
  if (!h) return;
  addWorkspaceRoute(router, services, h, Access::member, "GET", "brands", &SaaSContentHandler::ListBrands);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "brands", &SaaSContentHandler::CreateBrand);
  addWorkspaceRoute(router, services, h, Access::member, "PATCH", "brands/:brandId", &SaaSContentHandler::UpdateBrand);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "content-plans", &SaaSContentHandler::ListContentPlans);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "content-plans", &SaaSContentHandler::CreateContentPlan);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "content-plans/:planId", &SaaSContentHandler::UpdateContentPlan);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "content-assets", &SaaSContentHandler::ListContentAssets);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "content-assets", &SaaSContentHandler::CreateContentAsset);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "content-assets/:assetId", &SaaSContentHandler::UpdateContentAsset);
}

// Builds a handler of its own instead of sharing one with the other register functions; this costs
// little, as the handlers use the same underlying stores and service.
void registerSaaSAgentRoleRoutes(http::Router& router, const Services& services) {
  const auto h = contentHandler(services);
  if (!h) return;
  addWorkspaceRoute(router, services, h, Access::member, "GET", "agent-roles", &SaaSContentHandler::ListAgentRoles);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "agent-roles", &SaaSContentHandler::CreateAgentRole);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "agent-roles/:roleId", &SaaSContentHandler::UpdateAgentRole);
}

// Kept apart from the agent role routes so that the caller decides where these land in the route
// table.
void registerSaaSPersonaProfileRoutes(http::Router& router, const Services& services) {
  const auto h = contentHandler(services);
  if (!h) return;
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "persona-profiles", &SaaSContentHandler::ListPersonaProfiles);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "persona-profiles", &SaaSContentHandler::CreatePersonaProfile);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "persona-profiles/:personaId", &SaaSContentHandler::UpdatePersonaProfile);
}

}  // namespace orbilune::handler
