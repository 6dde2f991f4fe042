/*
 * Runs the whole team pipeline through DevTeamService with a scripted model and a fixed clock. The
 * provider tells from a prompt's opening which role is asking and passes that role to an answer
 * function, so a test can fail, delay or reword one role and leave the others alone. Tests then
 * look at the response's steps and summary, the requests the provider recorded, and the run left
 * in the workflow table. The last two tests check the failure texts and the QA verdict directly.
 */
#include "internal/service/devteam/dev_team_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/config/dev_team_store.h"
#include "internal/service/devteam/dev_team_service.h"
#include "tests/harness/scripted_provider.h"

namespace orbilune::service::devteam {
namespace {

using config::DevTeam;
using config::DevTeamsConfig;
using config::TeamMember;

// Which role a request speaks for, by the first line of its user prompt.
std::string roleOf(const llm::ChatRequest& req) {
  // The user prompt is the last message; the system message before it holds the persona.
  const std::string& prompt = req.Messages.back().Content;
  const std::pair<const char*, const char*> roles[] = {
      {"你是任务协调者", "coordinator"}, {"你是架构师", "architect"},   {"你是前端工程师", "frontend"},
      {"你是后端工程师", "backend"},     {"你是测试工程师", "qa"},      {"你是代码审查员", "reviewer"},
      {"你是一个任务分配专家", "assign"},
  };
  for (const auto& [line, role] : roles) {
    // The match is on the start of the prompt. A role title further down, for example in a quoted
    // coordinator reply, must not change the result.
    if (prompt.starts_with(line)) return role;
  }
  return "?";
}

using Answer = std::function<platform::Result<std::string>(const std::string& role)>;

// Answers each role with a reply of its own; the provider records every request.
std::shared_ptr<orbilune::testing::ScriptedProvider> roleProvider(Answer answer) {
  // The frontend and backend steps run at the same time, so the answer function may be entered
  // from two threads at once. One that touches shared state needs its own lock.
  return std::make_shared<orbilune::testing::ScriptedProvider>(
      [answer = std::move(answer)](const platform::Context&,
                                   const llm::ChatRequest& req) -> platform::Result<llm::ChatResponse> {
        auto text = answer(roleOf(req));
        // A failed answer becomes a failed model call carrying the same error text, which the
        // tests look for in the step results.
        if (!text) return platform::fail(text.error());
        return llm::ChatResponse{.Content = *text};
      });
}

// Parses into two sub-tasks, task-1 with nature "前端实现" and task-2 with "后端开发". Neither names an
// assignee, so without routing rules the assignment call is made.
constexpr const char* kPlan =
    "【需求分析】\n- 需求理解：登录页\n- 复杂度评估：简单\n\n【任务拆解】\n"
    "1. 登录页面 - 任务性质：前端实现\n2. 登录接口 - 任务性质：后端开发\n";

// Name and persona are derived from the id, so a test can tell from a step's name or a system
// message which member was used.
TeamMember member(const std::string& id, const std::string& role = "") {
  return {.ID = id, .Name = id + "-name", .Role = role, .Persona = "persona of " + id, .MaxLoad = 1};
}

// The coordinator must stay first: a later test removes it by erasing the first member.
DevTeam fullTeam(const std::string& id = "devteam") {
  return {.ID = id,
          .Name = "研发团队",
          .Members = {member("coordinator", "coordinator"), member("architect", "architect"),
                      member("frontend", "frontend"), member("backend", "backend"), member("qa", "qa"),
                      member("reviewer", "reviewer")}};
}

// The replies of a run where every call succeeds.
platform::Result<std::string> happy(const std::string& role) {
  if (role == "coordinator") return std::string(kPlan);
  // The assignees carry an "@" here, and the stored run is expected to hold them without it.
  if (role == "assign") return std::string(R"([{"task_id":"task-1","assignee":"@frontend"},{"task_id":"task-2","assignee":"@backend"}])");
  // Repeats the choice "通过/不通过" before the verdict, as a model echoing its instructions would. The
  // happy path therefore also relies on that echo not being read as a failure.
  if (role == "qa") return std::string("结论（通过/不通过）：通过");
  return role + " reply";
}

// Builds the service with a team store, the scripted provider and a workflow table that the test
// can still reach afterwards. The clock stands at 9 seconds, which makes the id of a stored run
// predictable.
struct Pipeline {
  explicit Pipeline(DevTeamsConfig teams, Answer answer = happy)
      : provider(roleProvider(std::move(answer))),
        clock(std::make_shared<platform::FakeClock>(std::chrono::system_clock::time_point(std::chrono::seconds(9)))),
        runs(std::make_shared<TeamWorkflowManager>(clock)),
        service(std::make_shared<config::DevTeamStore>(std::move(teams)), provider, nullptr, nullptr, "the-model",
                runs, [](std::string_view) {}, "https://vendor.example:8443/anthropic") {}

  platform::Result<TeamResponse> run(const std::string& teamID, const std::string& task = "做一个登录页") {
    return service.CoordinateTask(platform::Context::Background(), {.TeamID = teamID, .Task = task});
  }
  // The one run the clock lets the table make.
  std::optional<TeamWorkflow> storedRun(const std::string& teamID) const {
    // 9 seconds are 9000000000 nanoseconds, the last part of the id the table builds. A run that
    // wasn't recorded gives an empty optional.
    return runs->GetWorkflow("wf-" + teamID + "-9000000000");
  }

  // Members are initialised in this order, and the constructor depends on it: runs takes clock,
  // and service takes provider and runs. Moving service up would hand it pointers that aren't set
  // yet.
  std::shared_ptr<orbilune::testing::ScriptedProvider> provider;
  std::shared_ptr<platform::FakeClock> clock;
  std::shared_ptr<TeamWorkflowManager> runs;
  DevTeamService service;
};

std::vector<std::string> memberIDs(const TeamResponse& r) {
  std::vector<std::string> out;
  for (const auto& s : r.Steps) out.push_back(s.MemberID);
  return out;
}

// Follows one successful run from response to requests to stored record. Order is checked strictly
// except for frontend and backend, whose steps are appended as they finish.
TEST(DevTeamPipeline, AFullTeamRunsEveryRoleOnce) {
  Pipeline p(DevTeamsConfig{{fullTeam()}});
  auto resp = p.run("devteam");
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->TeamID, "devteam");
  EXPECT_EQ(resp->TeamName, "研发团队");
  EXPECT_EQ(resp->Task, "做一个登录页");
  EXPECT_EQ(resp->Status, "completed");

  const auto ids = memberIDs(*resp);
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids[0], "coordinator");
  EXPECT_EQ(ids[1], "architect");
  // Compared as a set, because either of the two may finish first.
  EXPECT_EQ((std::set<std::string>{ids[2], ids[3]}), (std::set<std::string>{"frontend", "backend"}))
      << "the two implementation steps, in whichever order they finished";
  EXPECT_EQ(ids[4], "qa");
  EXPECT_EQ(ids[5], "reviewer");
  const std::map<std::string, std::string> actions = {
      {"coordinator", "understand_and_decompose"}, {"architect", "architect_design"}, {"frontend", "frontend_develop"},
      {"backend", "backend_develop"},              {"qa", "qa_test"},                 {"reviewer", "code_review"}};
  for (const auto& s : resp->Steps) {
    SCOPED_TRACE(s.MemberID);
    EXPECT_EQ(s.Status, "success");
    EXPECT_EQ(s.Action, actions.at(s.MemberID));
    EXPECT_EQ(s.MemberName, s.MemberID + "-name");
  }
  // The coordinator's step holds its full reply, not the parsed sub-tasks.
  EXPECT_EQ(resp->Steps[0].Result, kPlan);
  EXPECT_EQ(resp->Steps[1].Result, "architect reply");

  // Rebuilt from the durations in the response, since measured times differ from run to run.
  // Names, actions, order and layout are still compared exactly.
  std::string report = "## 团队协作完成报告\n\n";
  for (const auto& s : resp->Steps) {
    report += "✅ **" + s.MemberName + "** (" + s.Action + "): " + std::to_string(s.DurationMs) + "ms\n";
  }
  EXPECT_EQ(resp->Summary, report);

  // Every role speaks as its member's persona; the assignment has settings of its own.
  const auto requests = p.provider->requests();
  // Six members are asked once each, and the assignment call makes the seventh.
  ASSERT_EQ(requests.size(), 7u);
  for (const auto& req : requests) {
    const std::string role = roleOf(req);
    SCOPED_TRACE(role);
    EXPECT_EQ(req.Model, "the-model");
    ASSERT_EQ(req.Messages.size(), 2u);
    EXPECT_EQ(req.Messages[0].Role, "system");
    EXPECT_EQ(req.Messages[1].Role, "user");
    if (role == "assign") {
      EXPECT_EQ(req.Temperature, 0.3);
      EXPECT_EQ(req.MaxTokens, 1024);
    } else {
      EXPECT_EQ(req.Messages[0].Content, "persona of " + role);
      EXPECT_EQ(req.Temperature, 0.7);
      EXPECT_EQ(req.MaxTokens, 4096);
    }
  }
  // These two positions are fixed: the plan must exist before its sub-tasks can be assigned.
  EXPECT_EQ(roleOf(requests[0]), "coordinator");
  EXPECT_EQ(roleOf(requests[1]), "assign");

  // The run is reported, with the design sub-task in front and the
  // implementation waiting for it.
  const auto stored = p.storedRun("devteam");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->State, WorkflowState::Reported);
  // The lookup by team passes over reported runs, so a finished run is found by its id alone.
  EXPECT_FALSE(p.runs->GetWorkflowByTeam("devteam"));
  // The design sub-task is put in front of the parsed ones and has no nature and no dependency. It
  // is the one that ends as "completed" with a result; the parsed sub-tasks are stored as
  // "pending" and depend on it.
  const std::vector<SubTask> want{
      {.ID = "task-architect", .Name = "技术架构设计", .AssignedTo = "architect", .Status = "completed", .Result = "architect reply"},
      {.ID = "task-1", .Name = "登录页面", .Natures = {"前端实现"}, .AssignedTo = "frontend", .Status = "pending",
       .DependsOn = {"task-architect"}},
      {.ID = "task-2", .Name = "登录接口", .Natures = {"后端开发"}, .AssignedTo = "backend", .Status = "pending",
       .DependsOn = {"task-architect"}},
  };
  EXPECT_EQ(stored->SubTasks, want);
}

TEST(DevTeamPipeline, FrontendAndBackendRunAtTheSameTime) {
  // Each of the two waits for the other to have started: one after the
  // other, the first would give up.
  std::mutex mu;
  // The lock, the condition and the set are declared before the pipeline because its answer
  // function refers to them.
  std::condition_variable cv;
  std::set<std::string> started;
  Pipeline p(DevTeamsConfig{{fullTeam()}}, [&](const std::string& role) -> platform::Result<std::string> {
    if (role != "frontend" && role != "backend") return happy(role);
    std::unique_lock lock(mu);
    started.insert(role);
    cv.notify_all();
    // The second role to arrive finds two entries and passes without waiting, and its notification
    // releases the first. The 20 second limit turns a pipeline that runs them in sequence into a
    // failed step instead of a hang.
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return started.size() == 2; })) {
      return platform::fail(role + " ran alone");
    }
    return role + " reply";
  });
  auto resp = p.run("devteam");
  ASSERT_TRUE(resp);
  ASSERT_EQ(resp->Steps.size(), 6u);
  // Positions 2 and 3 belong to the two implementation steps. Each result is compared with its own
  // member id, so their order doesn't matter.
  for (const std::size_t i : {2u, 3u}) {
    EXPECT_EQ(resp->Steps[i].Status, "success") << resp->Steps[i].Result;
    EXPECT_EQ(resp->Steps[i].Result, resp->Steps[i].MemberID + " reply");
  }
}

// Checks which pieces of context reach which role. The absent pieces matter as much as the present
// ones: the design isn't passed on to the later roles, and QA and review get the task without the
// plan.
TEST(DevTeamPipeline, PromptsCarryWhatEachRoleIsGiven) {
  Pipeline p(DevTeamsConfig{{fullTeam()}});
  ASSERT_TRUE(p.run("devteam", "TASK-TEXT"));
  std::map<std::string, std::string> prompts;
  // One entry per role is enough, since a full run asks each role once. A role that wasn't asked
  // would read as an empty prompt and fail the checks that look for text.
  for (const auto& req : p.provider->requests()) prompts[roleOf(req)] = req.Messages[1].Content;

  const std::string& coordinator = prompts["coordinator"];
  EXPECT_NE(coordinator.find("## 用户需求\nTASK-TEXT"), std::string::npos);
  EXPECT_NE(coordinator.find("团队名称：研发团队"), std::string::npos);
  EXPECT_NE(coordinator.find("(@architect)"), std::string::npos) << "the member list";
  EXPECT_NE(coordinator.find("## 团队工作流配置"), std::string::npos);
  // The coordinator isn't listed among the roles it may hand work to.
  EXPECT_NE(coordinator.find("根据可用角色（@architect、@frontend、@backend、@qa、@reviewer），"), std::string::npos);
  EXPECT_TRUE(coordinator.ends_with("\n\n直接开始分析，不要添加其他内容。"));

  for (const char* role : {"architect", "frontend", "backend"}) {
    SCOPED_TRACE(role);
    EXPECT_NE(prompts[role].find("TASK-TEXT"), std::string::npos);
    // The plan is searched for as a whole, so shortening or reformatting the reply on its way to
    // these roles fails the test.
    EXPECT_NE(prompts[role].find(kPlan), std::string::npos) << "the coordinator's reply";
  }
  for (const char* role : {"frontend", "backend", "qa", "reviewer"}) {
    SCOPED_TRACE(role);
    EXPECT_EQ(prompts[role].find("architect reply"), std::string::npos) << "the design is not passed on";
  }
  for (const char* role : {"qa", "reviewer"}) {
    SCOPED_TRACE(role);
    EXPECT_NE(prompts[role].find("## 用户需求\nTASK-TEXT"), std::string::npos);
    EXPECT_EQ(prompts[role].find("协调者"), std::string::npos) << "QA and review see the task alone";
  }
  EXPECT_NE(prompts["frontend"].find("【禁止自行设计，必须遵循架构师的设计方案！】"), std::string::npos);
  EXPECT_TRUE(prompts["qa"].ends_with("直接执行测试，给出明确的通过或失败结论。不要询问确认。"));
}

// The keywords "前端" and "后端" occur in the natures of the two planned tasks, not in their names, so
// this also shows that routing reads the natures. With both tasks assigned there is nothing left
// to ask the model.
TEST(DevTeamPipeline, RoutingThatAssignsEverySubTaskMakesNoAssignmentCall) {
  DevTeam team = fullTeam();
  team.RoutingRules = {{.Keywords = {"前端"}, .Handler = "frontend"}, {.Keywords = {"后端"}, .Handler = "backend"}};
  Pipeline p(DevTeamsConfig{{team}});
  ASSERT_TRUE(p.run("devteam"));
  for (const auto& req : p.provider->requests()) EXPECT_NE(roleOf(req), "assign");
  const auto stored = p.storedRun("devteam");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->SubTasks.size(), 3u);
  // Index 0 is the design sub-task, so the two parsed ones sit at 1 and 2.
  EXPECT_EQ(stored->SubTasks[1].AssignedTo, "frontend");
  EXPECT_EQ(stored->SubTasks[2].AssignedTo, "backend");
}

// An unknown id falls back to the team with the id "devteam", and the response then names that
// team rather than the requested one. Without such a team the call fails with the requested id in
// its message, before the model is asked.
TEST(DevTeamPipeline, TheTeamFallsBackToDevteam) {
  Pipeline p(DevTeamsConfig{{fullTeam()}});
  auto resp = p.run("nope");
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->TeamID, "devteam");

  Pipeline none(DevTeamsConfig{{fullTeam("alpha")}});
  auto missing = none.run("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "team not found: nope");
  EXPECT_TRUE(none.provider->requests().empty());
}

// The call still returns a response here: the failure is told by its status and its single step,
// not by an error. The run is entered in the table after the coordinator has succeeded, so neither
// case leaves a record.
TEST(DevTeamPipeline, AFailedCoordinatorEndsTheRunBeforeAnyRecord) {
  struct Case {
    const char* name;
    DevTeam team;
    std::string memberName;
    std::string resultPrefix;
  };
  DevTeam noCoordinator = fullTeam();
  // Takes out the coordinator, which fullTeam puts first. The step then has no member to take a
  // name from and shows "协调者".
  noCoordinator.Members.erase(noCoordinator.Members.begin());
  const Case cases[] = {
      {"model call fails", fullTeam(), "coordinator-name", "LLM API 认证失败 (401 Unauthorized)\n错误详情: unexpected status 401: no"},
      {"no coordinator", noCoordinator, "协调者", "Coordinator not found in team"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline p(DevTeamsConfig{{c.team}}, [](const std::string& role) -> platform::Result<std::string> {
      if (role == "coordinator") return platform::fail("unexpected status 401: no");
      return happy(role);
    });
    auto resp = p.run("devteam");
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->Status, "failed");
    ASSERT_EQ(resp->Steps.size(), 1u);
    EXPECT_EQ(resp->Steps[0].MemberID, "coordinator");
    EXPECT_EQ(resp->Steps[0].MemberName, c.memberName);
    EXPECT_EQ(resp->Steps[0].Status, "failed");
    // Just the beginning is compared, because the text for a failed call goes on with diagnosis
    // steps that another test checks in full.
    EXPECT_TRUE(resp->Steps[0].Result.starts_with(c.resultPrefix)) << resp->Steps[0].Result;
    EXPECT_EQ(resp->Summary, "");
    EXPECT_FALSE(p.storedRun("devteam")) << "no run is recorded";
  }
}

TEST(DevTeamPipeline, ACoordinatorOnlyTeamSkipsTheRolesItLacks) {
  // The role is "lead", so the member can be recognised as coordinator by its id suffix alone. The
  // step reports the id "coordinator" but keeps the member's own name.
  DevTeam alone{.ID = "solo", .Name = "Solo", .Members = {member("solo-coordinator", "lead")}};
  Pipeline p(DevTeamsConfig{{alone}}, [](const std::string& role) -> platform::Result<std::string> {
    if (role == "coordinator") return std::string("无法拆解");
    return platform::fail("only the coordinator may be asked, not " + role);
  });
  auto resp = p.run("solo");
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->Status, "completed");
  // A missing architect leaves no step at all, while each of the four other missing roles leaves a
  // skipped one. That makes five with the coordinator.
  ASSERT_EQ(resp->Steps.size(), 5u);
  EXPECT_EQ(resp->Steps[0].MemberID, "coordinator") << "found by its -coordinator id";
  EXPECT_EQ(resp->Steps[0].MemberName, "solo-coordinator-name");
  std::map<std::string, std::string> skipped;
  // Collected by id, so the check doesn't depend on the order of the skipped steps.
  for (std::size_t i = 1; i < resp->Steps.size(); ++i) {
    const auto& s = resp->Steps[i];
    EXPECT_EQ(s.Status, "skipped");
    EXPECT_EQ(s.MemberName, "");
    EXPECT_EQ(s.Action, "");
    EXPECT_EQ(s.DurationMs, 0);
    skipped[s.MemberID] = s.Result;
  }
  EXPECT_EQ(skipped, (std::map<std::string, std::string>{{"frontend", "Frontend member not found"},
                                                         {"backend", "Backend member not found"},
                                                         {"qa", "QA member not found"},
                                                         {"reviewer", "Reviewer not found"}}));
  // A skipped QA step isn't a pass, so the warning takes the place of the report although the
  // response is "completed".
  EXPECT_EQ(resp->Summary, kQAWarning);
  EXPECT_EQ(p.provider->requests().size(), 1u) << "no sub-tasks, so no assignment call";
  const auto stored = p.storedRun("solo");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->State, WorkflowState::Reported);
  // The reply holds no numbered items, and without an architect no design sub-task is added
  // either.
  EXPECT_TRUE(stored->SubTasks.empty());
}

// Separates two things: the step's status tells whether the call worked, the summary whether QA
// passed. With a failing verdict the step is "success" and the summary is the warning.
TEST(DevTeamPipeline, QAPassesOnlyWhenItsCallSucceedsAndItsVerdictIsNoFail) {
  struct Case {
    const char* name;
    platform::Result<std::string> qaReply;
    bool passes;
    std::string qaStatus;
  };
  const Case cases[] = {
      {"passing verdict", std::string("结论：通过"), true, "success"},
      {"echoed template", std::string("5. 结论（通过/不通过）：通过"), true, "success"},
      {"failing verdict", std::string("登录校验缺失。\n结论：不通过"), false, "success"},
      {"failed call", platform::fail("connection refused"), false, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipeline p(DevTeamsConfig{{fullTeam()}}, [&](const std::string& role) -> platform::Result<std::string> {
      if (role == "qa") return c.qaReply;
      return happy(role);
    });
    auto resp = p.run("devteam");
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->Status, "completed");
    ASSERT_EQ(resp->Steps.size(), 6u);
    EXPECT_EQ(resp->Steps[4].Status, c.qaStatus);
    // A failed verdict doesn't end the run early; it changes the summary, not the steps that
    // follow.
    EXPECT_EQ(resp->Steps[5].Status, "success") << "the reviewer runs all the same";
    if (c.passes) {
      EXPECT_TRUE(resp->Summary.starts_with("## 团队协作完成报告\n\n")) << resp->Summary;
    } else {
      EXPECT_EQ(resp->Summary, kQAWarning);
    }
  }
}

// Fails one role at a time and expects all six steps each time. The result is the role's prefix
// followed directly by the shared text, so the architect's begins "架构设计LLM调用失败: boom".
TEST(DevTeamPipeline, AFailedRoleStepCarriesItsTextAndThePipelineGoesOn) {
  const std::string check =
      "LLM调用失败: boom\n\n请检查：\n1. config.yaml 中的 llm.api_key 是否正确配置\n2. API Key 是否有效（不是占位符）";
  const std::pair<const char*, const char*> cases[] = {{"architect", "架构设计"},
                                                       {"frontend", "前端开发"},
                                                       {"backend", "后端开发"},
                                                       {"qa", "QA测试"},
                                                       {"reviewer", "代码审查"}};
  for (const auto& [role, prefix] : cases) {
    SCOPED_TRACE(role);
    Pipeline p(DevTeamsConfig{{fullTeam()}}, [r = std::string(role)](const std::string& asked) -> platform::Result<std::string> {
      if (asked == r) return platform::fail("boom");
      return happy(asked);
    });
    auto resp = p.run("devteam");
    ASSERT_TRUE(resp);
    EXPECT_EQ(resp->Status, "completed");
    ASSERT_EQ(resp->Steps.size(), 6u) << "every step still runs";
    for (const auto& s : resp->Steps) {
      // Steps are found by id, since frontend and backend have no fixed position.
      if (s.MemberID != role) continue;
      EXPECT_EQ(s.Status, "failed");
      EXPECT_EQ(s.Result, prefix + check);
      EXPECT_EQ(s.MemberName, std::string(role) + "-name");
      // For QA the warning replaces the whole report, so there is no failure line to look for. For
      // the other roles the report stays and marks the step with a cross.
      if (std::string(role) == "qa") {
        EXPECT_EQ(resp->Summary, kQAWarning) << "a failed QA call is no pass";
      } else {
        EXPECT_NE(resp->Summary.find("❌ **" + s.MemberName + "** (" + s.Action + "): "), std::string::npos)
            << resp->Summary;
      }
    }
    // The design sub-task takes the step's text as its result, which here is the failure message.
    if (std::string(role) == "architect") {
      const auto stored = p.storedRun("devteam");
      ASSERT_TRUE(stored);
      ASSERT_FALSE(stored->SubTasks.empty());
      EXPECT_EQ(stored->SubTasks[0].ID, "task-architect");
      EXPECT_EQ(stored->SubTasks[0].Status, "completed") << "a failed design still completes its sub-task";
      EXPECT_EQ(stored->SubTasks[0].Result, prefix + check);
    }
  }
}

// The full texts are compared to the last character, so rewording a diagnosis means changing it
// here too. The time-out text shows the address without its path, ending at port 8443, while the
// credentials and connection texts show it with "/anthropic". "Unauthorized" with a capital
// matches none of the words and gets the general text, which holds no address.
TEST(DevTeamPipeline, CoordinatorDiagnosisByTheErrorText) {
  const std::string address = "https://vendor.example:8443/anthropic";
  const std::pair<const char*, std::string> texts[] = {
      {"unexpected status 401: denied",
       "LLM API 认证失败 (401 Unauthorized)\n错误详情: unexpected status 401: denied\n\n诊断步骤:\n1. 确认 config.yaml 中 "
       "llm.provider 设置为 'minimax'\n2. 确认 llm.api_key 填写了有效的 MiniMax API Key（非占位符，无 XXX）\n3. 确认 API "
       "Key 未过期且有可用配额\n4. 确认 base_url 为 https://vendor.example:8443/anthropic"},
      {"Post \"x\": timeout: 5s",
       "LLM API 请求超时\n错误详情: Post \"x\": timeout: 5s\n\n诊断步骤:\n1. 检查网络连接是否正常\n2. API 服务是否可达 "
       "(https://vendor.example:8443)\n3. 请求内容是否过大，可尝试减少 max_tokens"},
      {"dial tcp: connection refused",
       "LLM API 连接失败\n错误详情: dial tcp: connection refused\n\n诊断步骤:\n1. 确认 base_url 配置正确: "
       "https://vendor.example:8443/anthropic\n2. 检查防火墙/代理设置\n3. 确认网络可以访问 MiniMax API"},
      {"Unauthorized",
       "LLM调用失败: Unauthorized\n\n诊断步骤:\n1. 检查 config.yaml 中 llm.api_key 配置\n2. 检查 llm.provider "
       "是否正确 (minimax/claude/openai)\n3. 检查 llm.base_url 配置\n4. 检查 llm.default_model 是否为支持的模型"},
  };
  for (const auto& [error, want] : texts) EXPECT_EQ(coordinatorFailureText(error, address), want) << error;

  // Which text an error gets: the words are looked for case-sensitively,
  // credentials before time-outs before connections.
  const std::pair<const char*, const char*> kinds[] = {
      {"invalid key", "LLM API 认证失败"},       {"authentication failed", "LLM API 认证失败"},
      {"unauthorized", "LLM API 认证失败"},      {"invalid timeout", "LLM API 认证失败"},
      {"timeout: connection refused", "LLM API 请求超时"},
      {"read: connection reset by peer", "LLM API 连接失败"},
      {"Timeout", "LLM调用失败"},
  };
  // "invalid timeout" fits two groups and must get the credentials text; "timeout: connection
  // refused" also fits two and must get the time-out text. Reordering the checks would break these
  // two rows.
  for (const auto& [error, firstLine] : kinds) {
    EXPECT_TRUE(coordinatorFailureText(error, address).starts_with(firstLine)) << error;
  }
}

// The echoed choice "通过/不通过" is disregarded wherever it occurs, even twice in a row, because it
// contains the failing word "不通过". Outside that echo "不通过" fails the reply without needing a
// conclusion line. "失败" fails it as a conclusion but not in ordinary prose such as a remark on
// failed logins. An empty reply holds no failing verdict and so doesn't count as one.
TEST(DevTeamPipeline, QAVerdictWords) {
  const std::pair<const char*, bool> cases[] = {
      {"结论：通过", false},
      {"5. 结论（通过/不通过）：通过", false},
      {"通过/不通过通过/不通过", false},
      {"结论：不通过", true},
      {"部分用例不通过", true},
      {"测试结论：失败", true},
      {"登录失败时提示错误\n结论：通过", false},
      {"", false},
  };
  for (const auto& [reply, fails] : cases) EXPECT_EQ(qaVerdictFails(reply), fails) << reply;
}

}  // namespace
}  // namespace orbilune::service::devteam
