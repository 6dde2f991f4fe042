/*
 * Turns the YAML list of dev teams into a DevTeamsConfig and answers questions on it: who takes a
 * task, which workflow step fits it and which members a flow names. LoadDevTeams reads the text
 * and hands it to TeamsDecoder, whose overloads call one another from the team list down to single
 * fields. Lookups by team id go through findTeam, so reading, editing and deleting agree on which
 * team an id means when two share it. Edits change the loaded object in place and take no lock
 * themselves.
 */
#include "internal/config/dev_teams.h"

#include <algorithm>
#include <array>

#include "internal/config/file_text.h"
#include "internal/config/text_match.h"
#include "pkg/platform/yaml/decoder.h"

ORBILUNE_YAML_TYPE_NAME(orbilune::config::TeamMember, "config.TeamMember")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::WorkflowStep, "config.WorkflowStep")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::WorkflowConfig, "config.WorkflowConfig")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::RoutingRule, "config.RoutingRule")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::DevTeam, "config.DevTeam")
ORBILUNE_YAML_TYPE_NAME(orbilune::config::DevTeamsConfig, "config.DevTeamsConfig")

namespace orbilune::config {

using platform::yaml::decodeYamlDocument;
using platform::yaml::YamlDecoder;

namespace {

// One decode overload per record, each passing a field back to decode so that the field's type
// picks the next overload. The using-declaration is needed because the overloads declared here
// would otherwise hide the inherited ones that handle the other field types.
class TeamsDecoder : public YamlDecoder<TeamsDecoder> {
 public:
  using YamlDecoder::decode;

  // A key with no branch here is skipped without an error, and a field whose key is absent is not
  // assigned. The same holds for the other records below, so a new field needs both a struct
  // member and a branch.
  void decode(const YAML::Node& n, TeamMember& out) {
    record<TeamMember>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "id") decode(v, out.ID);
      else if (k == "name") decode(v, out.Name);
      else if (k == "role") decode(v, out.Role);
      else if (k == "duty") decode(v, out.Duty);
      else if (k == "persona") decode(v, out.Persona);
      else if (k == "skills") decode(v, out.Skills);
      else if (k == "max_load") decode(v, out.MaxLoad);
      else if (k == "priority") decode(v, out.Priority);
    });
  }

  void decode(const YAML::Node& n, WorkflowStep& out) {
    record<WorkflowStep>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "step") decode(v, out.Step);
      else if (k == "handler") decode(v, out.Handler);
      else if (k == "handlers") decode(v, out.Handlers);
      else if (k == "action") decode(v, out.Action);
      else if (k == "description") decode(v, out.Description);
      else if (k == "parallel") decode(v, out.Parallel);
    });
  }

  void decode(const YAML::Node& n, WorkflowConfig& out) {
    record<WorkflowConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "default_flow") decode(v, out.DefaultFlow);
      else if (k == "simple_flow") decode(v, out.SimpleFlow);
      else if (k == "review_flow") decode(v, out.ReviewFlow);
    });
  }

  void decode(const YAML::Node& n, RoutingRule& out) {
    record<RoutingRule>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "keywords") decode(v, out.Keywords);
      else if (k == "handler") decode(v, out.Handler);
      else if (k == "priority") decode(v, out.Priority);
      else if (k == "description") decode(v, out.Description);
    });
  }

  void decode(const YAML::Node& n, DevTeam& out) {
    record<DevTeam>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "id") decode(v, out.ID);
      else if (k == "name") decode(v, out.Name);
      else if (k == "description") decode(v, out.Description);
      else if (k == "members") decode(v, out.Members);
      else if (k == "skill_pool") decode(v, out.SkillPool);
      else if (k == "workflow") decode(v, out.Workflow);
      else if (k == "routing_rules") decode(v, out.RoutingRules);
      else if (k == "sandbox_dir") decode(v, out.SandboxDir);
    });
  }

  void decode(const YAML::Node& n, DevTeamsConfig& out) {
    record<DevTeamsConfig>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "teams") decode(v, out.Teams);
    });
  }
};

// Words that tie a task to a step when both texts hold them. "界面" and
// "验证" appear twice on purpose: each occurrence scores.
constexpr std::array<std::string_view, 25> kStepKeywords = {
    "架构", "设计", "方案", "architect", "design", "前端", "界面", "UI",     "frontend",
    "界面", "后端", "服务", "API",       "backend", "测试", "验证", "QA",   "test",
    "验证", "审查", "review", "代码审查", "修复",   "bug",  "fix",
};

// Adds 10 when task and description overlap as whole texts in either direction, 5 for the same
// with the action, and 3 per keyword found in both task and description. The caller must pass the
// task already lowered, since just the step's texts are lowered here. When both texts hold "代码审查",
// that keyword and the "审查" inside it both count, giving 6.
int stepScore(std::string_view lowTask, const WorkflowStep& step) {
  const std::string description = toLower(step.Description);
  const std::string action = toLower(step.Action);
  int score = 0;
  if (contains(lowTask, description) || contains(description, lowTask)) score += 10;
  if (contains(lowTask, action) || contains(action, lowTask)) score += 5;
  for (std::string_view keyword : kStepKeywords) {
    if (contains(lowTask, keyword) && contains(description, keyword)) score += 3;
  }
  return score;
}

// Teams is deduced as const or non-const, so one search serves both GetTeam overloads and
// DeleteTeam, each getting the matching kind of iterator.
template <class Teams>
auto findTeam(Teams& teams, std::string_view teamID) {
  return std::find_if(teams.begin(), teams.end(), [&](const DevTeam& t) { return t.ID == teamID; });
}

}  // namespace

std::optional<TeamMember> DevTeam::GetMember(std::string_view memberID) const {
  for (const auto& m : Members) {
    if (m.ID == memberID) return m;
  }
  return std::nullopt;
}

std::optional<TeamMember> DevTeam::RouteTask(std::string_view task) const {
  for (const auto& rule : RoutingRules) {
    for (const auto& keyword : rule.Keywords) {
      // Rules are tried in list order, then keywords within a rule, and the first hit ends the
      // search. With rules "ui" to a and "bug" to b, the task "ui bug" goes to a. The task is
      // passed on as it is, not lowered first as MatchTaskToWorkflowStep does.
      if (contains(task, keyword)) return GetMember(rule.Handler);
    }
  }
  return GetMember("coordinator");
}

const WorkflowStep* DevTeam::MatchTaskToWorkflowStep(std::string_view task,
                                                     const std::vector<WorkflowStep>& steps) const {
  if (steps.empty()) return nullptr;
  const std::string lowTask = toLower(task);
  const WorkflowStep* best = &steps.front();
  // The first step seeds the comparison, so the loop can start at 1; the empty check above keeps
  // front() valid.
  int bestScore = stepScore(lowTask, steps.front());
  for (std::size_t i = 1; i < steps.size(); ++i) {
    // The strict comparison leaves a tie with the earlier step: scores 3, 6, 6 pick the second
    // one.
    if (const int score = stepScore(lowTask, steps[i]); score > bestScore) {
      best = &steps[i];
      bestScore = score;
    }
  }
  return bestScore > 0 ? best : nullptr;
}

// The reference points into this team's Workflow, so it lasts no longer than the team and sees
// later changes to it.
const std::vector<WorkflowStep>& DevTeam::GetWorkflowSteps(std::string_view flow) const {
  if (flow == "review") return Workflow.ReviewFlow;
  if (flow == "simple") return Workflow.SimpleFlow;
  return Workflow.DefaultFlow;
}

std::vector<std::string> DevTeam::GetAvailableHandlers(std::string_view flow) const {
  std::vector<std::string> handlers;
  const auto add = [&](const std::string& id) {
    // A linear search drops repeats and keeps the first occurrence. A step handled by "a" followed
    // by a shared step of "b" and "a" gives "a", "b".
    if (std::find(handlers.begin(), handlers.end(), id) == handlers.end()) handlers.push_back(id);
  };
  for (const auto& step : GetWorkflowSteps(flow)) {
    if (!step.Handler.empty()) add(step.Handler);
    for (const auto& h : step.Handlers) add(h);
  }
  return handlers;
}

DevTeam* DevTeamsConfig::GetTeam(std::string_view teamID) {
  const auto it = findTeam(Teams, teamID);
  return it == Teams.end() ? nullptr : &*it;
}

const DevTeam* DevTeamsConfig::GetTeam(std::string_view teamID) const {
  const auto it = findTeam(Teams, teamID);
  return it == Teams.end() ? nullptr : &*it;
}

// Empty text means "leave as it is", so a name or description cannot be blanked through this call.
// For the two lists nullopt plays that part, which leaves an empty list free to clear them.
bool DevTeamsConfig::UpdateTeam(std::string_view teamID, std::string_view name, std::string_view description,
                                const std::optional<std::vector<std::string>>& memberIDs,
                                const std::optional<std::vector<std::string>>& skillPool) {
  DevTeam* team = GetTeam(teamID);
  if (!team) return false;
  if (!name.empty()) team->Name = name;
  if (!description.empty()) team->Description = description;
  if (memberIDs) {
    std::vector<TeamMember> members;
    members.reserve(memberIDs->size());
    for (const auto& id : *memberIDs) {
      // The id is the only thing known about a member here, so it doubles as the name, while duty,
      // persona and skills start empty even for an id that was already in the team. The size is
      // read before the push, so ids "a" and "b" get priorities 1 and 2.
      members.push_back(TeamMember{.ID = id,
                                   .Name = id,
                                   .Role = "成员",
                                   .MaxLoad = 1,
                                   .Priority = std::int64_t(members.size()) + 1});
    }
    team->Members = std::move(members);
  }
  if (skillPool) team->SkillPool = *skillPool;
  return true;
}

bool DevTeamsConfig::UpdateTeamSandboxDir(std::string_view teamID, std::string_view dir) {
  DevTeam* team = GetTeam(teamID);
  if (!team) return false;
  // An empty dir is stored too, unlike the empty name in UpdateTeam, so this call can clear the
  // setting.
  team->SandboxDir = dir;
  return true;
}

bool DevTeamsConfig::DeleteTeam(std::string_view teamID) {
  const auto it = findTeam(Teams, teamID);
  if (it == Teams.end()) return false;
  // Erasing shifts the later teams down, so pointers from GetTeam to this team or one after it
  // must not be used afterwards.
  Teams.erase(it);
  return true;
}

platform::Result<DevTeamsConfig> LoadDevTeams(const std::filesystem::path& path) {
  auto text = readConfigFile(path);
  if (!text) return platform::fail(text.error());
  DevTeamsConfig teams;
  // The Result says whether the read worked, the optional inside it whether there was a file;
  // hence the double dereference below.
  if (!*text) return teams;
  if (auto decoded = decodeYamlDocument<TeamsDecoder>(**text, teams); !decoded) {
    return platform::fail(decoded.error());
  }
  return teams;
}

}  // namespace orbilune::config
