/*
 * Checks the team routes over HTTP: creating, listing, reading, changing and deleting teams,
 * running a task, and showing a workflow run. TeamRoutes builds the services over a migrated
 * database, registers the routes and starts a server; a test then sends requests with call() and
 * compares parsed JSON or exact bytes. Team data comes from two sources that the tests keep apart:
 * the DevTeamStore, which starts with the one team from devteam(), and agents put in the database
 * by storeAgent(). Two fake clocks make creation order and run times predictable.
 */
#include "internal/handler/dev_team.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "internal/repository/repositories.h"
#include "internal/config/dev_team_store.h"
#include "internal/handler/services.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/skill_repository.h"
#include "internal/service/devteam/dev_team_service.h"
#include "internal/service/devteam/team_members.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "tests/harness/scripted_provider.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;
using Json = nlohmann::json;

// The configured team that the expected answers are written against. The second member has no duty
// and no skills, and the second step names a list of handlers but no single one, so the answers
// also show how unset fields come out. The pool and the personas are filled in so that tests can
// see which answers leave them out.
config::DevTeam devteam() {
  return {.ID = "devteam",
          .Name = "研发团队",
          .Description = "全栈",
          .Members = {{.ID = "coordinator", .Name = "协调者", .Role = "coordinator", .Duty = "拆解", .Persona = "p-c",
                       .Skills = {"file_reader"}, .MaxLoad = 3, .Priority = 1},
                      {.ID = "frontend", .Name = "前端", .Role = "frontend", .Persona = "p-f", .MaxLoad = 2}},
          .SkillPool = {"web_search"},
          .Workflow = {.DefaultFlow = {{.Step = 1, .Handler = "coordinator", .Action = "decompose", .Description = "拆解"},
                                       {.Step = 2, .Handlers = {"frontend", "backend"}, .Parallel = true}}}};
}

// The team routes over a migrated database, the shared team list and a
// clock the stored agents are stamped with.
class TeamRoutes {
 public:
  // The members are built in the order they are declared, so db_ and clock_ exist before repos_,
  // and repos_ and runs_ before teams_. Without a provider the service gets a null one, which is
  // enough for the tests that run no task. runClock_ stands at 1,700,000,000.25 seconds after the
  // epoch, and the run ids and timestamps expected below are worked out from that value.
  explicit TeamRoutes(std::shared_ptr<llm::LLMProvider> provider = nullptr)
      : clock_(std::make_shared<platform::FakeClock>(std::chrono::system_clock::time_point(std::chrono::hours(1)))),
        runClock_(std::make_shared<platform::FakeClock>(std::chrono::system_clock::time_point(
            std::chrono::seconds(1'700'000'000) + std::chrono::nanoseconds(250'000'000)))),
        repos_(repository::makeRepositories(db_.db, clock_)),
        runs_(std::make_shared<service::devteam::TeamWorkflowManager>(runClock_)),
        teams_(std::make_shared<service::devteam::DevTeamService>(
            std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{{devteam()}}), std::move(provider), repos_.agents,
            repos_.skills, "m", runs_, [](std::string_view) {})) {
    Services services(cfg_);
    services.devTeams = teams_;
    services.teamMembers = std::make_shared<service::devteam::TeamMembers>(repos_.agents, repos_.agentSkills);
    registerDevTeamRoutes(router_, services);
    // Started last, when the routes are already in router_.
    server_.emplace(router_);
  }

  http::testing::Reply call(const std::string& method, const std::string& path,
                            const std::optional<std::string>& body = std::nullopt) {
    // No body and an empty body are different inputs here: the GET and DELETE calls pass nullopt,
    // while the refusal cases send "".
    return client_.request(method, server_->url(path), {"Content-Type: application/json"}, body);
  }
  static Json json(const http::testing::Reply& r) { return Json::parse(r.body); }

  // A stored agent of the team, a second later than the one before.
  void storeAgent(const std::string& id, const std::string& role, const std::vector<std::string>& skillIDs = {}) {
    // Moving the clock before each insert gives every agent its own creation time, so the
    // newest-first order of the listing is settled and does not hang on ties.
    clock_->advance(std::chrono::seconds(1));
    // The role description is what the answers show as "role". The persona is set so that a
    // comparison of whole member objects would fail if a list ever carried it.
    model::Agent a{.ID = id, .Name = id + " name", .RoleDescription = role, .Status = "online", .MaxLoad = 4,
                   .TeamID = "devteam", .Persona = "hidden"};
    // ASSERT needs a function returning void, and on failure it leaves only this helper; the
    // calling test goes on.
    ASSERT_TRUE(repos_.agents->Create(ctx_, a));
    // The skill is stored before it is assigned to the agent. The member's "skills" list in the
    // answers holds these ids, not the skill names.
    for (const auto& skillID : skillIDs) {
      model::Skill s{.ID = skillID, .Name = skillID + " skill", .Definition = model::RawJson::fromJsonText("{}")};
      ASSERT_TRUE(repos_.skills->Create(ctx_, s));
      ASSERT_TRUE(repos_.agentSkills->Assign(ctx_, id, skillID, model::RawJson::fromJsonText("{}")));
    }
  }

  // Lets a test start a run or change its state by hand, with no provider and no pipeline
  // involved.
  service::devteam::TeamWorkflowManager& runs() { return *runs_; }

 private:
  platform::Context ctx_ = platform::Context::Background();
  service::testing::MigratedDb db_;
  std::shared_ptr<platform::FakeClock> clock_;
  // Kept apart from clock_, so that storing agents does not shift the run ids and times.
  std::shared_ptr<platform::FakeClock> runClock_;
  // Must stay below db_ and clock_, which its initializer uses.
  repository::Repositories repos_;
  std::shared_ptr<service::devteam::TeamWorkflowManager> runs_;
  std::shared_ptr<service::devteam::DevTeamService> teams_;
  config::Config cfg_;
  http::Router router_;
  // Declared after router_ and so destroyed before it, which keeps the router alive for as long as
  // the server is.
  std::optional<http::testing::TestServer> server_;
  http::testing::Client client_;
};

// Keeps the order of the answer, so comparing the result checks the members' order as well as who
// they are.
std::vector<std::string> memberIDs(const Json& members) {
  std::vector<std::string> out;
  for (const auto& m : members) out.push_back(m["id"]);
  return out;
}

TEST(DevTeamRoutes, CreateAnswersTheConfiguredMembersAndAnEmptyPool) {
  TeamRoutes routes;
  // The id is made from the name: "My Team" becomes "my-team", and the coordinator that is added
  // by itself becomes "my-team-coordinator", ahead of the ids that were sent.
  const auto created =
      routes.call("POST", "/teams", R"({"name":"My Team","member_ids":["a","b"],"skill_pool":["web_search"]})");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json team = TeamRoutes::json(created)["team"];
  EXPECT_EQ(team["id"], "my-team");
  EXPECT_EQ(team["name"], "My Team");
  EXPECT_EQ(memberIDs(team["members"]), (std::vector<std::string>{"my-team-coordinator", "a", "b"}));
  // A member given only by id gets that id as its name, a stock role, no duty or skills, and a
  // load of 1.
  EXPECT_EQ(team["members"][1], (Json{{"id", "a"}, {"name", "a"}, {"role", "成员"}, {"duty", ""},
                                      {"skills", Json::array()}, {"max_load", 1}}));
  EXPECT_EQ(team["skill_pool"], Json::array()) << "creation takes no pool";
  EXPECT_FALSE(team.contains("workflow"));

  // The first call has stored the team, so the same name is now refused, even without members.
  const auto again = routes.call("POST", "/teams", R"({"name":"My Team"})");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body, R"({"error":"team with name 'My Team' already exists"})");
}

TEST(DevTeamRoutes, BodiesThatDoNotDecodeOrLackTheirText) {
  TeamRoutes routes;
  struct Case {
    const char* method;
    const char* path;
    std::optional<std::string> body;
    const char* error;
  };
  // Two refusals are told apart. A body that cannot be read into the request's fields is invalid,
  // down to a wrong type inside a member or a context value. A body that can be read but has no
  // name or task gets the message for that field. null counts as readable and empty, and so does a
  // null member, which is why those rows end in "is required". In the row with the byte \xff the
  // text is also cut off; the next test shows that the byte alone is accepted.
  const Case cases[] = {
      {"POST", "/teams", "", "invalid request body"},
      {"POST", "/teams", "{\"name\":", "invalid request body"},
      {"POST", "/teams", "[1]", "invalid request body"},
      {"POST", "/teams", R"({"name":5})", "invalid request body"},
      {"POST", "/teams", R"({"name":"x","members":[{"max_load":"3"}]})", "invalid request body"},
      {"POST", "/teams", "{}", "name is required"},
      {"POST", "/teams", "null", "name is required"},
      {"PUT", "/teams/devteam", "nope", "invalid request body"},
      {"PUT", "/teams/devteam", R"({"member_ids":"a"})", "invalid request body"},
      {"POST", "/teams/devteam/tasks", "", "invalid request body"},
      {"POST", "/teams/devteam/tasks", R"({"task":"t","context":{"k":1}})", "invalid request body"},
      {"POST", "/teams/devteam/tasks", R"({"context":{"k":"v"}})", "task is required"},
      // Blank, cut off, not an object, a wrong type inside: all the same refusal.
      {"POST", "/teams", "  \n", "invalid request body"},
      {"POST", "/teams", "5", "invalid request body"},
      {"POST", "/teams", "\"x\"", "invalid request body"},
      {"POST", "/teams", "{\"name\":\"\xff", "invalid request body"},
      {"POST", "/teams", R"({"name":"x","members":[5]})", "invalid request body"},
      {"POST", "/teams", R"({"name":"x","members":{}})", "invalid request body"},
      {"POST", "/teams", R"({"name":"x","members":[{"max_load":1.5}]})", "invalid request body"},
      {"POST", "/teams", R"({"name":"x","skill_pool":"a"})", "invalid request body"},
      {"POST", "/teams", R"({"name":"x","member_ids":[1]})", "invalid request body"},
      {"POST", "/teams", R"({"members":[null]})", "name is required"},
      {"PUT", "/teams/devteam", "", "invalid request body"},
      {"PUT", "/teams/devteam", "[]", "invalid request body"},
      {"PUT", "/teams/devteam", "{\"name\":", "invalid request body"},
      {"PUT", "/teams/devteam", R"({"skill_pool":5})", "invalid request body"},
      {"PUT", "/teams/devteam", R"({"name":["a"]})", "invalid request body"},
      {"POST", "/teams/devteam/tasks", "{\"task\":", "invalid request body"},
      {"POST", "/teams/devteam/tasks", "[]", "invalid request body"},
      {"POST", "/teams/devteam/tasks", R"({"task":5})", "invalid request body"},
      {"POST", "/teams/devteam/tasks", "null", "task is required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.value_or(""));
    // All rows share one server. That works because each is refused, so none leaves a team behind
    // or alters devteam for the rows after it.
    const auto r = routes.call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, 400);
    // The message is pasted into the JSON as it is, which holds only while the texts in the table
    // need no escaping.
    EXPECT_EQ(r.body, std::string(R"({"error":")") + c.error + R"("})");
  }
}

// The body's first JSON value is read (what follows is not looked at), keys
// match without regard to case, and invalid UTF-8 reads as U+FFFD.
TEST(DevTeamRoutes, BodiesThatDecodeAreReadAsTheirFirstValue) {
  // The cases share one store, so each needs a team name of its own.
  TeamRoutes routes;
  // The coordinator a new team gets, after its id.
  const std::string kCoordinatorTail =
      R"("name":"协调者","role":"coordinator","duty":"负责与用户沟通、任务拆解分析、分配任务给团队成员、汇总结果汇报给用户",)"
      R"("skills":["file_reader","web_search"],"max_load":3})";
  struct Case {
    std::string body;
    std::string answer;
  };
  // In the first row the byte \xff turns into U+FFFD (ef bf bd), in the id as well as in the name,
  // and the angle brackets are escaped. The second row mixes the case of the keys and has text
  // after the object. In the third, members sent as objects get the team id, a hyphen and their
  // name as id: "n1" in "crew" is "crew-n1", and the null member, having no name, is "crew-". That
  // null member also shows the load of 3 used when none is sent, against 1 for a member given by
  // id.
  const Case cases[] = {
      {"{\"name\":\"a\xff<b>\"}",
       "{\"team\":{\"id\":\"a\xef\xbf\xbd\\u003cb\\u003e\",\"name\":\"a\xef\xbf\xbd\\u003cb\\u003e\",\"description\":\"\","
       "\"members\":[{\"id\":\"a\xef\xbf\xbd\\u003cb\\u003e-coordinator\"," +
           kCoordinatorTail + "],\"skill_pool\":[]}}"},
      {R"({"NAME":"Tail","Member_IDs":["x"]} and then some)",
       R"({"team":{"id":"tail","name":"Tail","description":"","members":[{"id":"tail-coordinator",)" + kCoordinatorTail +
           R"(,{"id":"x","name":"x","role":"成员","duty":"","skills":[],"max_load":1}],"skill_pool":[]}})"},
      {R"({"name":"Crew","members":[null,{"name":"n1","role":"r","duty":"d","skills":["s"],"max_load":2}]})",
       R"({"team":{"id":"crew","name":"Crew","description":"","members":[{"id":"crew-coordinator",)" + kCoordinatorTail +
           R"(,{"id":"crew-","name":"","role":"","duty":"","skills":[],"max_load":3},)"
           R"({"id":"crew-n1","name":"n1","role":"r","duty":"d","skills":["s"],"max_load":2}],"skill_pool":[]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto r = routes.call("POST", "/teams", c.body);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, c.answer);
  }
}

// The answers' bytes: keys in their order, strings HTML-escaped.
TEST(DevTeamRoutes, AnswersKeepTheirKeyOrderAndEscaping) {
  TeamRoutes routes;
  // This role contains <, > and &, so the two answers that list members show the escaping of a
  // value read from the database too.
  routes.storeAgent("stored", "<写>&", {"s1"});
  const std::string kStored =
      R"({"id":"stored","name":"stored name","role":"\u003c写\u003e\u0026","duty":"","skills":["s1"],"max_load":4})";
  const std::string kCoordinator =
      R"({"id":"coordinator","name":"协调者","role":"coordinator","duty":"拆解","skills":["file_reader"],"max_load":3})";
  const std::string kFrontend =
      R"({"id":"frontend","name":"前端","role":"frontend","duty":"","skills":[],"max_load":2})";
  struct Case {
    const char* method;
    const char* path;
    std::optional<std::string> body;
    long status;
    std::string answer;
  };
  // The order of the rows matters. The reads come first, while devteam is as configured. The
  // second POST of "<b>&" is refused only because the first one stored that name. The update comes
  // after the reads since it replaces the member list: naming "coordinator" by id gives a plain
  // member with the stock role and load 1, not the configured coordinator.
  const Case cases[] = {
      {"GET", "/teams", std::nullopt, 200,
       R"({"teams":[{"id":"devteam","name":"研发团队","description":"全栈","members":[)" + kStored + "," + kCoordinator +
           "," + kFrontend + "]}]}"},
      {"GET", "/teams/devteam", std::nullopt, 200,
       R"({"team":{"id":"devteam","name":"研发团队","description":"全栈","members":[)" + kStored + "," + kCoordinator +
           "," + kFrontend +
           R"(],"workflow":{"DefaultFlow":[{"Step":1,"Handler":"coordinator","Handlers":null,"Action":"decompose",)"
           R"("Description":"拆解","Parallel":false},{"Step":2,"Handler":"","Handlers":["frontend","backend"],)"
           R"("Action":"","Description":"","Parallel":true}],"SimpleFlow":null,"ReviewFlow":null}}})"},
      {"GET", "/teams/devteam/members/coordinator", std::nullopt, 200,
       R"({"member":{"id":"coordinator","name":"协调者","role":"coordinator","duty":"拆解","skills":["file_reader"],)"
       R"("max_load":3,"persona":"p-c"}})"},
      {"GET", "/teams/devteam/members/nope", std::nullopt, 404, R"({"error":"member not found"})"},
      {"POST", "/teams", R"({"name":"<b>&"})", 201,
       R"({"team":{"id":"\u003cb\u003e\u0026","name":"\u003cb\u003e\u0026","description":"","members":[)"
       R"({"id":"\u003cb\u003e\u0026-coordinator","name":"协调者","role":"coordinator",)"
       R"("duty":"负责与用户沟通、任务拆解分析、分配任务给团队成员、汇总结果汇报给用户","skills":["file_reader","web_search"],)"
       R"("max_load":3}],"skill_pool":[]}})"},
      {"POST", "/teams", R"({"name":"<b>&"})", 400, R"({"error":"team with name '\u003cb\u003e\u0026' already exists"})"},
      {"PUT", "/teams/devteam", R"({"description":"<新>","member_ids":["coordinator"],"skill_pool":["a"]})", 200,
       R"({"team":{"id":"devteam","name":"研发团队","description":"\u003c新\u003e","members":[{"id":"coordinator",)"
       R"("name":"coordinator","role":"成员","duty":"","skills":[],"max_load":1}],"skill_pool":["a"]}})"},
      {"PUT", "/teams/<x>", "{}", 400, R"({"error":"team not found: \u003cx\u003e"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const auto r = routes.call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.answer);
  }

  // The id is built from the team id and the run clock in nanoseconds: 1,700,000,000.25 seconds
  // gives wf-devteam-1700000000250000000.
  const std::string id = routes.runs().NewWorkflow("devteam", "<登录>");
  // The two subtasks fill different fields, to show which ones disappear when empty. The first has
  // no natures and no depends_on, the second no result, and those keys are absent from the answer;
  // assigned_to stays, as an empty string.
  routes.runs().UpdateWorkflowState(
      id, service::devteam::WorkflowState::QAPassed,
      {{.ID = "t1", .Name = "设计", .AssignedTo = "architect", .Status = "completed", .Result = "<ok>"},
       {.ID = "t2", .Name = "页面", .Natures = {"前端"}, .Status = "pending", .DependsOn = {"t1"}}});
  const auto run = routes.call("GET", "/teams/devteam/workflow");
  // Both times are equal although the state was updated, because nothing moves the run clock.
  EXPECT_EQ(run.body,
            R"({"workflow":{"id":"wf-devteam-1700000000250000000","team_id":"devteam","task":"\u003c登录\u003e",)"
            R"("state":"qa_passed","sub_tasks":[{"id":"t1","name":"设计","assigned_to":"architect","status":"completed",)"
            R"("result":"\u003cok\u003e"},{"id":"t2","name":"页面","natures":["前端"],"assigned_to":"","status":"pending",)"
            R"("depends_on":["t1"]}],"created_at":"2023-11-14T22:13:20.25Z","updated_at":"2023-11-14T22:13:20.25Z"}})");
}

// The pipeline's answer, durations aside.
TEST(DevTeamRoutes, ATaskRunAnswersItsStepsInOrder) {
  // The scripted reply becomes the coordinator step's result, and its markup has to arrive
  // escaped.
  TeamRoutes routes(orbilune::testing::ScriptedProvider::replying("无需拆解 <b>&"));
  // The pipeline's first step reports the member with the id "coordinator", so the team is given
  // one under exactly that id. The other roles are left out, and their steps come back as skipped.
  ASSERT_EQ(routes.call("POST", "/teams", R"({"name":"Solo","member_ids":["coordinator"]})").status, 201);
  const auto r = routes.call("POST", "/teams/solo/tasks", R"({"task":"<登录页>","context":{"k":"v"}})");
  EXPECT_EQ(r.status, 200);
  // The part the skipped steps have in common: with no member found, its name and the action are
  // empty and the result says who was missing.
  const std::string skipped = R"("member_name":"","action":"","result":)";
  const std::string frontend =
      R"({"member_id":"frontend",)" + skipped + R"("Frontend member not found","status":"skipped","duration_ms":<ms>})";
  const std::string backend =
      R"({"member_id":"backend",)" + skipped + R"("Backend member not found","status":"skipped","duration_ms":<ms>})";
  // The two implementation steps run side by side and come in either order.
  const auto expected = [&](const std::string& first, const std::string& second) {
    return R"({"team_id":"solo","team_name":"Solo","task":"\u003c登录页\u003e","status":"completed","steps":[)"
           R"({"member_id":"coordinator","member_name":"coordinator","action":"understand_and_decompose",)"
           R"("result":"无需拆解 \u003cb\u003e\u0026","status":"success","duration_ms":<ms>},)" +
           first + "," + second + "," +
           R"({"member_id":"qa",)" + skipped + R"("QA member not found","status":"skipped","duration_ms":<ms>},)"
           R"({"member_id":"reviewer",)" + skipped + R"("Reviewer not found","status":"skipped","duration_ms":<ms>}],)"
           R"("total_time_ms":<ms>,"summary":"⚠️ 任务未完成：QA测试未通过，需要修复后重新测试。"})";
  };
  // Group 1 keeps the key and only the digits are replaced, so "duration_ms":12 becomes
  // "duration_ms":<ms>, the mark used in the expected text.
  const std::string got = std::regex_replace(r.body, std::regex(R"(("duration_ms"|"total_time_ms"):[0-9]+)"), "$1:<ms>");
  EXPECT_TRUE(got == expected(frontend, backend) || got == expected(backend, frontend)) << got;
}

TEST(DevTeamRoutes, ListAndGetShowStoredAgentsFirst) {
  TeamRoutes routes;
  routes.storeAgent("older", "写代码", {"s1", "s2"});
  // Stored after "older", so it is listed before it.
  routes.storeAgent("frontend", "存储的前端");  // shadows the configured member of the same id

  const auto listed = routes.call("GET", "/teams");
  ASSERT_EQ(listed.status, 200);
  const Json teams = TeamRoutes::json(listed)["teams"];
  ASSERT_EQ(teams.size(), 1u);
  // devteam has both a pool and a workflow, so their absence shows that the list leaves them out.
  EXPECT_FALSE(teams[0].contains("skill_pool"));
  EXPECT_FALSE(teams[0].contains("workflow"));
  const Json& members = teams[0]["members"];
  // Stored agents come first, newest to oldest, then the configured members whose id is not taken.
  // The configured "frontend" is therefore missing, and its entry has the stored agent's name and
  // load.
  EXPECT_EQ(memberIDs(members), (std::vector<std::string>{"frontend", "older", "coordinator"}));
  EXPECT_EQ(members[0], (Json{{"id", "frontend"}, {"name", "frontend name"}, {"role", "存储的前端"}, {"duty", ""},
                              {"skills", Json::array()}, {"max_load", 4}}));
  // nlohmann makes an array of these braces because the elements are plain strings; a list made up
  // of key and value pairs becomes an object.
  EXPECT_EQ(members[1]["skills"], (Json{"s1", "s2"}));
  EXPECT_EQ(members[2], (Json{{"id", "coordinator"}, {"name", "协调者"}, {"role", "coordinator"}, {"duty", "拆解"},
                              {"skills", {"file_reader"}}, {"max_load", 3}}));

  const auto one = routes.call("GET", "/teams/devteam");
  ASSERT_EQ(one.status, 200);
  const Json team = TeamRoutes::json(one)["team"];
  // A single team merges stored and configured members in the same way as the list does.
  EXPECT_EQ(team["members"], members);
  EXPECT_EQ(team["description"], "全栈");
  // The pool is left out here as well, although an update does answer with it.
  EXPECT_FALSE(team.contains("skill_pool"));
  const Json& flow = team["workflow"];
  // The workflow's keys begin with capitals, unlike the rest of the answer, and a handler list
  // that was never set is null, not [].
  EXPECT_EQ(flow["DefaultFlow"][0], (Json{{"Step", 1}, {"Handler", "coordinator"}, {"Handlers", nullptr},
                                          {"Action", "decompose"}, {"Description", "拆解"}, {"Parallel", false}}));
  EXPECT_EQ(flow["DefaultFlow"][1]["Handlers"], (Json{"frontend", "backend"}));
  EXPECT_EQ(flow["DefaultFlow"][1]["Parallel"], true);
  EXPECT_TRUE(flow["SimpleFlow"].is_null());
  EXPECT_TRUE(flow["ReviewFlow"].is_null());

  const auto missing = routes.call("GET", "/teams/nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"team not found"})");
}

TEST(DevTeamRoutes, MembersAreTheConfiguredOnes) {
  TeamRoutes routes;
  routes.storeAgent("stored-only", "仅存储");
  const auto configured = routes.call("GET", "/teams/devteam/members/coordinator");
  ASSERT_EQ(configured.status, 200);
  // The single-member answer is the one that carries the persona.
  EXPECT_EQ(TeamRoutes::json(configured)["member"],
            (Json{{"id", "coordinator"}, {"name", "协调者"}, {"role", "coordinator"}, {"duty", "拆解"},
                  {"skills", {"file_reader"}}, {"max_load", 3}, {"persona", "p-c"}}));

  // An agent found only in the database is not found here, though the team listing would show it.
  // The second row has a valid member id under an unknown team, and the error names the team.
  const std::pair<const char*, const char*> misses[] = {
      {"/teams/devteam/members/stored-only", "member not found"},
      {"/teams/nope/members/coordinator", "team not found"},
  };
  for (const auto& [path, error] : misses) {
    const auto r = routes.call("GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(TeamRoutes::json(r), (Json{{"error", error}})) << path;
  }
}

TEST(DevTeamRoutes, UpdateAndDelete) {
  TeamRoutes routes;
  for (const char* method : {"PUT", "DELETE"}) {
    // PUT sends {} because a body that cannot be read would be refused first, and the unknown team
    // would never be reached.
    const auto r = routes.call(method, "/teams/x", std::string(method) == "PUT" ? std::optional<std::string>("{}") : std::nullopt);
    // An unknown team is a 400 when changing or deleting it, while reading it gives a 404.
    EXPECT_EQ(r.status, 400) << method;
    EXPECT_EQ(r.body, R"({"error":"team not found: x"})") << method;
  }

  routes.storeAgent("stored", "存储");
  const auto pooled = routes.call("PUT", "/teams/devteam", R"({"description":"新","skill_pool":["a","b"]})");
  ASSERT_EQ(pooled.status, 200) << pooled.body;
  Json team = TeamRoutes::json(pooled)["team"];
  EXPECT_EQ(team["name"], "研发团队") << "an empty name leaves it";
  EXPECT_EQ(team["description"], "新");
  EXPECT_EQ(team["skill_pool"], (Json{"a", "b"}));
  EXPECT_EQ(memberIDs(team["members"]), (std::vector<std::string>{"coordinator", "frontend"}))
      << "absent member ids leave the members; stored agents are not listed";

  // An empty list is a value and clears the members. null is treated like a key that was not sent,
  // so the pool from the update above survives.
  const auto emptied = routes.call("PUT", "/teams/devteam", R"({"member_ids":[],"skill_pool":null})");
  ASSERT_EQ(emptied.status, 200);
  team = TeamRoutes::json(emptied)["team"];
  EXPECT_EQ(team["members"], Json::array());
  EXPECT_EQ(team["skill_pool"], (Json{"a", "b"})) << "null leaves the pool";

  const auto deleted = routes.call("DELETE", "/teams/devteam");
  EXPECT_EQ(deleted.status, 204);
  EXPECT_EQ(deleted.body, "");
  // Deleting again is refused, which shows that the first call did remove the team.
  const auto again = routes.call("DELETE", "/teams/devteam");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body, R"({"error":"team not found: devteam"})");

  const auto task = routes.call("POST", "/teams/devteam/tasks", R"({"task":"t"})");
  EXPECT_EQ(task.status, 404) << "neither the team nor devteam is left";
  EXPECT_EQ(task.body, R"({"error":"team not found: devteam"})");
}

TEST(DevTeamRoutes, TheRunUnderWayShowsItsStateByName) {
  TeamRoutes routes;
  const auto none = routes.call("GET", "/teams/ghost/workflow");
  // A team without a run is a normal answer, and the same goes for a team that does not exist: the
  // workflow is null and the status is 200.
  ASSERT_EQ(none.status, 200);
  EXPECT_EQ(TeamRoutes::json(none), (Json{{"workflow", nullptr}, {"message", "No active workflow for this team"}}));

  const std::string id = routes.runs().NewWorkflow("devteam", "做一个登录页");
  const auto running = routes.call("GET", "/teams/devteam/workflow");
  ASSERT_EQ(running.status, 200);
  Json run = TeamRoutes::json(running)["workflow"];
  EXPECT_EQ(run["id"], id);
  EXPECT_EQ(run["team_id"], "devteam");
  EXPECT_EQ(run["task"], "做一个登录页");
  EXPECT_EQ(run["state"], "initialized");
  EXPECT_EQ(run["sub_tasks"], Json::array());
  const std::string created = run["created_at"];
  // 1,700,000,000 seconds after the epoch is 22:13:20 UTC, so the quarter second shows as
  // ":20.25", without trailing zeros.
  EXPECT_NE(created.find(":20.25"), std::string::npos) << created << ": RFC 3339 with the fraction";
  EXPECT_EQ(run["updated_at"], created);

  // Natures holds one empty string here. The list itself is not empty, so the key stays in the
  // answer as [""].
  routes.runs().UpdateWorkflowState(
      id, service::devteam::WorkflowState::QAPassed,
      {{.ID = "task-architect", .Name = "技术架构设计", .AssignedTo = "architect", .Status = "completed", .Result = "设计"},
       {.ID = "task-1", .Name = "页面", .Natures = {""}, .Status = "pending", .DependsOn = {"task-architect"}}});
  // Read again, since the earlier JSON is a copy from before the update.
  run = TeamRoutes::json(routes.call("GET", "/teams/devteam/workflow"))["workflow"];
  EXPECT_EQ(run["state"], "qa_passed");
  EXPECT_EQ(run["sub_tasks"][0], (Json{{"id", "task-architect"}, {"name", "技术架构设计"}, {"assigned_to", "architect"},
                                       {"status", "completed"}, {"result", "设计"}}));
  EXPECT_EQ(run["sub_tasks"][1], (Json{{"id", "task-1"}, {"name", "页面"}, {"natures", {""}}, {"assigned_to", ""},
                                       {"status", "pending"}, {"depends_on", {"task-architect"}}}));
}

}  // namespace
}  // namespace orbilune::handler
