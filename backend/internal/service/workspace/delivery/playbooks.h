#pragma once
// Running a workspace's playbook through the model: the playbook's steps
// carried out on an input, recorded as a finished run with one
// "ai_execution" usage event. When no model answers nothing is stored.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/agent_role.h"
#include "internal/model/datetime.h"
#include "internal/model/playbook.h"
#include "internal/model/playbook_run.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// Who runs a playbook when the request names no one.
inline constexpr std::string_view kDefaultOperator = "founder";
// The status of a run that is finished when it is recorded.
inline constexpr std::string_view kRunCompleted = "completed";

// A new run's times: started now, and completed now too when its status
// says so. No later update moves either.
void stampRunRecorded(orbilune::model::PlaybookRun& run, const orbilune::model::DateTime& now);

// The execution route's body.
struct PlaybookExecution {
  std::string PlaybookID;
  std::string Operator;  // empty: kDefaultOperator
  std::string Input;
  // An agent role whose name stands for the operator in the prompt only.
  std::string RoleID;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = PlaybookExecution;
    return std::tuple{json::field("playbook_id", &R::PlaybookID), json::field("operator", &R::Operator),
                      json::field("input", &R::Input), json::field("role_id", &R::RoleID)};
  }
};

class PlaybookService {
 public:
  explicit PlaybookService(ModelWork work);

  // The stored run, its output the model's. 400 "playbook_id is required",
  // 404 "playbook not found", draftFailure().
  platform::Result<orbilune::model::PlaybookRun> execute(const platform::Context& ctx, const std::string& workspaceID,
                                                         PlaybookExecution req) const;

 private:
  ModelWork work_;
  repository::WorkspaceRecords<orbilune::model::Playbook> playbooks_;
  repository::WorkspaceRecords<orbilune::model::PlaybookRun> runs_;
  repository::WorkspaceRecords<orbilune::model::AgentRole> roles_;
};

}  // namespace orbilune::service::workspace::delivery
