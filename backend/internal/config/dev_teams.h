#pragma once
// The dev teams of configs/devteam.yaml: members, skill pool, three
// workflows, keyword routing rules and a sandbox directory. Loaded once at
// start-up, then changed in memory only and never written back. The one
// shared list lives in a DevTeamStore (dev_team_store.h); the pointers and
// references these operations hand out are valid only under its lock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::config {

struct TeamMember {
  std::string ID;
  std::string Name;
  std::string Role;
  std::string Duty;
  std::string Persona;
  std::vector<std::string> Skills;
  std::int64_t MaxLoad = 0;
  std::int64_t Priority = 0;

  bool operator==(const TeamMember&) const = default;
};

struct WorkflowStep {
  std::int64_t Step = 0;
  std::string Handler;                // the member id that handles the step
  std::vector<std::string> Handlers;  // member ids of a shared step
  std::string Action;
  std::string Description;
  bool Parallel = false;

  bool operator==(const WorkflowStep&) const = default;
};

// The dev-team flows; not the workflow model's record of the same name.
struct WorkflowConfig {
  std::vector<WorkflowStep> DefaultFlow;
  std::vector<WorkflowStep> SimpleFlow;
  std::vector<WorkflowStep> ReviewFlow;

  bool operator==(const WorkflowConfig&) const = default;
};

struct RoutingRule {
  std::vector<std::string> Keywords;
  std::string Handler;        // a member id
  std::int64_t Priority = 0;  // kept from the file; routing goes by file order
  std::string Description;

  bool operator==(const RoutingRule&) const = default;
};

struct DevTeam {
  std::string ID;  // compared exactly by every lookup
  std::string Name;
  std::string Description;
  std::vector<TeamMember> Members;
  std::vector<std::string> SkillPool;
  WorkflowConfig Workflow;
  std::vector<RoutingRule> RoutingRules;
  std::string SandboxDir;

  bool operator==(const DevTeam&) const = default;

  // A copy of the first member with this exact id.
  std::optional<TeamMember> GetMember(std::string_view memberID) const;

  // The member that should take the task: the handler of the first rule
  // keyword the task contains (none when the team lacks that member; later
  // rules are not tried), else the member "coordinator".
  std::optional<TeamMember> RouteTask(std::string_view task) const;

  // The first step with the highest score in steps, or null when every
  // score is 0. The pointer is into steps.
  const WorkflowStep* MatchTaskToWorkflowStep(std::string_view task, const std::vector<WorkflowStep>& steps) const;
  const WorkflowStep* MatchTaskToWorkflowStep(std::string_view, const std::vector<WorkflowStep>&&) const = delete;

  // "review" and "simple" name those flows; any other text the default one.
  const std::vector<WorkflowStep>& GetWorkflowSteps(std::string_view flow) const;

  // The distinct member ids the flow's steps name, in no promised order.
  std::vector<std::string> GetAvailableHandlers(std::string_view flow) const;
};

struct DevTeamsConfig {
  std::vector<DevTeam> Teams;  // in file order

  bool operator==(const DevTeamsConfig&) const = default;

  // The first team with this exact id, inside the list; null when none.
  DevTeam* GetTeam(std::string_view teamID);
  const DevTeam* GetTeam(std::string_view teamID) const;

  // On the first team with the id: a non-empty name or description replaces
  // the old one; given member ids (an empty list too) replace the members
  // with one plain member per id; a given skill pool replaces the pool.
  // False, and nothing changes, when no team has the id.
  bool UpdateTeam(std::string_view teamID, std::string_view name, std::string_view description,
                  const std::optional<std::vector<std::string>>& memberIDs,
                  const std::optional<std::vector<std::string>>& skillPool);

  bool UpdateTeamSandboxDir(std::string_view teamID, std::string_view dir);

  // Removes the first team with the id, keeping the others' order.
  bool DeleteTeam(std::string_view teamID);
};

// A missing file gives no teams and no error; any other read error and
// every YAML error is returned.
platform::Result<DevTeamsConfig> LoadDevTeams(const std::filesystem::path& path);

}  // namespace orbilune::config
