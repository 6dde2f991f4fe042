#pragma once
// The dev teams at run time: creating, changing and deleting teams in the
// one shared list (memory only, never written back to devteam.yaml), the
// team-sandbox lookup of collaboration runs, the model's assignment of a
// coordinator's sub-tasks to members, and the team's role pipeline.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/dev_team_store.h"
#include "internal/config/dev_teams.h"
#include "internal/service/devteam/dev_team_records.h"
#include "internal/service/devteam/team_sandbox.h"
#include "internal/service/devteam/team_workflow.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class AgentRepository;
class SkillRepository;
}  // namespace orbilune::repository

namespace orbilune::service::devteam {

inline constexpr double kAssignmentTemperature = 0.3;
inline constexpr std::int64_t kAssignmentMaxTokens = 1024;

struct CreateMemberReq {
  std::string Name;
  std::string Role;
  std::string Duty;
  std::vector<std::string> Skills;
  std::int64_t MaxLoad = 0;  // 0 gives 3
};

struct CreateTeamRequest {
  std::string Name;
  std::string Description;
  std::vector<CreateMemberReq> Members;  // ignored when MemberIDs is not empty
  std::vector<std::string> MemberIDs;
  std::string SandboxDir;
};

// An absent list leaves the team's list alone; an empty one clears it.
struct UpdateTeamRequest {
  std::string Name;
  std::string Description;
  std::optional<std::vector<std::string>> MemberIDs;
  std::optional<std::vector<std::string>> SkillPool;
};

// "team not found: <id>", a not-found refusal.
platform::Error ErrTeamNotFound(std::string_view teamID);

// Receives one console line with its "\n".
using AssignmentConsole = std::function<void(std::string_view line)>;

class DevTeamService final : public TeamSandboxLookup {
 public:
  // teams: the one list every holder shares, with its lock. The agent and
  // skill repositories are kept for the pipeline's peers; nothing here
  // reads them. console: where the assignment's fallback lines go
  // (standard output when empty). diagnosisAddress: the vendor address the
  // coordinator's failure texts name (defaultDiagnosisAddress() when empty).
  DevTeamService(std::shared_ptr<config::DevTeamStore> teams, std::shared_ptr<llm::LLMProvider> llm,
                 std::shared_ptr<repository::AgentRepository> agents,
                 std::shared_ptr<repository::SkillRepository> skills, std::string defaultModel,
                 std::shared_ptr<TeamWorkflowManager> workflows,
                 AssignmentConsole console = {}, std::string diagnosisAddress = {});

  // Copies, in list order.
  std::vector<config::DevTeam> ListTeams() const;
  std::optional<config::DevTeam> GetTeam(std::string_view teamID) const;

  // "team name is required"; "team with name '<name>' already exists".
  // The duplicate test and the append share one hold of the write lock.
  platform::Result<config::DevTeam> CreateTeam(const CreateTeamRequest& req);
  // "team not found: <id>".
  platform::Result<config::DevTeam> UpdateTeam(std::string_view teamID, const UpdateTeamRequest& req);
  platform::Result<void> DeleteTeam(std::string_view teamID);

  std::string GetTeamSandboxDir(std::string_view teamID) const override;

  // The team's run that is still under way, if any.
  std::optional<TeamWorkflow> GetWorkflowStatus(std::string_view teamID) const;

  // Runs the task through the team with req.TeamID, else the team
  // "devteam", on a copy of it; every model call gets ctx. The one error is
  // "team not found: <id>" when neither team exists: failed steps are
  // reported inside the response.
  platform::Result<TeamResponse> CoordinateTask(const platform::Context& ctx, const TaskRequest& req) const;

  // Every sub-task's assignee from one model call over the whole list;
  // the keyword rules fill what the model leaves out, and all of them when
  // the call fails or its reply cannot be read. An empty list makes no call.
  std::vector<SubTask> assignTasksWithLLM(const platform::Context& ctx, const config::DevTeam& team,
                                          std::vector<SubTask> subTasks) const;

  // The shared list and its lock, for the handlers that hold it too.
  const std::shared_ptr<config::DevTeamStore>& Teams() const { return teams_; }
  const std::shared_ptr<TeamWorkflowManager>& Workflows() const { return workflows_; }
  const std::shared_ptr<llm::LLMProvider>& Provider() const { return llm_; }
  const std::string& DefaultModel() const { return defaultModel_; }

 private:
  const std::shared_ptr<config::DevTeamStore> teams_;
  const std::shared_ptr<llm::LLMProvider> llm_;
  const std::shared_ptr<repository::AgentRepository> agents_;
  const std::shared_ptr<repository::SkillRepository> skills_;
  const std::string defaultModel_;
  const std::shared_ptr<TeamWorkflowManager> workflows_;
  const AssignmentConsole console_;
  const std::string diagnosisAddress_;
};

// The address the coordinator's diagnosis texts name, when nobody sets one:
// the MiniMax endpoint of the process's endpoint table.
std::string defaultDiagnosisAddress();

// The id a team of this name gets: blanks become "-", lower case, and one
// leading "-" dropped.
std::string teamIDFromName(std::string_view name);

}  // namespace orbilune::service::devteam
