/*
 * Tests how a coordinator's free text becomes sub-tasks with assignees. Parsing, the prompt's
 * member and workflow blocks, keyword routing, the fallback guess and the unwrapping of fenced
 * replies are checked as plain functions. The model's assignment goes through DevTeamService
 * twice: with a scripted provider, to pin the prompt and request settings, and with the OpenAI
 * provider against a local fake server, to pin the outcome of good, malformed and failing replies.
 */
#include "internal/service/devteam/dev_team_assignment.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "internal/service/devteam/dev_team_service.h"
#include "tests/harness/scripted_provider.h"
#include "pkg/llm/openai_provider.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::devteam {
namespace {

using config::DevTeam;
using config::TeamMember;

// Binary mode keeps line ends as stored, since the prompt is compared byte for byte. A file that
// can't be opened gives an empty string, so a wrong directory shows up as a mismatch rather than
// as a read error.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(ORBILUNE_SERVICE_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Members get their id as name and no role, so a match in these tests can come from the id alone.
DevTeam teamWith(std::vector<std::string> memberIDs) {
  DevTeam team{.ID = "t"};
  for (auto& id : memberIDs) team.Members.push_back({.ID = id, .Name = id});
  return team;
}

// Items need a digit and a dot, so the headings, the dash lines and the lone arrow line are passed
// over. The pattern may sit inside a line: "升级到 v1.0" yields a sub-task named "0". A name ends at
// the first hyphen or arrow, which is why "前后端-联调 - 性质：集成" becomes name "前后端" with nature "联调".
TEST(CoordinatorOutput, ParsesTheThreeLineShapes) {
  const std::string reply =
      "【需求分析】\n"
      "- 需求理解：做一个登录功能\n"
      "- 复杂度评估：中等\n"
      "\n"
      "【任务拆解】\n"
      "  1. 用户登录页面 - 任务性质：前端实现  \n"
      "2. 接口联调 → @backend\n"
      "→ @qa\n"
      "3. 数据库设计-后端开发\n"
      "升级到 v1.0\n"
      "5. 前后端-联调 - 性质：集成\n"
      "结束。\n";
  struct Want {
    const char* name;
    const char* nature;
  };
  const std::vector<Want> want = {
      {"用户登录页面", "前端实现"}, {"接口联调", ""}, {"数据库设计", "后端开发"}, {"0", ""}, {"前后端", "联调"},
  };
  const auto got = parseSubTasksFromCoordinatorOutput(reply);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    // Ids count the accepted items and don't copy the printed numbers: the "v1.0" line becomes
    // task-4. An item without a nature still carries one empty string in Natures, not an empty
    // list.
    EXPECT_EQ(got[i], (SubTask{.ID = "task-" + std::to_string(i + 1),
                               .Name = want[i].name,
                               .Natures = {want[i].nature},
                               .Status = "pending"}));
  }
  EXPECT_TRUE(parseSubTasksFromCoordinatorOutput("没有列表\n【跳过步骤】\n").empty());
}

// A member counts as coordinator by the id "coordinator", by an id ending in "-coordinator", or by
// its role, so the first three entries vanish. Roles "qa" and "tester" share an icon, "ops" shows
// the general one, and the duty follows a colon when there is one.
TEST(CoordinatorPrompt, MemberBlockLeavesOutCoordinatorsAndIconsTheRoles) {
  const std::vector<TeamMember> members = {
      {.ID = "coordinator", .Name = "C1", .Role = "x"},
      {.ID = "alpha-coordinator", .Name = "C2", .Role = "x"},
      {.ID = "lead", .Name = "C3", .Role = "coordinator"},
      {.ID = "architect", .Name = "架构师", .Role = "architect", .Duty = "设计"},
      {.ID = "backend", .Name = "后端", .Role = "backend"},
      {.ID = "frontend", .Name = "前端", .Role = "frontend", .Duty = "页面"},
      {.ID = "qa", .Name = "测试", .Role = "qa"},
      {.ID = "t2", .Name = "测试2", .Role = "tester"},
      {.ID = "reviewer", .Name = "审查", .Role = "reviewer"},
      {.ID = "ops", .Name = "运维", .Role = "ops", .Duty = "部署"},
  };
  EXPECT_EQ(generateTeamMemberInfo(members),
            "## 团队成员列表\n"
            "- \U0001F3D7\uFE0F **架构师** (@architect): 设计\n"
            "- \u2699\uFE0F **后端** (@backend)\n"
            "- \U0001F3A8 **前端** (@frontend): 页面\n"
            "- \U0001F50D **测试** (@qa)\n"
            "- \U0001F50D **测试2** (@t2)\n"
            "- \U0001F4DD **审查** (@reviewer)\n"
            "- \U0001F464 **运维** (@ops): 部署\n");
  EXPECT_EQ(generateTeamMemberInfo({}), "暂无团队成员");
  // A list holding just a coordinator keeps the heading; the placeholder text is for a list with
  // no entries.
  EXPECT_EQ(generateTeamMemberInfo({members[0]}), "## 团队成员列表\n");
}

// Step 2 is parallel and shows both of its Handlers. Step 3 has a Handlers list too but isn't
// parallel, so its single Handler is shown. The simple flow prints descriptions alone, the review
// flow is left out, and so is a rule without keywords.
TEST(CoordinatorPrompt, WorkflowBlockShowsFlowsAndRules) {
  DevTeam team{.ID = "t"};
  team.Workflow.DefaultFlow = {
      {.Step = 1, .Handler = "architect", .Description = "架构设计"},
      {.Step = 2, .Handler = "frontend", .Handlers = {"frontend", "backend"}, .Description = "并行开发", .Parallel = true},
      {.Step = 3, .Handler = "qa", .Handlers = {"x"}, .Description = "测试"},
  };
  team.Workflow.SimpleFlow = {{.Step = 1, .Handler = "frontend", .Description = "快速实现"}};
  team.Workflow.ReviewFlow = {{.Step = 1, .Handler = "reviewer", .Description = "不显示"}};
  team.RoutingRules = {{.Keywords = {"登录", "UI"}, .Handler = "frontend"}, {.Keywords = {}, .Handler = "x"}};
  EXPECT_EQ(generateWorkflowInfo(team),
            "## 团队工作流配置\n"
            "### 默认工作流\n"
            "- 步骤1: 架构设计 → @architect\n"
            "- 步骤2: 并行开发 → @frontend + @backend\n"
            "- 步骤3: 测试 → @qa\n"
            "### 简单工作流\n"
            "- 快速实现\n"
            "### 任务路由规则\n"
            "- 关键词[登录, UI] → @frontend\n");
  EXPECT_EQ(generateWorkflowInfo(DevTeam{}), "## 团队工作流配置\n");
}

// Rules are tried in order before the default flow, and a match counts when its handler is a
// member of the team. The second step shows that a handler from Handlers can be chosen when the
// step's own Handler, "nobody", isn't in the team.
TEST(Routing, MatchTaskToWorkflowTriesRulesThenDefaultFlow) {
  DevTeam team = teamWith({"frontend", "backend", "qa"});
  team.RoutingRules = {{.Keywords = {"ghost-kw"}, .Handler = "ghost"}, {.Keywords = {"登录", "API"}, .Handler = "backend"}};
  team.Workflow.DefaultFlow = {{.Handler = "qa", .Description = "测试"},
                               {.Handler = "nobody", .Handlers = {"frontend"}, .Description = "zzz"}};
  team.Workflow.SimpleFlow = {{.Handler = "qa", .Description = "nothing"}};
  struct Case {
    const char* name;
    const char* natures;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"登录页", "", "backend"},
      {"x", "rest api", "backend"},       // keyword case is ignored, natures count
      {"ghost-kw 登录", "", "backend"},  // a rule whose member is missing lets the next one try
      {"单元测试", "", "qa"},
      {"Frontend work", "", "frontend"},  // a step's handler names are patterns too
      {"nothing", "", std::nullopt},      // the simple flow is not consulted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matchTaskToWorkflow(team, c.name, c.natures), c.want);
  }

  // An empty keyword or an empty step description is contained in every text, so such an entry
  // catches whatever reaches it. The rules are cleared between the two checks because the first
  // catch-all would otherwise answer for the flow as well.
  DevTeam catchAll = teamWith({"qa", "architect"});
  catchAll.RoutingRules = {{.Keywords = {""}, .Handler = "qa"}};
  EXPECT_EQ(matchTaskToWorkflow(catchAll, "anything", ""), "qa");
  catchAll.RoutingRules.clear();
  catchAll.Workflow.DefaultFlow = {{.Handler = "architect", .Description = ""}};
  EXPECT_EQ(matchTaskToWorkflow(catchAll, "anything", ""), "architect");
}

// Rows are tried in a fixed order, and a row whose member the team lacks is passed over: "设计测试用例"
// goes to the architect in the full team but to qa where there is no architect. Any nature in the
// list may match, as "测试" does in second place. Without a usable row a member is still picked,
// frontend in the full team; a team with none of the known roles gets "coordinator", even though
// it has no such member.
TEST(Routing, GuessAssigneeKeywordRows) {
  const auto full = teamWith({"architect", "frontend", "backend", "qa", "reviewer"});
  struct Case {
    DevTeam team;
    std::vector<std::string> natures;
    const char* want;
  };
  const Case cases[] = {
      {full, {"设计测试用例"}, "architect"},  // the design row comes first
      {full, {"build"}, "frontend"},          // "build" holds "ui"
      {full, {"API 开发"}, "backend"},
      {full, {"无关", "测试"}, "qa"},
      {full, {"Code Review"}, "reviewer"},
      {full, {""}, "frontend"},
      {teamWith({"frontend", "qa"}), {"设计测试用例"}, "qa"},  // no architect: the next rows try
      {teamWith({"backend"}), {"界面"}, "backend"},
      {teamWith({"architect"}), {}, "architect"},
      {teamWith({"ops"}), {"设计"}, "coordinator"},
      {teamWith({}), {"x"}, "coordinator"},
  };
  for (const auto& c : cases) {
    // One case has no natures, so indexing the first needs the guard.
    SCOPED_TRACE(c.natures.empty() ? "" : c.natures[0]);
    EXPECT_EQ(guessAssignee(c.natures, c.team), c.want);
  }
  // The first task keeps "backend" although its nature would point to qa: the fallback fills in
  // just the tasks that have no assignee.
  const auto filled = assignTasksFallback(
      {{.ID = "task-1", .Natures = {"测试"}, .AssignedTo = "backend"}, {.ID = "task-2", .Natures = {"测试"}}}, full);
  EXPECT_EQ(filled[0].AssignedTo, "backend");
  EXPECT_EQ(filled[1].AssignedTo, "qa");
}

// Pins the whole user prompt against a golden file, so a change of wording, member order or task
// layout needs that file updated too. The team includes a coordinator and a prefixed id,
// "alpha-qa", so the prompt's handling of both is covered.
TEST(Assignment, PromptAndRequestSettings) {
  DevTeam team{.ID = "t",
               .Members = {{.ID = "coordinator", .Name = "协调者"},
                           {.ID = "architect", .Name = "架构师"},
                           {.ID = "frontend", .Name = "前端"},
                           {.ID = "alpha-qa", .Name = "qa2"}}};
  auto provider = std::make_shared<orbilune::testing::ScriptedProvider>(
      std::vector<platform::Result<std::string>>{std::string(R"([{"task_id":"task-1","assignee":"frontend"}])")});
  DevTeamService service(nullptr, provider, nullptr, nullptr, "team-model", std::make_shared<TeamWorkflowManager>(platform::systemClock()),
                         [](std::string_view) {});
  const auto assigned =
      service.assignTasksWithLLM(platform::Context::Background(), team,
                                 {{.ID = "task-1", .Name = "登录页", .Natures = {"前端实现"}, .Status = "pending"},
                                  {.ID = "task-2", .Name = "接口联调", .Natures = {""}, .Status = "pending"}});
  const auto requests = provider->requests();
  // Stops the test here if no request was made, since the next line indexes the first one.
  ASSERT_EQ(requests.size(), 1u);
  const auto& req = requests[0];
  EXPECT_EQ(req.Model, "team-model");
  EXPECT_EQ(req.Temperature, 0.3);
  EXPECT_EQ(req.MaxTokens, 1024);
  ASSERT_EQ(req.Messages.size(), 2u);
  EXPECT_EQ(req.Messages[0], (llm::Message{"system", "你是一个任务分配专家，擅长根据任务性质智能分配任务。"}));
  EXPECT_EQ(req.Messages[1].Role, "user");
  EXPECT_EQ(req.Messages[1].Content, golden("assignment_prompt.txt"));
  EXPECT_EQ(assigned[0].AssignedTo, "frontend");

  // The count below covers both calls, so it stays at 1 when the second one returns early.
  EXPECT_TRUE(service.assignTasksWithLLM(platform::Context::Background(), team, {}).empty());
  EXPECT_EQ(provider->requests().size(), 1u) << "an empty list asks nothing";
}

// Text around a fence is dropped, and bare text is just trimmed. When a fence can't be closed the
// reply comes back as it was, which leaves the JSON parser to reject it. The closing fence is
// searched from the end, so an extra one inside stays in the result.
TEST(Assignment, ReplyFences) {
  struct Case {
    const char* reply;
    const char* want;
  };
  const Case cases[] = {
      {"  [1]  ", "[1]"},
      {"前言\n```json\n[1]\n```\n后记", "[1]"},
      {"```\n[2]\n```", "[2]"},
      {"```json\n[1]", "```json\n[1]"},  // unclosed: nothing taken
      {"```json```", "```json```"},
      {"```json\n[1]\n```\n```", "[1]\n```"},  // up to the last fence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(assignmentReplyJson(c.reply), c.want);
  }
}

// Wraps text as the body of a chat completion. The extra brace level makes "choices" an array
// holding one object, and dump escapes the quotes and line breaks in the content.
std::string chatReply(const std::string& content) {
  return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

// A usable reply overrides earlier routing, loses the leading "@" of its assignees and isn't
// checked against the team: "designer" is accepted though no member has that id. Tasks the reply
// leaves out go to the fallback, so task-3 with its empty nature lands on frontend. After an
// unusable reply task-1 keeps its earlier "backend", while task-2 gets backend from its nature.
TEST(Assignment, ModelRepliesThroughTheVendor) {
  const DevTeam team = teamWith({"architect", "frontend", "backend"});
  // task-1 was routed before: the model's answer replaces it.
  const std::vector<SubTask> subTasks = {
      {.ID = "task-1", .Name = "登录页", .Natures = {"前端实现"}, .AssignedTo = "backend", .Status = "pending"},
      {.ID = "task-2", .Name = "接口", .Natures = {"后端开发"}, .Status = "pending"},
      {.ID = "task-3", .Name = "文档", .Natures = {""}, .Status = "pending"},
  };
  struct Case {
    const char* label;
    int status;
    std::string content;
    std::vector<std::string> want;
    std::string consolePrefix;  // empty: nothing printed
  };
  const Case cases[] = {
      {"json fence", 200,
       "好的：\n```json\n[{\"task_id\": \"task-1\", \"assignee\": \"@designer\"},\n"
       " {\"task_id\": \"task-2\", \"assignee\": \"architect\"}]\n```",
       {"designer", "architect", "frontend"}, ""},
      {"bare array, later entry wins", 200,
       R"([{"task_id":"task-1","assignee":"@qa"},{"task_id":"task-1","assignee":"@reviewer"}])",
       {"reviewer", "backend", "frontend"}, ""},
      {"unclosed fence", 200, "```json\n[{\"task_id\": \"task-1\", \"assignee\": \"@designer\"}]",
       {"backend", "backend", "frontend"}, "解析LLM分配结果失败: invalid character '`' looking for beginning of value，使用默认分配\n"},
      {"not an array", 200, R"({"task_id":"task-1"})", {"backend", "backend", "frontend"}, "解析LLM分配结果失败: "},
      {"vendor error", 500, R"({"error":"down"})", {"backend", "backend", "frontend"}, "LLM任务分配失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new server for each case keeps the request count below at one.
    orbilune::testing::FakeHttpServer vendor;
    // Content is wrapped as a chat completion for status 200; for the failing status it is sent as
    // the raw body.
    vendor.route("POST", "/v1/chat/completions",
                 orbilune::testing::jsonReply(c.status, c.status == 200 ? chatReply(c.content) : c.content));
    std::vector<std::string> console;
    DevTeamService service(nullptr, llm::NewOpenAIProvider(vendor.baseUrl(), "k"), nullptr, nullptr, "vendor-model",
                           std::make_shared<TeamWorkflowManager>(platform::systemClock()),
                           [&](std::string_view line) { console.emplace_back(line); });
    const auto got = service.assignTasksWithLLM(platform::Context::Background(), team, subTasks);
    std::vector<std::string> assignees;
    for (const auto& t : got) assignees.push_back(t.AssignedTo);
    EXPECT_EQ(assignees, c.want);
    // A good reply prints nothing. A failure prints exactly one line, made of the reason and the
    // notice that default assignment is used.
    if (c.consolePrefix.empty()) {
      EXPECT_TRUE(console.empty());
    } else {
      ASSERT_EQ(console.size(), 1u);
      EXPECT_TRUE(console[0].starts_with(c.consolePrefix)) << console[0];
      EXPECT_TRUE(console[0].ends_with("，使用默认分配\n")) << console[0];
    }

    // Holds for the 500 case too: a failed call isn't repeated before the fallback takes over.
    ASSERT_EQ(vendor.requests().size(), 1u);
    const auto body = nlohmann::json::parse(vendor.requests()[0].body);
    EXPECT_EQ(body["model"], "vendor-model");
    EXPECT_EQ(body["temperature"], 0.3);
    EXPECT_EQ(body["max_tokens"], 1024);
  }
}

}  // namespace
}  // namespace orbilune::service::devteam
