#include "internal/handler/saas_leads.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_leads_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/model/agent_role.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

constexpr std::string_view kDefaultReplyGoal =
    "Move the next effective conversation forward, confirm needs and budget, and provide a clear next step.";

std::string leadReplyPrompt(const model::Lead& lead, const std::string& roleName, const std::string& goal) {
  std::string p =
      "You are OrbiLune's lead follow-up agent. Generate a Chinese reply that can be sent directly to the customer.\n";
  p += "\nCustomer nickname: " + lead.Nickname;
  p += "\nSource channel: " + lead.Channel;
  p += "\nIntent level: " + lead.IntentLevel;
  p += "\nCurrent status: " + lead.Status;
  p += "\nContact method: " + lead.Contact;
  p += "\nHistorical notes: " + lead.Notes;
  p += "\nExecution role: " + roleName;
  p += "\nCommunication goal: " + goal;
  p += "\n\nRequirements: use a natural tone, respect the customer's pace, provide a clear next step, and do not "
       "invent promises.";
  return p;
}

// The persisted reply's change to the lead: the reply appended to the notes
// and the next follow-up; a refusal when the follow-up time does not parse.
Result<void> applyReply(model::Lead& lead, const GenerateLeadReplyRequest& req, const std::string& reply) {
  lead.Notes = std::string(platform::trimSpace(std::string(platform::trimSpace(lead.Notes)) +
                                               "\n\nAI suggested reply:\n" + reply));
  if (!req.NextFollowUpStatus.empty()) {
    // The deal stage follows only while the deal has not moved on by itself.
    if (lead.DealStage.empty() || lead.DealStage == "new" || lead.DealStage == "contacted") {
      lead.DealStage = req.NextFollowUpStatus;
    }
    lead.Status = req.NextFollowUpStatus;
  }
  if (!req.NextFollowUpAt.empty()) {
    auto at = model::DateTime::parseRFC3339(req.NextFollowUpAt);
    if (!at) return platform::fail(refuse(400, "next_follow_up_at must be RFC3339"));
    lead.NextFollowUpAt = at->utc();
  }
  return {};
}

class SaaSLeadsHandler {
 public:
  SaaSLeadsHandler(const repository::RecordStores& stores,
                   std::shared_ptr<const service::workspace::model::UsageRecorder> usage,
                   std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm);

  // /api/saas/workspaces/:workspaceId/leads and /leads/:leadId
  platform::Result<void> ListLeads(platform::http::Ctx& c) const;
  platform::Result<void> CreateLead(platform::http::Ctx& c) const;
  platform::Result<void> UpdateLead(platform::http::Ctx& c) const;
  // .../leads/generate-reply
  platform::Result<void> GenerateLeadReply(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::model::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm_;
  family::RecordFamilyRoutes<LeadFamily> leads_;
  repository::WorkspaceRecords<model::Lead> leadStore_;
  repository::WorkspaceRecords<model::AgentRole> roles_;
};

}  // namespace

SaaSLeadsHandler::SaaSLeadsHandler(const repository::RecordStores& stores,
                                   std::shared_ptr<const workspace::model::UsageRecorder> usage,
                                   std::shared_ptr<const workspace::model::WorkspaceLLM> llm)
    : usage_(std::move(usage)),
      llm_(std::move(llm)),
      leads_(stores.of<model::Lead>()),
      leadStore_(stores.of<model::Lead>()),
      roles_(stores.of<model::AgentRole>()) {}

Result<void> SaaSLeadsHandler::ListLeads(http::Ctx& c) const { return leads_.list(c); }

Result<void> SaaSLeadsHandler::CreateLead(http::Ctx& c) const {
  auto lead = leads_.create(c);
  if (!lead) return platform::fail(lead.error());
  // Its outcome never changes the answer: the lead is stored.
  usage_->recordUsage(c.context(), workspaceIdOf(c), std::string(workspace::model::kUsageLead), 1, lead->ID, "");
  return answerDataRecord(c, 201, *lead);
}

Result<void> SaaSLeadsHandler::UpdateLead(http::Ctx& c) const { return leads_.update(c, "leadId"); }

Result<void> SaaSLeadsHandler::GenerateLeadReply(http::Ctx& c) const {
  auto req = bindBody<GenerateLeadReplyRequest>(c, "handler.GenerateLeadReplyRequest");
  if (!req) return platform::fail(req.error());
  if (req->LeadID.empty()) return platform::fail(refuse(400, "lead_id is required"));
  const std::string goal = req->Goal.empty() ? std::string(kDefaultReplyGoal) : req->Goal;
  const std::string workspaceID = workspaceIdOf(c);

  auto found = leadStore_.find(c.context(), workspaceID, req->LeadID);
  if (!found || !*found) return platform::fail(refuse(404, "lead not found"));
  model::Lead lead = std::move(**found);

  std::string roleName;
  if (!req->RoleID.empty()) {
    auto role = roles_.find(c.context(), workspaceID, req->RoleID);
    if (role && *role) roleName = (*role)->Name;
  }

  auto out = llm_->generateTextForTask(c.context(), workspaceID, "lead_reply", leadReplyPrompt(lead, roleName, goal));
  if (!out) return platform::fail(failure(out.error()));

  std::optional<model::Lead> stored;
  if (req->Persist) {
    if (auto ok = applyReply(lead, *req, out->text); !ok) return ok;
    auto saved = leadStore_.save(c.context(), std::move(lead));
    if (!saved) return platform::fail(failure(saved.error()));
    stored = std::move(*saved);
  }
  usage_->recordUsage(c.context(), workspaceID, std::string(workspace::model::kUsageAIExecution), 1, req->LeadID,
                      out->usageMetadata());

  auto w = dataObjectWriter();
  w.str("reply", out->text);
  if (stored) {
    auto leadJson = platform::json::writeRecord(*stored);
    if (!leadJson) return platform::fail(leadJson.error());
    w.verbatim("lead", *leadJson);
  }
  return answerDataObject(c, 200, std::move(w));
}

void registerSaaSLeadRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.usage || !services.workspaceLLM) return;
  const auto h = std::make_shared<const SaaSLeadsHandler>(*services.records,
                                                          services.usage, services.workspaceLLM);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "leads", &SaaSLeadsHandler::ListLeads);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "leads", &SaaSLeadsHandler::CreateLead);
  addModelRoute(router, services, h, Access::member,
                "POST", "leads/generate-reply", &SaaSLeadsHandler::GenerateLeadReply);
  addWorkspaceRoute(router, services, h, Access::member, "PATCH", "leads/:leadId", &SaaSLeadsHandler::UpdateLead);
}

}  // namespace orbilune::handler
