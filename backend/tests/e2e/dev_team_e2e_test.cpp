// The /teams routes of the real binary, with a team's role pipeline over a
// fake OpenAI-format vendor that answers each role by its prompt.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/http_probe.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

// A server is run with this team configuration and with its model calls pointed at a fake vendor
// in the test process. A task posted to a team makes the server prompt the vendor once per role,
// and the vendor picks its answer from the opening words of the prompt. The tests then compare the
// HTTP response with the requests the vendor recorded. Replies can be replaced per role, which is
// how a slow QA step, a rejected key and a failing verdict are produced.
constexpr const char* kTeams = R"(teams:
  - id: devteam
    name: 研发团队
    members:
      - {id: coordinator, name: 协调者, role: coordinator, persona: 协调者人设, max_load: 3}
      - {id: architect, name: 架构师, role: architect, persona: 架构师人设}
      - {id: frontend, name: 前端, role: frontend, persona: 前端人设}
      - {id: backend, name: 后端, role: backend, persona: 后端人设}
      - {id: qa, name: 测试, role: qa, persona: 测试人设}
      - {id: reviewer, name: 审查, role: reviewer, persona: 审查人设}
    workflow:
      default_flow:
        - {step: 1, handler: coordinator, action: decompose, description: 需求拆解}
)";

// The extra braces around the choice matter: nlohmann turns a list of string-keyed pairs into an
// object and other lists into an array, so "choices" becomes an array holding one object.
std::string teamCompletion(const std::string& content) {
  return Json{{"model", "m"},
              {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}}}
      .dump();
}

// The role a vendor request speaks for, by the first line of its prompt.
std::string roleOf(const Json& body) {
  // The prompt is the last message, since the first one carries the persona. rfind with position 0
  // matches only at the start, so a role line quoted further down in a prompt is not mistaken for
  // the speaker.
  const std::string prompt = body["messages"].back()["content"];
  const std::pair<const char*, const char*> roles[] = {
      {"你是任务协调者", "coordinator"}, {"你是架构师", "architect"}, {"你是前端工程师", "frontend"},
      {"你是后端工程师", "backend"},     {"你是测试工程师", "qa"},    {"你是代码审查员", "reviewer"},
      {"你是一个任务分配专家", "assign"},
  };
  for (const auto& [line, role] : roles) {
    if (prompt.rfind(line, 0) == 0) return role;
  }
  // An unknown prompt still gets the default reply, but the first test then throws at
  // personas.at("?"), so a changed prompt does not go unnoticed.
  return "?";
}

class TeamVendor {
 public:
  TeamVendor() {
    // The handler captures this, so the vendor has to stay at one address; the mutex member
    // already rules out copying and moving.
    fake.route("POST", "/v1/chat/completions", [this](const RecordedRequest& r) {
      const std::string role = roleOf(Json::parse(r.body));
      // Requests can arrive while the test thread calls reply(), so the lookup and the copy of the
      // reply both happen under the lock.
      std::lock_guard lock(mu_);
      // A reply set by the test wins over the defaults below and stays in force until it is
      // replaced.
      if (const auto it = replies_.find(role); it != replies_.end()) return it->second;
      if (role == "coordinator") {
        // The two numbered items pair with task-1 and task-2 in the assign reply below, so both
        // answers need changing together.
        return jsonReply(200, teamCompletion("【任务拆解】\n1. 登录页面 - 任务性质：前端实现\n2. 登录接口 - 任务性质：后端开发"));
      }
      if (role == "assign") {
        return jsonReply(200, teamCompletion(R"([{"task_id":"task-1","assignee":"@frontend"},{"task_id":"task-2","assignee":"@backend"}])"));
      }
      if (role == "qa") return jsonReply(200, teamCompletion("结论（通过/不通过）：通过"));
      return jsonReply(200, teamCompletion(role + " 完成"));
    });
  }
  void reply(const std::string& role, FakeReply r) {
    std::lock_guard lock(mu_);
    replies_[role] = std::move(r);
  }
  std::vector<Json> bodies() const {
    std::vector<Json> out;
    for (const auto& r : fake.requests()) out.push_back(Json::parse(r.body));
    return out;
  }

  FakeHttpServer fake;

 private:
  std::mutex mu_;  // guards replies_
  std::map<std::string, FakeReply> replies_;
};

std::string configFor(const TeamVendor& vendor) {
  return "llm:\n  provider: openai\n  api_key: sk-x\n  default_model: team-model\n  base_url: " + vendor.fake.baseUrl() +
         "\nsandbox:\n  workspace_dir: ws\n";
}

// The vendor must be created first because its URL goes into the configuration. The server is
// optional so that it can be constructed in the constructor body, after the migrations and
// devteam.yaml are in place. Since dir is declared before server, it is destroyed after it.
struct TeamServer {
  explicit TeamServer(const TeamVendor& vendor, ServerOptions options = {}) : dir(configFor(vendor)) {
    dir.installMigrations();
    dir.writeConfigsFile("devteam.yaml", kTeams);
    server.emplace(dir, std::move(options));
  }
  TempServerDir dir;
  std::optional<ServerProcess> server;
};

Json parse(const ProbeReply& r) { return Json::parse(r.body); }

TEST(DevTeamE2E, TeamsAreListedCreatedAndRunThroughEveryRole) {
  TeamVendor vendor;
  TeamServer ts(vendor);
  ASSERT_TRUE(ts.server->start());
  const HttpProbe probe = ts.server->probe();

  const auto created = probe.post("/teams", R"({"name":"My Team","member_ids":["a","b"]})");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json team = parse(created)["team"];
  EXPECT_EQ(team["id"], "my-team");
  std::vector<std::string> ids;
  for (const auto& m : team["members"]) ids.push_back(m["id"]);
  // Neither "a" nor "b" is a coordinator, so the team gains one whose id is built from the team's:
  // "my-team" gives "my-team-coordinator", placed first.
  EXPECT_EQ(ids, (std::vector<std::string>{"my-team-coordinator", "a", "b"}));
  EXPECT_EQ(team["skill_pool"], Json::array());
  const auto again = probe.post("/teams", R"({"name":"My Team","member_ids":["a","b"]})");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(parse(again), (Json{{"error", "team with name 'My Team' already exists"}}));

  const auto listed = probe.get("/teams");
  ASSERT_EQ(listed.status, 200);
  const Json teams = parse(listed)["teams"];
  ASSERT_EQ(teams.size(), 2u);
  EXPECT_EQ(teams[0]["id"], "devteam");
  EXPECT_EQ(teams[1]["id"], "my-team");
  // The response spells these keys DefaultFlow and Step, unlike default_flow and step in the YAML.
  EXPECT_EQ(parse(probe.get("/teams/devteam"))["team"]["workflow"]["DefaultFlow"][0]["Step"], 1);
  EXPECT_EQ(probe.get("/teams/nope").status, 404);

  const auto ran = probe.post("/teams/devteam/tasks", R"({"task":"做一个登录页"})");
  ASSERT_EQ(ran.status, 200) << ran.body;
  const Json resp = parse(ran);
  EXPECT_EQ(resp["team_id"], "devteam");
  EXPECT_EQ(resp["status"], "completed");
  std::vector<std::string> roles;
  for (const auto& s : resp["steps"]) {
    roles.push_back(s["member_id"]);
    EXPECT_EQ(s["status"], "success") << s["member_id"];
  }
  // Six steps come back although default_flow lists only the coordinator's, so the pipeline does
  // not depend on that list for its length.
  ASSERT_EQ(roles.size(), 6u);
  EXPECT_EQ(roles[0], "coordinator");
  EXPECT_EQ(roles[1], "architect");
  // Frontend and backend may finish in either order, so positions 2 and 3 are compared as a set.
  EXPECT_EQ((std::set<std::string>{roles[2], roles[3]}), (std::set<std::string>{"frontend", "backend"}));
  EXPECT_EQ(roles[4], "qa");
  EXPECT_EQ(roles[5], "reviewer");
  const std::string summary = resp["summary"];
  // Only the opening of the report is fixed here; the coordinator's result follows it.
  EXPECT_EQ(summary.rfind("## 团队协作完成报告\n\n✅ **协调者** (understand_and_decompose): ", 0), 0u) << summary;
  EXPECT_TRUE(resp["total_time_ms"].is_number_integer());

  const std::map<std::string, std::string> personas = {{"coordinator", "协调者人设"}, {"architect", "架构师人设"},
                                                       {"frontend", "前端人设"},      {"backend", "后端人设"},
                                                       {"qa", "测试人设"},            {"reviewer", "审查人设"}};
  // A multiset ignores the order of the calls but still fails if a role is asked twice.
  std::multiset<std::string> asked;
  for (const auto& body : vendor.bodies()) {
    const std::string role = roleOf(body);
    SCOPED_TRACE(role);
    asked.insert(role);
    EXPECT_EQ(body["model"], "team-model");
    // The assignment call has its own system prompt and tighter settings instead of a member's
    // persona, so it is checked apart and skips the checks below.
    if (role == "assign") {
      EXPECT_EQ(body["temperature"], 0.3);
      EXPECT_EQ(body["max_tokens"], 1024);
      EXPECT_EQ(body["messages"][0]["content"], "你是一个任务分配专家，擅长根据任务性质智能分配任务。");
      continue;
    }
    EXPECT_EQ(body["temperature"], 0.7);
    EXPECT_EQ(body["max_tokens"], 4096);
    EXPECT_EQ(body["messages"][0], (Json{{"role", "system"}, {"content", personas.at(role)}}));
  }
  // Seven calls stand behind the six steps, because the assignment call is not reported as a step.
  EXPECT_EQ(asked, (std::multiset<std::string>{"coordinator", "assign", "architect", "frontend", "backend", "qa",
                                               "reviewer"}));
  EXPECT_EQ(ts.server->stop(), 0);
}

TEST(DevTeamE2E, TheRunShowsWhileThePipelineWorks) {
  TeamVendor vendor;
  auto gate = std::make_shared<ReplyGate>();
  // QA's answer is held until the gate opens, which keeps the run active for as long as the test
  // needs to look at it.
  vendor.reply("qa", heldReply(gate, jsonReply(200, teamCompletion("结论：通过"))));
  TeamServer ts(vendor);
  ASSERT_TRUE(ts.server->start());
  const HttpProbe probe = ts.server->probe();

  ProbeReply ran;
  // The post returns only when the pipeline ends, so it needs its own thread. That thread writes
  // ran, which must not be read before the join.
  std::thread request([&] { ran = probe.post("/teams/devteam/tasks", R"({"task":"做一个登录页"})"); });
  // The result is kept and asserted after the join: a failed ASSERT returns from the test at once,
  // and destroying a joinable std::thread terminates the program.
  const bool qaAsked = gate->waitForArrivals(1, std::chrono::seconds(20));
  const auto during = probe.get("/teams/devteam/workflow");
  // The gate has to open before the join, or the join would wait for a reply that is still held.
  gate->open();
  request.join();
  ASSERT_TRUE(qaAsked);

  ASSERT_EQ(during.status, 200) << during.body;
  const Json run = parse(during)["workflow"];
  // The state is still "initialized" and the subtask list empty even though QA has already been
  // asked, so neither shows progress.
  EXPECT_EQ(run["state"], "initialized");
  EXPECT_EQ(run["sub_tasks"], Json::array());
  EXPECT_EQ(run["team_id"], "devteam");
  EXPECT_EQ(run["task"], "做一个登录页");
  EXPECT_EQ(run["id"].get<std::string>().rfind("wf-devteam-", 0), 0u);

  ASSERT_EQ(ran.status, 200) << ran.body;
  const auto after = probe.get("/teams/devteam/workflow");
  // With the run over, the route answers with an explicit null and a message.
  EXPECT_EQ(parse(after), (Json{{"workflow", nullptr}, {"message", "No active workflow for this team"}}));
  EXPECT_EQ(ts.server->stop(), 0);
}

TEST(DevTeamE2E, FailuresComeBackInsideTheResponse) {
  TeamVendor vendor;
  vendor.reply("coordinator", jsonReply(401, R"({"error":{"message":"bad key"}})"));
  ServerOptions options;
  const DeadEndPort minimax;
  // The options must be complete before TeamServer takes them, as the environment is fixed when
  // the process starts.
  useEndpoint(options, platform::Endpoint::MiniMax, minimax.url("/anthropic"));
  TeamServer ts(vendor, options);
  ASSERT_TRUE(ts.server->start());
  const HttpProbe probe = ts.server->probe();

  const Json failed = parse(probe.post("/teams/devteam/tasks", R"({"task":"做一个登录页"})"));
  EXPECT_EQ(failed["status"], "failed");
  // A failed coordinator ends the run: its step is the only one, and the error text is returned as
  // that step's result.
  ASSERT_EQ(failed["steps"].size(), 1u);
  const std::string result = failed["steps"][0]["result"];
  EXPECT_EQ(result.rfind("LLM API 认证失败 (401 Unauthorized)\n错误详情: ", 0), 0u) << result;
  // The hint names the MiniMax endpoint set above, not the vendor's base_url from the
  // configuration.
  EXPECT_TRUE(result.ends_with("4. 确认 base_url 为 " + minimax.url("/anthropic"))) << "the configured address: " << result;
  EXPECT_EQ(failed["summary"], "");

  // A team of its coordinator alone skips every other role.
  ASSERT_EQ(probe.post("/teams", R"({"name":"Solo","member_ids":["coordinator"]})").status, 201);
  // The running server needs no restart, since the vendor looks up its reply on each request.
  vendor.reply("coordinator", jsonReply(200, teamCompletion("无需拆解")));
  const Json solo = parse(probe.post("/teams/solo/tasks", R"({"task":"做一个登录页"})"));
  EXPECT_EQ(solo["team_id"], "solo");
  EXPECT_EQ(solo["status"], "completed");
  // One step fewer than for the full team. Step 0 is the coordinator's, so the loop starts at 1.
  ASSERT_EQ(solo["steps"].size(), 5u);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(solo["steps"][i]["status"], "skipped") << i;
  // With QA skipped there is no passing verdict, so the summary reports the task as unfinished
  // while the status still says "completed".
  EXPECT_EQ(solo["summary"], "⚠️ 任务未完成：QA测试未通过，需要修复后重新测试。");

  // A QA verdict that fails is no completion, although the call succeeded.
  vendor.reply("coordinator", jsonReply(200, teamCompletion("1. 登录页面 - 任务性质：前端实现")));
  vendor.reply("qa", jsonReply(200, teamCompletion("密码校验缺失。\n结论：不通过")));
  const Json qaFailed = parse(probe.post("/teams/devteam/tasks", R"({"task":"做一个登录页"})"));
  EXPECT_EQ(qaFailed["status"], "completed");
  // Index 4 is QA's place in the order checked by the first test. "success" speaks of the call
  // alone; the verdict shows up only in the summary.
  EXPECT_EQ(qaFailed["steps"][4]["status"], "success");
  EXPECT_EQ(qaFailed["summary"], "⚠️ 任务未完成：QA测试未通过，需要修复后重新测试。");
  EXPECT_EQ(ts.server->stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
