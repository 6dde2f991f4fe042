#pragma once
// The team routes' wire records: the bodies they take and the views they
// answer. The answers' strings are written HTML-escaped, as the app has
// always received them; the flows keep the capitalised keys of their wire form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::dev_team_wire {

namespace json = platform::json;

// Named in a type error; the routes answer every decoding failure alike.
inline constexpr std::string_view kTeamRequestType = "handler.CreateTeamRequest";
inline constexpr std::string_view kTaskRequestType = "service.TaskRequest";

// A member that POST /teams describes in full.
struct MemberBody {
  std::string Name;
  std::string Role;
  std::string Duty;
  std::vector<std::string> Skills;
  int64_t MaxLoad = 0;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &MemberBody::Name), json::field("role", &MemberBody::Role),
                      json::field("duty", &MemberBody::Duty), json::field("skills", &MemberBody::Skills),
                      json::field("max_load", &MemberBody::MaxLoad)};
  }
};

// The fields POST and PUT /teams/... both take; an absent (or null) list is
// told from an empty one.
struct TeamBody {
  std::string Name;
  std::string Description;
  std::optional<std::vector<std::string>> MemberIDs;
  std::optional<std::vector<std::string>> SkillPool;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &TeamBody::Name), json::field("description", &TeamBody::Description),
                      json::field("member_ids", &TeamBody::MemberIDs), json::field("skill_pool", &TeamBody::SkillPool)};
  }
};

// PUT /teams/:id
using UpdateTeamBody = TeamBody;

// POST /teams: the common fields and the members in full.
struct CreateTeamBody : TeamBody {
  std::vector<MemberBody> Members;
  static constexpr auto fields() {
    return std::tuple_cat(TeamBody::fields(), std::tuple{json::field("members", &CreateTeamBody::Members)});
  }
};

// POST /teams/:id/tasks
struct TaskBody {
  std::string Task;
  std::map<std::string, std::string> Context;
  static constexpr auto fields() {
    return std::tuple{json::field("task", &TaskBody::Task), json::field("context", &TaskBody::Context)};
  }
};

struct Member {
  std::string id;
  std::string name;
  std::string role;
  std::string duty;
  std::vector<std::string> skills;
  int64_t max_load = 0;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Member::id),     json::field("name", &Member::name),
                      json::field("role", &Member::role), json::field("duty", &Member::duty),
                      json::field("skills", &Member::skills), json::field("max_load", &Member::max_load)};
  }
};

// GET /teams/:id/members/:memberId
struct MemberWithPersona : Member {
  std::string persona;
  static constexpr auto fields() {
    return std::tuple_cat(Member::fields(), std::tuple{json::field("persona", &MemberWithPersona::persona)});
  }
};

struct FlowStep {
  int64_t Step = 0;
  std::string Handler;
  std::optional<std::vector<std::string>> Handlers;  // null when the step has none
  std::string Action;
  std::string Description;
  bool Parallel = false;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("Step", &FlowStep::Step),         json::field("Handler", &FlowStep::Handler),
                      json::field("Handlers", &FlowStep::Handlers), json::field("Action", &FlowStep::Action),
                      json::field("Description", &FlowStep::Description), json::field("Parallel", &FlowStep::Parallel)};
  }
};

// A flow the team does not configure is null.
struct Workflow {
  std::optional<std::vector<FlowStep>> DefaultFlow;
  std::optional<std::vector<FlowStep>> SimpleFlow;
  std::optional<std::vector<FlowStep>> ReviewFlow;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("DefaultFlow", &Workflow::DefaultFlow),
                      json::field("SimpleFlow", &Workflow::SimpleFlow),
                      json::field("ReviewFlow", &Workflow::ReviewFlow)};
  }
};

// A team of GET /teams: stored agents first, then the configured members.
struct Team {
  std::string id;
  std::string name;
  std::string description;
  std::vector<Member> members;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Team::id), json::field("name", &Team::name),
                      json::field("description", &Team::description), json::field("members", &Team::members)};
  }
};

// GET /teams/:id: the team and its flows.
struct TeamWithWorkflow : Team {
  Workflow workflow;
  static constexpr auto fields() {
    return std::tuple_cat(Team::fields(), std::tuple{json::field("workflow", &TeamWithWorkflow::workflow)});
  }
};

// What create and update answer: the configured members and the pool.
struct EditedTeam : Team {
  std::vector<std::string> skill_pool;
  static constexpr auto fields() {
    return std::tuple_cat(Team::fields(), std::tuple{json::field("skill_pool", &EditedTeam::skill_pool)});
  }
};

struct TeamsAnswer {
  std::vector<Team> teams;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("teams", &TeamsAnswer::teams)}; }
};

// {"team": view}
template <class View>
struct TeamAnswer {
  View team;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("team", &TeamAnswer::team)}; }
};

struct MemberAnswer {
  MemberWithPersona member;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("member", &MemberAnswer::member)}; }
};

// A sub-task of a run: natures, result and depends_on only when not empty.
struct SubTask {
  std::string id;
  std::string name;
  std::vector<std::string> natures;
  std::string assigned_to;
  std::string status;
  std::string result;
  std::vector<std::string> depends_on;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &SubTask::id),
                      json::field("name", &SubTask::name),
                      json::field("natures", &SubTask::natures).omitEmpty(),
                      json::field("assigned_to", &SubTask::assigned_to),
                      json::field("status", &SubTask::status),
                      json::field("result", &SubTask::result).omitEmpty(),
                      json::field("depends_on", &SubTask::depends_on).omitEmpty()};
  }
};

// A pipeline run; the times are RFC 3339 with their fraction.
struct Run {
  std::string id;
  std::string team_id;
  std::string task;
  std::string state;
  std::vector<SubTask> sub_tasks;
  std::string created_at;
  std::string updated_at;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &Run::id),           json::field("team_id", &Run::team_id),
                      json::field("task", &Run::task),       json::field("state", &Run::state),
                      json::field("sub_tasks", &Run::sub_tasks), json::field("created_at", &Run::created_at),
                      json::field("updated_at", &Run::updated_at)};
  }
};

// GET /teams/:id/workflow: the run under way, or null and a message.
struct RunAnswer {
  std::optional<Run> workflow;
  std::string message;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("workflow", &RunAnswer::workflow),
                      json::field("message", &RunAnswer::message).omitEmpty()};
  }
};

struct Step {
  std::string member_id;
  std::string member_name;
  std::string action;
  std::string result;
  std::string status;
  int64_t duration_ms = 0;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("member_id", &Step::member_id), json::field("member_name", &Step::member_name),
                      json::field("action", &Step::action),       json::field("result", &Step::result),
                      json::field("status", &Step::status),       json::field("duration_ms", &Step::duration_ms)};
  }
};

// POST /teams/:id/tasks: the pipeline's answer.
struct TaskAnswer {
  std::string team_id;
  std::string team_name;
  std::string task;
  std::string status;
  std::vector<Step> steps;
  int64_t total_time_ms = 0;
  std::string summary;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("team_id", &TaskAnswer::team_id), json::field("team_name", &TaskAnswer::team_name),
                      json::field("task", &TaskAnswer::task),       json::field("status", &TaskAnswer::status),
                      json::field("steps", &TaskAnswer::steps),     json::field("total_time_ms", &TaskAnswer::total_time_ms),
                      json::field("summary", &TaskAnswer::summary)};
  }
};

}  // namespace orbilune::handler::dev_team_wire
