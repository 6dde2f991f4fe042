/*
 * Keeps the list of dev teams behind a shared store and builds new teams from create requests.
 * Reads and changes go through the store's withRead and withWrite, and what leaves them is a copy,
 * so callers never hold a pointer into the list. A team's id is derived from its name, and that id
 * is what duplicates are tested on. New teams get a standard coordinator unless the given member
 * ids already name one.
 */
#include "internal/service/devteam/dev_team_service.h"

#include <cstdio>
#include <utility>

#include "internal/errors/refusal.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/format.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::service::devteam {
namespace {

// Replaces each blank on its own, so two blanks in a row give "--". Tabs and other white space
// stay.
std::string replaceBlanks(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == ' ') c = '-';
  }
  return out;
}

// Looks for the word anywhere in the id, with case ignored for the Latin form: "Web-Coordinator-2"
// counts.
bool namesCoordinator(std::string_view memberID) {
  return platform::toLowerUnicode(memberID).find("coordinator") != std::string::npos ||
         memberID.find("协调者") != std::string_view::npos;
}

config::TeamMember standardCoordinator(const std::string& teamID) {
  return {.ID = teamID + "-coordinator",
          .Name = "协调者",
          .Role = "coordinator",
          .Duty = "负责与用户沟通、任务拆解分析、分配任务给团队成员、汇总结果汇报给用户",
          .Skills = {"file_reader", "web_search"},
          .MaxLoad = 3,
          .Priority = 1};
}

// Only ids are known here, so each one also serves as the name. For team "web" with the ids "qa"
// and "backend" the result is "web-coordinator" with priority 1, then "qa" with 1 and "backend"
// with 2.
std::vector<config::TeamMember> membersFromIDs(const std::string& teamID, const std::vector<std::string>& ids) {
  std::vector<config::TeamMember> members;
  bool hasCoordinator = false;
  for (const auto& id : ids) hasCoordinator = hasCoordinator || namesCoordinator(id);
  if (!hasCoordinator) members.push_back(standardCoordinator(teamID));
  std::int64_t priority = 1;
  for (const auto& id : ids) {
    members.push_back({.ID = id, .Name = id, .Role = "成员", .MaxLoad = 1, .Priority = priority++});
  }
  return members;
}

std::vector<config::TeamMember> membersFromRequests(const std::string& teamID,
                                                    const std::vector<CreateMemberReq>& reqs) {
  std::vector<config::TeamMember> members{standardCoordinator(teamID)};
  // The standard coordinator is always added and holds priority 1, so requested members count from
  // 2.
  std::int64_t priority = 2;
  for (const auto& m : reqs) {
    // In team "web" the name "UI Dev" gives "web-ui-dev"; a member without a name gets its role
    // instead, such as "web-qa", with the role's case and blanks kept.
    const std::string id = m.Name.empty() ? teamID + "-" + m.Role
                                          : teamID + "-" + platform::toLowerUnicode(replaceBlanks(m.Name));
    members.push_back({.ID = id,
                       .Name = m.Name,
                       .Role = m.Role,
                       .Duty = m.Duty,
                       .Skills = m.Skills,
                       .MaxLoad = m.MaxLoad == 0 ? 3 : m.MaxLoad,
                       .Priority = priority++});
  }
  return members;
}

}  // namespace

platform::Error ErrTeamNotFound(std::string_view teamID) {
  return errors::notFound(platform::sprintf("team not found: %s", teamID));
}

std::string defaultDiagnosisAddress() { return platform::processEndpoints().url(platform::Endpoint::MiniMax); }

std::string teamIDFromName(std::string_view name) {
  std::string id = platform::toLowerUnicode(replaceBlanks(name));
  // Runs after the blanks are replaced, so a leading blank is covered too: " Web App" becomes
  // "-web-app" and then "web-app". Two leading blanks still leave one "-".
  if (id.starts_with('-')) id.erase(0, 1);
  return id;
}

DevTeamService::DevTeamService(std::shared_ptr<config::DevTeamStore> teams, std::shared_ptr<llm::LLMProvider> llm,
                               std::shared_ptr<repository::AgentRepository> agents,
                               std::shared_ptr<repository::SkillRepository> skills, std::string defaultModel,
                               std::shared_ptr<TeamWorkflowManager> workflows, AssignmentConsole console,
                               std::string diagnosisAddress)
    : teams_(teams ? std::move(teams) : std::make_shared<config::DevTeamStore>()),
      llm_(std::move(llm)),
      agents_(std::move(agents)),
      skills_(std::move(skills)),
      defaultModel_(std::move(defaultModel)),
      workflows_(std::move(workflows)),
      console_(console ? std::move(console) : AssignmentConsole([](std::string_view line) {
        // Written by length because a string_view need not end in a null character; the flush
        // makes the line appear at once.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
      })),
      diagnosisAddress_(diagnosisAddress.empty() ? defaultDiagnosisAddress() : std::move(diagnosisAddress)) {}

std::vector<config::DevTeam> DevTeamService::ListTeams() const {
  return teams_->withRead([](const config::DevTeamsConfig& t) { return t.Teams; });
}

std::optional<config::DevTeam> DevTeamService::GetTeam(std::string_view teamID) const {
  return teams_->withRead([&](const config::DevTeamsConfig& t) -> std::optional<config::DevTeam> {
    // The pointer is good only while the lock is held, so the team is copied out inside the
    // callback.
    if (const auto* team = t.GetTeam(teamID)) return *team;
    return std::nullopt;
  });
}

platform::Result<config::DevTeam> DevTeamService::CreateTeam(const CreateTeamRequest& req) {
  if (req.Name.empty()) return platform::fail("team name is required");
  const std::string teamID = teamIDFromName(req.Name);
  // Built before the write lock is taken, which keeps the locked part short.
  config::DevTeam team{.ID = teamID,
                       .Name = req.Name,
                       .Description = req.Description,
                       .Members = req.MemberIDs.empty() ? membersFromRequests(teamID, req.Members)
                                                        : membersFromIDs(teamID, req.MemberIDs),
                       .SandboxDir = req.SandboxDir};
  return teams_->withWrite([&](config::DevTeamsConfig& t) -> platform::Result<config::DevTeam> {
    // The test is on the derived id, so "Web App" and "web app" collide, although the message
    // quotes the name as it was given.
    if (t.GetTeam(teamID) != nullptr) return platform::fail(platform::errorf("team with name '%s' already exists", req.Name));
    t.Teams.push_back(team);
    return team;
  });
}

platform::Result<config::DevTeam> DevTeamService::UpdateTeam(std::string_view teamID, const UpdateTeamRequest& req) {
  return teams_->withWrite([&](config::DevTeamsConfig& t) -> platform::Result<config::DevTeam> {
    if (!t.UpdateTeam(teamID, req.Name, req.Description, req.MemberIDs, req.SkillPool)) {
      return platform::fail(ErrTeamNotFound(teamID));
    }
    // Dereferenced without a test: the update has just found this id, and the same hold of the
    // write lock keeps others from removing the team in between.
    return *t.GetTeam(teamID);
  });
}

platform::Result<void> DevTeamService::DeleteTeam(std::string_view teamID) {
  return teams_->withWrite([&](config::DevTeamsConfig& t) -> platform::Result<void> {
    // A pipeline run already under way is not disturbed, as it works on its own copy of the team.
    if (!t.DeleteTeam(teamID)) return platform::fail(ErrTeamNotFound(teamID));
    return {};
  });
}

std::string DevTeamService::GetTeamSandboxDir(std::string_view teamID) const {
  return teams_->withRead([&](const config::DevTeamsConfig& t) {
    const auto* team = t.GetTeam(teamID);
    // An unknown team and a team without a sandbox directory both give the empty string, so
    // callers cannot tell them apart.
    return team ? team->SandboxDir : std::string();
  });
}

std::optional<TeamWorkflow> DevTeamService::GetWorkflowStatus(std::string_view teamID) const {
  return workflows_->GetWorkflowByTeam(teamID);
}

}  // namespace orbilune::service::devteam
