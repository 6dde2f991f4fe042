#pragma once
// A workspace's leads: listed (?brand_id=, ?status=), created and updated as
// a record family, and a reply to a lead drafted by the model, which may be
// appended to the lead's notes with its next follow-up. Creating a lead
// records one "lead" usage event, a reply one "ai_execution" event.

#include <memory>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_leads_wire.h"
#include "internal/model/agent_role.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class RecordStores;
class UsageRecorder;
class WorkspaceAccess;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSLeadsHandler {
 public:
  SaaSLeadsHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                   const service::workspace::RecordStores& stores,
                   std::shared_ptr<const service::workspace::UsageRecorder> usage,
                   std::shared_ptr<const service::workspace::WorkspaceLLM> llm);

  // /api/saas/workspaces/:workspaceId/leads and /leads/:leadId
  platform::Result<void> ListLeads(platform::http::Ctx& c) const;
  platform::Result<void> CreateLead(platform::http::Ctx& c) const;
  platform::Result<void> UpdateLead(platform::http::Ctx& c) const;
  // .../leads/generate-reply
  platform::Result<void> GenerateLeadReply(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::WorkspaceLLM> llm_;
  family::RecordFamilyRoutes<LeadFamily> leads_;
  service::workspace::WorkspaceRecords<model::Lead> leadStore_;
  service::workspace::WorkspaceRecords<model::AgentRole> roles_;
};

// The four lead routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSLeadRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
