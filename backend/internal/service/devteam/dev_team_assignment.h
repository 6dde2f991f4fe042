#pragma once
// The text around a dev team's coordinator step: the member and workflow
// blocks of its prompt, the reading of its numbered list into sub-tasks,
// and the routing and keyword rules that pick a member for each. All of
// them only read the team.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/dev_teams.h"
#include "internal/service/devteam/team_workflow.h"

namespace orbilune::service::devteam {

// A member of the team has this exact id.
bool hasMember(const config::DevTeam& team, std::string_view id);

// "## 团队成员列表\n" and one line per member who is not a coordinator;
// "暂无团队成员" when the list is empty.
std::string generateTeamMemberInfo(const std::vector<config::TeamMember>& members);

// "## 团队工作流配置\n", then the default and simple flows and the routing
// rules that the team has.
std::string generateWorkflowInfo(const config::DevTeam& team);

// The sub-tasks of the coordinator's reply, "task-1", "task-2", … in reply
// order, each pending with one nature (possibly empty).
std::vector<SubTask> parseSubTasksFromCoordinatorOutput(std::string_view output);

// The member the team's routing names for a sub-task: rule keywords first,
// then the default flow's step descriptions and handlers. A hit counts only
// when the team has that member.
std::optional<std::string> matchTaskToWorkflow(const config::DevTeam& team, std::string_view taskName,
                                               std::string_view natures);

// The keyword rules: a role id the team has, else "frontend", "backend",
// "architect" when present, else "coordinator".
std::string guessAssignee(const std::vector<std::string>& natures, const config::DevTeam& team);

// Each empty assignee filled by guessAssignee; the others kept.
std::vector<SubTask> assignTasksFallback(std::vector<SubTask> subTasks, const config::DevTeam& team);

// The model's prompt for assigning these sub-tasks in this team.
std::string buildAssignmentPrompt(const std::vector<SubTask>& subTasks, const config::DevTeam& team);

// The array text of a model reply: inside a json fence, else inside a plain
// fence, else the whole reply; trimmed.
std::string assignmentReplyJson(std::string_view reply);

}  // namespace orbilune::service::devteam
