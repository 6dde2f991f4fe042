/*
 * Serves the /teams routes: reads path ids and JSON bodies, calls the team service and turns its
 * structs into the records of dev_team_wire. registerDevTeamRoutes builds one handler that the
 * routes share, and it holds nothing but two service pointers. ListTeams and GetTeam merge stored
 * agents into the configured members, while the create and update answers show configured members
 * alone. Failures are answered in place through answerTeamError, so a bad body or an unknown team
 * becomes an ordinary answer.
 */
#include "internal/handler/dev_team.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/dev_team_wire.h"
#include "internal/handler/services.h"
#include "internal/model/datetime.h"
#include "internal/service/devteam/dev_team_service.h"
#include "internal/service/devteam/team_members.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {
namespace {

using platform::http::Ctx;

// Sends the error itself and returns the result of sending, so the handlers here answer a failure
// in place instead of passing platform::fail up as the audit routes do.
platform::Result<void> answerTeamError(Ctx& c, int status, std::string_view message) {
  return answerError(c, status, message, kHtml);
}

// A service's refusal with its own status; any other failure is 500.
platform::Result<void> answerTeamFailure(Ctx& c, const platform::Error& err) {
  const auto* refusal = errors::refusalOf(err);
  return answerTeamError(c, refusal ? refusal->status() : 500, err.message());
}

// The body's first JSON value (what follows is not looked at), invalid
// UTF-8 read as U+FFFD; the routes answer every failure alike.
template <class Body>
std::optional<Body> readBody(const Ctx& c, std::string_view goType) {
  // The reason for a failed bind is dropped here, so callers can only answer with a fixed message.
  auto body = bindJSON<Body>(c, goType, kFirstValue);
  if (!body) return std::nullopt;
  return std::move(*body);
}

// Takes the body by value so that its strings can be moved out; the caller passes std::move(*req)
// and must not rely on req's contents afterwards.
service::devteam::CreateTeamRequest createRequest(dev_team_wire::CreateTeamBody body) {
  service::devteam::CreateTeamRequest out;
  out.Name = std::move(body.Name);
  out.Description = std::move(body.Description);
  out.MemberIDs = body.MemberIDs.value_or(std::vector<std::string>{});
  // The pool the body names is not the new team's: creation takes none.
  for (auto& m : body.Members) {
    out.Members.push_back({.Name = std::move(m.Name), .Role = std::move(m.Role), .Duty = std::move(m.Duty),
                           .Skills = std::move(m.Skills), .MaxLoad = m.MaxLoad});
  }
  return out;
}

dev_team_wire::Member memberView(const config::TeamMember& m) {
  return {.id = m.ID, .name = m.Name, .role = m.Role, .duty = m.Duty, .skills = m.Skills, .max_load = m.MaxLoad};
}

std::vector<dev_team_wire::Member> configuredMembers(const config::DevTeam& team) {
  std::vector<dev_team_wire::Member> out;
  for (const auto& m : team.Members) out.push_back(memberView(m));
  return out;
}

// Returns nullopt for a flow without steps, so the answer can tell it from a list; an empty vector
// is never returned.
std::optional<std::vector<dev_team_wire::FlowStep>> flowView(const std::vector<config::WorkflowStep>& steps) {
  if (steps.empty()) return std::nullopt;
  std::vector<dev_team_wire::FlowStep> out;
  for (const auto& s : steps) {
    dev_team_wire::FlowStep step{
        .Step = s.Step, .Handler = s.Handler, .Action = s.Action, .Description = s.Description, .Parallel = s.Parallel};
    if (!s.Handlers.empty()) step.Handlers = s.Handlers;
    out.push_back(std::move(step));
  }
  return out;
}

// Fills the part that Team, EditedTeam and TeamWithWorkflow have in common through a Team
// reference. The caller chooses the members, since some answers merge stored agents in and others
// do not.
void fillTeam(dev_team_wire::Team& view, const config::DevTeam& team, std::vector<dev_team_wire::Member> members) {
  view.id = team.ID;
  view.name = team.Name;
  view.description = team.Description;
  view.members = std::move(members);
}

// The view sent after a create or update. It asks for no stored agents, so its members can differ
// from those GetTeam shows for the same team.
dev_team_wire::EditedTeam editedTeamView(const config::DevTeam& team) {
  dev_team_wire::EditedTeam out;
  fillTeam(out, team, configuredMembers(team));
  out.skill_pool = team.SkillPool;
  return out;
}

std::string timeText(std::chrono::system_clock::time_point t) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  std::int64_t seconds = nanos / kPerSecond;
  std::int64_t rest = nanos % kPerSecond;
  // Integer division truncates toward zero, so a time before 1970 can leave a negative remainder,
  // and the nanoseconds must be brought into 0 to 999,999,999. For -1,500,000,000 ns the division
  // gives -1 and -500,000,000; this step turns them into -2 seconds and 500,000,000 ns.
  if (rest < 0) {
    rest += kPerSecond;
    --seconds;
  }
  return model::DateTime::fromUnix(seconds, static_cast<std::int32_t>(rest)).rfc3339Nano();
}

// Copies the run into its wire form, with the state as its name and the times as text. Sub-tasks
// keep the run's order, and depends_on is passed on as it stands, without a check.
dev_team_wire::Run runView(const service::devteam::TeamWorkflow& run) {
  dev_team_wire::Run out{.id = run.ID,
                         .team_id = run.TeamID,
                         .task = run.Task,
                         .state = std::string(service::devteam::workflowStateName(run.State)),
                         .created_at = timeText(run.CreatedAt),
                         .updated_at = timeText(run.UpdatedAt)};
  for (const auto& t : run.SubTasks) {
    out.sub_tasks.push_back({.id = t.ID, .name = t.Name, .natures = t.Natures, .assigned_to = t.AssignedTo,
                             .status = t.Status, .result = t.Result, .depends_on = t.DependsOn});
  }
  return out;
}

// Steps keep the order of the response. The status in the record is the service's own and separate
// from the HTTP status, which CoordinateTask sets to 200 whenever there is a response.
dev_team_wire::TaskAnswer responseView(const service::devteam::TeamResponse& r) {
  dev_team_wire::TaskAnswer out{.team_id = r.TeamID,
                                .team_name = r.TeamName,
                                .task = r.Task,
                                .status = r.Status,
                                .total_time_ms = r.TotalTimeMs,
                                .summary = r.Summary};
  for (const auto& s : r.Steps) {
    out.steps.push_back({.member_id = s.MemberID, .member_name = s.MemberName, .action = s.Action,
                         .result = s.Result, .status = s.Status, .duration_ms = s.DurationMs});
  }
  return out;
}

class DevTeamHandler {
 public:
  DevTeamHandler(std::shared_ptr<service::devteam::DevTeamService> teamService,
                 std::shared_ptr<const service::devteam::TeamMembers> members);

  platform::Result<void> ListTeams(platform::http::Ctx& c) const;
  platform::Result<void> CreateTeam(platform::http::Ctx& c) const;
  platform::Result<void> GetTeam(platform::http::Ctx& c) const;
  platform::Result<void> UpdateTeam(platform::http::Ctx& c) const;
  platform::Result<void> DeleteTeam(platform::http::Ctx& c) const;
  // The whole pipeline runs while the request waits.
  platform::Result<void> CoordinateTask(platform::http::Ctx& c) const;
  platform::Result<void> GetWorkflowStatus(platform::http::Ctx& c) const;
  // Configured members only; stored agents are not looked at.
  platform::Result<void> GetMember(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<service::devteam::DevTeamService> teamService_;
  // Null: the teams show their configured members only.
  const std::shared_ptr<const service::devteam::TeamMembers> members_;
};

}  // namespace

DevTeamHandler::DevTeamHandler(std::shared_ptr<service::devteam::DevTeamService> teamService,
                               std::shared_ptr<const service::devteam::TeamMembers> members)
    : teamService_(std::move(teamService)), members_(std::move(members)) {}

namespace {

// The team's stored agents, newest first, then its configured members that
// no stored agent shadows.
std::vector<dev_team_wire::Member> mergedMembers(const platform::Context& ctx, const config::DevTeam& team,
                                                 const service::devteam::TeamMembers* members) {
  std::vector<dev_team_wire::Member> out;
  std::vector<std::string> storedIDs;
  // Without the members service the loop is skipped, storedIDs stays empty and the configured
  // members all pass the filter below.
  if (members != nullptr) {
    for (const auto& a : members->Stored(ctx, team.ID)) {
      out.push_back({.id = a.id, .name = a.name, .role = a.role, .duty = "", .skills = a.skillIDs,
                     .max_load = a.maxLoad});
      storedIDs.push_back(a.id);
    }
  }
  for (const auto& m : team.Members) {
    // The match is by ID alone: with a stored agent "a" and configured members "a" and "b", the
    // result is the stored "a" followed by the configured "b".
    if (std::find(storedIDs.begin(), storedIDs.end(), m.ID) == storedIDs.end()) out.push_back(memberView(m));
  }
  return out;
}

}  // namespace

platform::Result<void> DevTeamHandler::ListTeams(Ctx& c) const {
  dev_team_wire::TeamsAnswer body;
  // Stored agents are asked for once per team, so the work behind this answer grows with the
  // number of teams.
  for (const auto& team : teamService_->ListTeams()) {
    dev_team_wire::Team view;
    fillTeam(view, team, mergedMembers(c.context(), team, members_.get()));
    body.teams.push_back(std::move(view));
  }
  return answer(c, 200, body);
}

platform::Result<void> DevTeamHandler::CreateTeam(Ctx& c) const {
  auto req = readBody<dev_team_wire::CreateTeamBody>(c, dev_team_wire::kTeamRequestType);
  if (!req) return answerTeamError(c, 400, "invalid request body");
  if (req->Name.empty()) return answerTeamError(c, 400, "name is required");
  auto team = teamService_->CreateTeam(createRequest(std::move(*req)));
  // A failure of the service is answered 400 with its message, whatever its kind; only
  // CoordinateTask looks at a refusal's own status.
  if (!team) return answerTeamError(c, 400, team.error().message());
  return answer(c, 201, dev_team_wire::TeamAnswer<dev_team_wire::EditedTeam>{editedTeamView(*team)});
}

platform::Result<void> DevTeamHandler::GetTeam(Ctx& c) const {
  const auto team = teamService_->GetTeam(c.param("id"));
  if (!team) return answerTeamError(c, 404, "team not found");
  dev_team_wire::TeamWithWorkflow view;
  fillTeam(view, *team, mergedMembers(c.context(), *team, members_.get()));
  view.workflow = {.DefaultFlow = flowView(team->Workflow.DefaultFlow),
                   .SimpleFlow = flowView(team->Workflow.SimpleFlow),
                   .ReviewFlow = flowView(team->Workflow.ReviewFlow)};
  return answer(c, 200, dev_team_wire::TeamAnswer<dev_team_wire::TeamWithWorkflow>{std::move(view)});
}

platform::Result<void> DevTeamHandler::UpdateTeam(Ctx& c) const {
  auto req = readBody<dev_team_wire::UpdateTeamBody>(c, dev_team_wire::kTeamRequestType);
  if (!req) return answerTeamError(c, 400, "invalid request body");
  // The fields go to the service as they were bound. Unlike CreateTeam, this route has no name
  // check of its own and does pass the skill pool on.
  auto team = teamService_->UpdateTeam(c.param("id"), {.Name = std::move(req->Name),
                                                       .Description = std::move(req->Description),
                                                       .MemberIDs = std::move(req->MemberIDs),
                                                       .SkillPool = std::move(req->SkillPool)});
  if (!team) return answerTeamError(c, 400, team.error().message());
  return answer(c, 200, dev_team_wire::TeamAnswer<dev_team_wire::EditedTeam>{editedTeamView(*team)});
}

platform::Result<void> DevTeamHandler::DeleteTeam(Ctx& c) const {
  if (auto removed = teamService_->DeleteTeam(c.param("id")); !removed) {
    return answerTeamError(c, 400, removed.error().message());
  }
  return c.noContent(204);
}

platform::Result<void> DevTeamHandler::CoordinateTask(Ctx& c) const {
  auto req = readBody<dev_team_wire::TaskBody>(c, dev_team_wire::kTaskRequestType);
  if (!req) return answerTeamError(c, 400, "invalid request body");
  // The task is checked before the service is called, so an empty one starts no pipeline.
  if (req->Task.empty()) return answerTeamError(c, 400, "task is required");
  auto resp = teamService_->CoordinateTask(
      c.context(),
      {.TeamID = std::string(c.param("id")), .Task = std::move(req->Task), .Context = std::move(req->Context)});
  if (!resp) return answerTeamFailure(c, resp.error());
  return answer(c, 200, responseView(*resp));
}

platform::Result<void> DevTeamHandler::GetWorkflowStatus(Ctx& c) const {
  dev_team_wire::RunAnswer body;
  // Finding no run is not an error: both branches answer 200, with either workflow or message set.
  // The team id is not looked up separately, so the answer does not say whether the team exists.
  if (const auto run = teamService_->Workflows()->GetWorkflowByTeam(c.param("id"))) {
    body.workflow = runView(*run);
  } else {
    body.message = "No active workflow for this team";
  }
  return answer(c, 200, body);
}

platform::Result<void> DevTeamHandler::GetMember(Ctx& c) const {
  // The team is looked up first, so an unknown team and an unknown member give 404 with different
  // messages.
  const auto team = teamService_->GetTeam(c.param("id"));
  if (!team) return answerTeamError(c, 404, "team not found");
  const auto member = team->GetMember(c.param("memberId"));
  if (!member) return answerTeamError(c, 404, "member not found");
  dev_team_wire::MemberAnswer body;
  // The cast picks the Member part of the record, so memberView can fill the shared fields while
  // persona, which memberView does not set, gets its own line.
  static_cast<dev_team_wire::Member&>(body.member) = memberView(*member);
  body.member.persona = member->Persona;
  return answer(c, 200, body);
}

void registerDevTeamRoutes(platform::http::Router& router, const Services& services) {
  if (!services.devTeams) return;
  // teamMembers may be null here; only devTeams decides whether the routes exist.
  auto h = std::make_shared<const DevTeamHandler>(services.devTeams, services.teamMembers);
  // bind itself refers to the local h and is used only inside this function. The lambda it returns
  // copies the shared pointer and the method pointer, so a registered route stays valid after this
  // function ends and the routes share one handler.
  const auto bind = [&h](platform::Result<void> (DevTeamHandler::*op)(Ctx&) const) {
    return [h, op](Ctx& c) { return ((*h).*op)(c); };
  };
  router.add("GET", "/teams", bind(&DevTeamHandler::ListTeams));
  router.add("POST", "/teams", bind(&DevTeamHandler::CreateTeam));
  router.add("GET", "/teams/:id", bind(&DevTeamHandler::GetTeam));
  router.add("PUT", "/teams/:id", bind(&DevTeamHandler::UpdateTeam));
  router.add("DELETE", "/teams/:id", bind(&DevTeamHandler::DeleteTeam));
  router.add("POST", "/teams/:id/tasks", bind(&DevTeamHandler::CoordinateTask));
  router.add("GET", "/teams/:id/workflow", bind(&DevTeamHandler::GetWorkflowStatus));
  router.add("GET", "/teams/:id/members/:memberId", bind(&DevTeamHandler::GetMember));
}

}  // namespace orbilune::handler
