/*
 * Stores new leads and drafts replies to existing ones through the language model. A reply request
 * loads the lead, looks up the optional role name, builds the prompt and calls the model. Only
 * when asked to persist does it change its copy of the lead and write it back. The usage event
 * comes last, after every step that can fail the request.
 */
#include "internal/service/workspace/delivery/leads.h"

#include <string_view>
#include <utility>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::Lead;
using platform::Result;

namespace {

constexpr std::string_view kDefaultLeadGoal =
    "Move the next effective conversation forward, confirm needs and budget, and provide a clear next step.";

std::string leadReplyPrompt(const Lead& lead, const std::string& roleName, const std::string& goal) {
  std::string p =
      "You are OrbiLune's lead follow-up agent. Generate a Chinese reply that can be sent directly to the customer.\n";
  // Empty values keep their label, so the prompt has the same lines for every lead.
  p += "\nCustomer nickname: " + lead.Nickname;
  p += "\nSource channel: " + lead.Channel;
  p += "\nIntent level: " + lead.IntentLevel;
  p += "\nCurrent status: " + lead.Status;
  p += "\nContact method: " + lead.Contact;
  // Replies persisted earlier are part of the notes, so the model sees them again here.
  p += "\nHistorical notes: " + lead.Notes;
  p += "\nExecution role: " + roleName;
  p += "\nCommunication goal: " + goal;
  p += "\n\nRequirements: use a natural tone, respect the customer's pace, provide a clear next step, and do not "
       "invent promises.";
  return p;
}

// The persisted reply's change to the lead: the reply appended to the notes
// and the next follow-up; a refusal when the follow-up time does not parse.
Result<void> applyLeadReply(Lead& lead, const LeadReplyRequest& req, const std::string& reply) {
  static const platform::Error kBadFollowUp = errors::badInput("next_follow_up_at must be RFC3339");
  // The outer trim matters when the notes are empty: it removes the two leading line breaks, so
  // the text starts with "AI suggested reply:". Existing notes such as "Called" are kept and
  // followed by a blank line.
  lead.Notes = std::string(platform::trimSpace(std::string(platform::trimSpace(lead.Notes)) +
                                               "\n\nAI suggested reply:\n" + reply));
  if (!req.NextFollowUpStatus.empty()) {
    // The deal stage follows only while the deal has not moved on by itself.
    if (lead.DealStage.empty() || lead.DealStage == "new" || lead.DealStage == "contacted") {
      // With the requested status "won", a lead at stage "contacted" gets both stage and status
      // "won"; one at any other non-empty stage, apart from "new", changes only its status.
      lead.DealStage = req.NextFollowUpStatus;
    }
    lead.Status = req.NextFollowUpStatus;
  }
  if (!req.NextFollowUpAt.empty()) {
    auto at = orbilune::model::DateTime::parseRFC3339(req.NextFollowUpAt);
    // The lead is already partly changed here, but it is the caller's local copy, and the caller
    // returns before saving it.
    if (!at) return platform::fail(kBadFollowUp);
    lead.NextFollowUpAt = at->utc();
  }
  return {};
}

}  // namespace

// The record stores are taken from work_, not from the moved-from parameter, so work_ must stay
// declared before them in the class.
LeadService::LeadService(ModelWork work)
    : work_(std::move(work)),
      leads_(work_.records->of<Lead>()),
      roles_(work_.records->of<orbilune::model::AgentRole>()) {}

Result<Lead> LeadService::create(const platform::Context& ctx, const std::string& workspaceID, Lead lead) const {
  auto stored = leads_.create(ctx, workspaceID, std::move(lead));
  // Only a stored lead is counted, since the event carries the ID of the stored record.
  if (stored) work_.count(ctx, workspaceID, workspace::model::kUsageLead, stored->ID, "");
  return stored;
}

Result<LeadReply> LeadService::generateReply(const platform::Context& ctx, const std::string& workspaceID,
                                             const LeadReplyRequest& req) const {
  static const platform::Error kNoLeadID = errors::badInput("lead_id is required");
  static const platform::Error kNoLead = errors::notFound("lead not found");
  if (req.LeadID.empty()) return platform::fail(kNoLeadID);
  const std::string goal = req.Goal.empty() ? std::string(kDefaultLeadGoal) : req.Goal;

  auto found = leads_.find(ctx, workspaceID, req.LeadID);
  // A failed read and an absent lead give the same "lead not found" error.
  if (!found || !*found) return platform::fail(kNoLead);
  Lead lead = std::move(**found);

  std::string roleName;
  if (!req.RoleID.empty()) {
    auto role = roles_.find(ctx, workspaceID, req.RoleID);
    // The role is optional: if it cannot be read or does not exist, the name stays empty and the
    // reply is still drafted.
    if (role && *role) roleName = (*role)->Name;
  }

  auto out = work_.llm->generateTextForTask(ctx, workspaceID, "lead_reply", leadReplyPrompt(lead, roleName, goal));
  if (!out) return platform::fail(out.error());

  LeadReply reply{.Reply = std::move(out->text), .Lead = std::nullopt};
  if (req.Persist) {
    // The follow-up time is parsed only here, so a bad one is refused after the model call, and
    // without Persist it is not looked at.
    if (auto ok = applyLeadReply(lead, req, reply.Reply); !ok) return platform::fail(ok.error());
    auto saved = leads_.save(ctx, std::move(lead));
    if (!saved) return platform::fail(saved.error());
    reply.Lead = std::move(*saved);
  }
  work_.recordAIExecution(ctx, workspaceID, req.LeadID, out->usageMetadata());
  return reply;
}

}  // namespace orbilune::service::workspace::delivery
