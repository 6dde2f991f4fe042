#pragma once
// A workspace's sales leads where they do more than the record family: a
// new lead counts one "lead" usage event, and the model drafts the next
// message to a lead, kept in its notes with the next follow-up when asked
// and counted as one "ai_execution" usage event.

#include <optional>
#include <string>
#include <tuple>

#include "internal/model/agent_role.h"
#include "internal/model/lead.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// The reply route's body.
struct LeadReplyRequest {
  std::string LeadID;
  std::string RoleID;  // an agent role whose name the prompt shows
  std::string Goal;    // empty: move the conversation on to a next step
  bool Persist = false;
  // Read only when Persist is set.
  std::string NextFollowUpAt;  // RFC 3339
  std::string NextFollowUpStatus;

  static constexpr auto fields() {
    namespace json = platform::json;
    using G = LeadReplyRequest;
    return std::tuple{json::field("lead_id", &G::LeadID),
                      json::field("role_id", &G::RoleID),
                      json::field("goal", &G::Goal),
                      json::field("persist", &G::Persist),
                      json::field("next_follow_up_at", &G::NextFollowUpAt),
                      json::field("next_follow_up_status", &G::NextFollowUpStatus)};
  }
};

struct LeadReply {
  std::string Reply;
  std::optional<orbilune::model::Lead> Lead;  // only when persisted

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("reply", &LeadReply::Reply), json::field("lead", &LeadReply::Lead).omitEmpty()};
  }
};

class LeadService {
 public:
  explicit LeadService(ModelWork work);

  // lead stored as a new lead of the workspace; the stored lead.
  platform::Result<orbilune::model::Lead> create(const platform::Context& ctx, const std::string& workspaceID,
                                                 orbilune::model::Lead lead) const;
  // The model's reply to the lead. Persisted, the reply is appended to the
  // notes and the follow-up status and time are set, the whole lead written
  // back. 400 "lead_id is required" or "next_follow_up_at must be RFC3339"
  // (after the model answered), 404 "lead not found", the model's error as
  // it came.
  platform::Result<LeadReply> generateReply(const platform::Context& ctx, const std::string& workspaceID,
                                            const LeadReplyRequest& req) const;

 private:
  ModelWork work_;
  repository::WorkspaceRecords<orbilune::model::Lead> leads_;
  repository::WorkspaceRecords<orbilune::model::AgentRole> roles_;
};

}  // namespace orbilune::service::workspace::delivery
