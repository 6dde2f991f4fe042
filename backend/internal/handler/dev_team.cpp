#include "internal/handler/dev_team.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/service/devteam/dev_team_service.h"
#include "internal/service/devteam/team_members.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {
namespace {

using Json = nlohmann::json;
using Ordered = nlohmann::ordered_json;
using platform::http::Ctx;
namespace json = platform::json;

platform::Result<void> answer(Ctx& c, int status, const Ordered& body) {
  return c.sendJson(status, json::dumpJson(body));
}

platform::Result<void> answerError(Ctx& c, int status, std::string_view message) {
  Ordered body;
  body["error"] = message;
  return answer(c, status, body);
}

// The first JSON value of the body, as a stream decoder reads it (what
// follows is not looked at): an object, or null for "null". Any other value
// and an empty body do not decode.
platform::Result<Json> decodeBody(const std::string& body) {
  const std::string text = platform::withReplacementRunes(body);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return platform::fail("EOF");
  Json doc;
  std::istringstream in(text);
  try {
    in >> doc;
  } catch (const Json::exception& e) {
    return platform::fail(e.what());
  }
  if (!doc.is_null() && !doc.is_object()) return platform::fail("request body is not an object");
  return doc;
}

// A list field that tells absent (or null) from empty.
platform::Result<std::optional<std::vector<std::string>>> optionalList(const Json& doc, std::string_view key) {
  const Json* field = json::findKey(doc, key);
  if (field == nullptr || field->is_null()) return std::nullopt;
  std::vector<std::string> out;
  if (auto r = json::readField(doc, key, out); !r) return platform::fail(r.error());
  return out;
}

platform::Result<service::devteam::CreateMemberReq> readMember(const Json& entry) {
  service::devteam::CreateMemberReq m;
  if (entry.is_null()) return m;
  if (!entry.is_object()) return platform::fail("member is not an object");
  if (auto r = json::readField(entry, "name", m.Name); !r) return platform::fail(r.error());
  if (auto r = json::readField(entry, "role", m.Role); !r) return platform::fail(r.error());
  if (auto r = json::readField(entry, "duty", m.Duty); !r) return platform::fail(r.error());
  if (auto r = json::readField(entry, "skills", m.Skills); !r) return platform::fail(r.error());
  if (auto r = json::readField(entry, "max_load", m.MaxLoad); !r) return platform::fail(r.error());
  return m;
}

struct CreateBody {
  service::devteam::CreateTeamRequest team;
  std::vector<std::string> skillPool;  // read, and not handed to the service
};

platform::Result<CreateBody> readCreateBody(const std::string& body) {
  auto doc = decodeBody(body);
  if (!doc) return platform::fail(doc.error());
  CreateBody out;
  if (doc->is_null()) return out;
  if (auto r = json::readField(*doc, "name", out.team.Name); !r) return platform::fail(r.error());
  if (auto r = json::readField(*doc, "description", out.team.Description); !r) return platform::fail(r.error());
  if (auto r = json::readField(*doc, "member_ids", out.team.MemberIDs); !r) return platform::fail(r.error());
  if (auto r = json::readField(*doc, "skill_pool", out.skillPool); !r) return platform::fail(r.error());
  if (const Json* members = json::findKey(*doc, "members"); members != nullptr && !members->is_null()) {
    if (!members->is_array()) return platform::fail("members is not a list");
    for (const auto& entry : *members) {
      auto m = readMember(entry);
      if (!m) return platform::fail(m.error());
      out.team.Members.push_back(std::move(*m));
    }
  }
  return out;
}

platform::Result<service::devteam::UpdateTeamRequest> readUpdateBody(const std::string& body) {
  auto doc = decodeBody(body);
  if (!doc) return platform::fail(doc.error());
  service::devteam::UpdateTeamRequest out;
  if (doc->is_null()) return out;
  if (auto r = json::readField(*doc, "name", out.Name); !r) return platform::fail(r.error());
  if (auto r = json::readField(*doc, "description", out.Description); !r) return platform::fail(r.error());
  auto memberIDs = optionalList(*doc, "member_ids");
  if (!memberIDs) return platform::fail(memberIDs.error());
  out.MemberIDs = std::move(*memberIDs);
  auto skillPool = optionalList(*doc, "skill_pool");
  if (!skillPool) return platform::fail(skillPool.error());
  out.SkillPool = std::move(*skillPool);
  return out;
}

platform::Result<service::devteam::TaskRequest> readTaskBody(const std::string& body) {
  auto doc = decodeBody(body);
  if (!doc) return platform::fail(doc.error());
  service::devteam::TaskRequest out;
  if (doc->is_null()) return out;
  if (auto r = json::readField(*doc, "task", out.Task); !r) return platform::fail(r.error());
  if (auto r = json::readField(*doc, "context", out.Context); !r) return platform::fail(r.error());
  return out;
}

Ordered stringList(const std::vector<std::string>& items) {
  Ordered out = Ordered::array();
  for (const auto& s : items) out.push_back(s);
  return out;
}

Ordered memberView(const config::TeamMember& m, bool withPersona = false) {
  Ordered out;
  out["id"] = m.ID;
  out["name"] = m.Name;
  out["role"] = m.Role;
  out["duty"] = m.Duty;
  out["skills"] = stringList(m.Skills);
  out["max_load"] = m.MaxLoad;
  if (withPersona) out["persona"] = m.Persona;
  return out;
}

Ordered configuredMembers(const config::DevTeam& team) {
  Ordered out = Ordered::array();
  for (const auto& m : team.Members) out.push_back(memberView(m));
  return out;
}

// The flows keep the capitalised keys of their wire form; a flow the team
// does not configure is null.
Ordered flowView(const std::vector<config::WorkflowStep>& steps) {
  if (steps.empty()) return nullptr;
  Ordered out = Ordered::array();
  for (const auto& s : steps) {
    Ordered step;
    step["Step"] = s.Step;
    step["Handler"] = s.Handler;
    step["Handlers"] = s.Handlers.empty() ? Ordered(nullptr) : stringList(s.Handlers);
    step["Action"] = s.Action;
    step["Description"] = s.Description;
    step["Parallel"] = s.Parallel;
    out.push_back(std::move(step));
  }
  return out;
}

Ordered workflowView(const config::WorkflowConfig& w) {
  Ordered out;
  out["DefaultFlow"] = flowView(w.DefaultFlow);
  out["SimpleFlow"] = flowView(w.SimpleFlow);
  out["ReviewFlow"] = flowView(w.ReviewFlow);
  return out;
}

// The view that create and update answer: configured members and the pool.
Ordered editedTeamView(const config::DevTeam& team) {
  Ordered out;
  out["id"] = team.ID;
  out["name"] = team.Name;
  out["description"] = team.Description;
  out["members"] = configuredMembers(team);
  out["skill_pool"] = stringList(team.SkillPool);
  return out;
}

std::string timeText(std::chrono::system_clock::time_point t) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  std::int64_t seconds = nanos / kPerSecond;
  std::int64_t rest = nanos % kPerSecond;
  if (rest < 0) {
    rest += kPerSecond;
    --seconds;
  }
  return model::DateTime::fromUnix(seconds, static_cast<std::int32_t>(rest)).rfc3339Nano();
}

Ordered runView(const service::devteam::TeamWorkflow& run) {
  Ordered subTasks = Ordered::array();
  for (const auto& t : run.SubTasks) {
    Ordered st;
    st["id"] = t.ID;
    st["name"] = t.Name;
    if (!t.Natures.empty()) st["natures"] = stringList(t.Natures);
    st["assigned_to"] = t.AssignedTo;
    st["status"] = t.Status;
    if (!t.Result.empty()) st["result"] = t.Result;
    if (!t.DependsOn.empty()) st["depends_on"] = stringList(t.DependsOn);
    subTasks.push_back(std::move(st));
  }
  Ordered out;
  out["id"] = run.ID;
  out["team_id"] = run.TeamID;
  out["task"] = run.Task;
  out["state"] = service::devteam::workflowStateName(run.State);
  out["sub_tasks"] = std::move(subTasks);
  out["created_at"] = timeText(run.CreatedAt);
  out["updated_at"] = timeText(run.UpdatedAt);
  return out;
}

Ordered responseView(const service::devteam::TeamResponse& r) {
  Ordered steps = Ordered::array();
  for (const auto& s : r.Steps) {
    Ordered step;
    step["member_id"] = s.MemberID;
    step["member_name"] = s.MemberName;
    step["action"] = s.Action;
    step["result"] = s.Result;
    step["status"] = s.Status;
    step["duration_ms"] = s.DurationMs;
    steps.push_back(std::move(step));
  }
  Ordered out;
  out["team_id"] = r.TeamID;
  out["team_name"] = r.TeamName;
  out["task"] = r.Task;
  out["status"] = r.Status;
  out["steps"] = std::move(steps);
  out["total_time_ms"] = r.TotalTimeMs;
  out["summary"] = r.Summary;
  return out;
}

}  // namespace

DevTeamHandler::DevTeamHandler(std::shared_ptr<service::devteam::DevTeamService> teamService,
                               std::shared_ptr<const service::devteam::TeamMembers> members)
    : teamService_(std::move(teamService)), members_(std::move(members)) {}

namespace {

// The team's stored agents, newest first, then its configured members that
// no stored agent shadows.
Ordered mergedMembers(const platform::Context& ctx, const config::DevTeam& team,
                      const service::devteam::TeamMembers* members) {
  Ordered out = Ordered::array();
  std::vector<std::string> storedIDs;
  if (members != nullptr) {
    for (const auto& a : members->Stored(ctx, team.ID)) {
      Ordered m;
      m["id"] = a.id;
      m["name"] = a.name;
      m["role"] = a.role;
      m["duty"] = "";
      m["skills"] = stringList(a.skillIDs);
      m["max_load"] = a.maxLoad;
      out.push_back(std::move(m));
      storedIDs.push_back(a.id);
    }
  }
  for (const auto& m : team.Members) {
    if (std::find(storedIDs.begin(), storedIDs.end(), m.ID) == storedIDs.end()) out.push_back(memberView(m));
  }
  return out;
}

}  // namespace

platform::Result<void> DevTeamHandler::ListTeams(Ctx& c) const {
  Ordered teams = Ordered::array();
  for (const auto& team : teamService_->ListTeams()) {
    Ordered view;
    view["id"] = team.ID;
    view["name"] = team.Name;
    view["description"] = team.Description;
    view["members"] = mergedMembers(c.context(), team, members_.get());
    teams.push_back(std::move(view));
  }
  Ordered body;
  body["teams"] = std::move(teams);
  return answer(c, 200, body);
}

platform::Result<void> DevTeamHandler::CreateTeam(Ctx& c) const {
  auto req = readCreateBody(c.body());
  if (!req) return answerError(c, 400, "invalid request body");
  if (req->team.Name.empty()) return answerError(c, 400, "name is required");
  // The pool the body names is not the new team's: creation takes none.
  auto team = teamService_->CreateTeam(req->team);
  if (!team) return answerError(c, 400, team.error().message());
  Ordered body;
  body["team"] = editedTeamView(*team);
  return answer(c, 201, body);
}

platform::Result<void> DevTeamHandler::GetTeam(Ctx& c) const {
  const auto team = teamService_->GetTeam(c.param("id"));
  if (!team) return answerError(c, 404, "team not found");
  Ordered view;
  view["id"] = team->ID;
  view["name"] = team->Name;
  view["description"] = team->Description;
  view["members"] = mergedMembers(c.context(), *team, members_.get());
  view["workflow"] = workflowView(team->Workflow);
  Ordered body;
  body["team"] = std::move(view);
  return answer(c, 200, body);
}

platform::Result<void> DevTeamHandler::UpdateTeam(Ctx& c) const {
  auto req = readUpdateBody(c.body());
  if (!req) return answerError(c, 400, "invalid request body");
  auto team = teamService_->UpdateTeam(c.param("id"), *req);
  if (!team) return answerError(c, 400, team.error().message());
  Ordered body;
  body["team"] = editedTeamView(*team);
  return answer(c, 200, body);
}

platform::Result<void> DevTeamHandler::DeleteTeam(Ctx& c) const {
  if (auto removed = teamService_->DeleteTeam(c.param("id")); !removed) {
    return answerError(c, 400, removed.error().message());
  }
  return c.noContent(204);
}

platform::Result<void> DevTeamHandler::CoordinateTask(Ctx& c) const {
  auto req = readTaskBody(c.body());
  if (!req) return answerError(c, 400, "invalid request body");
  if (req->Task.empty()) return answerError(c, 400, "task is required");
  req->TeamID = std::string(c.param("id"));
  auto resp = teamService_->CoordinateTask(c.context(), *req);
  if (!resp) return answerError(c, 500, resp.error().message());
  return answer(c, 200, responseView(*resp));
}

platform::Result<void> DevTeamHandler::GetWorkflowStatus(Ctx& c) const {
  Ordered body;
  if (const auto run = teamService_->Workflows()->GetWorkflowByTeam(c.param("id"))) {
    body["workflow"] = runView(*run);
  } else {
    body["workflow"] = nullptr;
    body["message"] = "No active workflow for this team";
  }
  return answer(c, 200, body);
}

platform::Result<void> DevTeamHandler::GetMember(Ctx& c) const {
  const auto team = teamService_->GetTeam(c.param("id"));
  if (!team) return answerError(c, 404, "team not found");
  const auto member = team->GetMember(c.param("memberId"));
  if (!member) return answerError(c, 404, "member not found");
  Ordered body;
  body["member"] = memberView(*member, true);
  return answer(c, 200, body);
}

void registerDevTeamRoutes(platform::http::Router& router, const Services& services) {
  if (!services.devTeams) return;
  auto h = std::make_shared<const DevTeamHandler>(services.devTeams, services.teamMembers);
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
