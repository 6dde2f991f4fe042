/*
 * Checks the team configuration from file to use: loading YAML into DevTeamsConfig, finding,
 * changing and deleting teams in it, and then the choices a single DevTeam makes for a task. The
 * loading tests write real files through the temporary directory fixture, while the others build
 * their teams in memory. Table-driven suites pair each input with the whole expected result, so an
 * unwanted side change fails as well as a missing one.
 */
#include "internal/config/dev_teams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "internal/config/tests/temp_dir.h"

namespace orbilune::config {
namespace {

using Strings = std::vector<std::string>;

class DevTeamsFile : public testing::TempDirTest {};

TEST_F(DevTeamsFile, MissingFile_GivesNoTeams) {
  // Nothing was written to the fresh directory, so the path does not exist. That counts as success
  // with an empty list, unlike a path that exists but cannot be read.
  auto teams = LoadDevTeams(dir_ / "devteam.yaml");
  ASSERT_TRUE(teams) << teams.error().message();
  EXPECT_TRUE(teams->Teams.empty());
}

TEST_F(DevTeamsFile, UnreadableFile_IsAnError) {
  auto teams = LoadDevTeams(dir_);  // a directory
  ASSERT_FALSE(teams);
  EXPECT_EQ(teams.error().message(), "read " + dir_.string() + ": is a directory");
}

TEST_F(DevTeamsFile, DecodesEveryFieldInFileOrder) {
  // The text mixes full and sparse entries: the second member and the simple_flow step leave keys
  // out, unknown_key has no field to go to, and "parallel: yes" has to come out as true.
  const auto path = write("devteam.yaml", R"(teams:
  - id: devteam
    name: 开发团队
    description: full stack
    unknown_key: ignored
    members:
      - id: coordinator
        name: 协调者
        role: coordinator
        duty: 拆解任务
        persona: You coordinate.
        skills: [file_reader, web_search]
        max_load: 3
        priority: 1
      - id: frontend
        name: 前端
        role: frontend
    skill_pool: [code_executor]
    workflow:
      default_flow:
        - step: 1
          handler: coordinator
          action: analyze
          description: 分析需求
        - step: 2
          handlers: [frontend, backend]
          action: build
          description: 并行开发
          parallel: yes
      simple_flow:
        - step: 1
          handler: frontend
      review_flow: []
    routing_rules:
      - keywords: [前端, UI]
        handler: frontend
        priority: 2
        description: 界面
    sandbox_dir: /tmp/devteam
  - id: second
)");
  auto got = LoadDevTeams(path);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->Teams.size(), 2u);
  // Equality covers the whole struct, so a team with only an id must leave every other compared
  // field at its default and inherit nothing from the team before it.
  EXPECT_EQ(got->Teams[1], DevTeam{.ID = "second"});

  // Members and steps are initialised by position, so reordering the fields of those structs
  // changes what this expects. The numbers closing a member are max_load and priority, 3 and 1 for
  // the coordinator; the second member lists neither key and gets 0 and 0.
  const DevTeam want{
      .ID = "devteam",
      .Name = "开发团队",
      .Description = "full stack",
      .Members = {{"coordinator", "协调者", "coordinator", "拆解任务", "You coordinate.",
                   Strings{"file_reader", "web_search"}, 3, 1},
                  {"frontend", "前端", "frontend", "", "", {}, 0, 0}},
      .SkillPool = {"code_executor"},
      .Workflow = {.DefaultFlow = {{1, "coordinator", {}, "analyze", "分析需求", false},
                                   {2, "", Strings{"frontend", "backend"}, "build", "并行开发", true}},
                   .SimpleFlow = {{1, "frontend", {}, "", "", false}},
                   .ReviewFlow = {}},
      .RoutingRules = {{Strings{"前端", "UI"}, "frontend", 2, "界面"}},
      .SandboxDir = "/tmp/devteam",
  };
  EXPECT_EQ(got->Teams[0], want);
}

struct BadFile {
  const char* name;
  std::string yaml;
  std::string error;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case is printed as raw bytes instead of its name.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// DevTeamsFile already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class DevTeamsFileErrors : public DevTeamsFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DevTeamsFileErrors, ReturnTheDecoderText) {
  auto got = LoadDevTeams(write("devteam.yaml", GetParam().yaml));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevTeamsFileErrors,
    ::testing::Values(
        BadFile{"LoadNotANumber", "teams:\n  - id: t\n    members:\n      - max_load: lots\n",
                "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!str `lots` into int"},
        BadFile{"MembersNotAList", "teams:\n  - members: {id: a}\n",
                "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!map into []config.TeamMember"},
        BadFile{"TeamsNotAList", "teams: everyone\n",
                "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `everyone` into []config.DevTeam"},
        BadFile{"StepNotAMapping", "teams:\n  - workflow:\n      default_flow: [first]\n",
                "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!str `first` into config.WorkflowStep"},
        BadFile{"DocumentNotAMapping", "- id: t\n",
                "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into config.DevTeamsConfig"},
        BadFile{"RepeatedKey", "teams:\n  - id: a\n    id: b\n",
                "yaml: unmarshal errors:\n  line 3: mapping key \"id\" already defined at line 2"},
        BadFile{"MalformedYaml", "teams: [\n", "yaml: line 2: end of sequence flow not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// Returns a new config on every call, so a test can change one and hold it against another. Names
// and descriptions differ by id, and beta sits at index 1, which the update tests rely on.
DevTeamsConfig threeTeams() {
  DevTeamsConfig c;
  for (const char* id : {"alpha", "beta", "gamma"}) {
    c.Teams.push_back(DevTeam{.ID = id,
                              .Name = std::string(id) + " team",
                              .Description = "about " + std::string(id),
                              .Members = {{.ID = "lead", .Name = "Lead", .Role = "coordinator", .MaxLoad = 3}},
                              .SkillPool = {"file_reader"}});
  }
  return c;
}

TEST(DevTeamsConfigLookup, GetTeamMatchesTheIdExactlyAndPointsIntoTheList) {
  DevTeamsConfig c = threeTeams();
  // A different capital and a mere prefix both miss: ids are compared whole and by case, unlike
  // routing keywords.
  EXPECT_EQ(c.GetTeam("Beta"), nullptr);
  EXPECT_EQ(c.GetTeam("bet"), nullptr);
  DevTeam* beta = c.GetTeam("beta");
  ASSERT_NE(beta, nullptr);
  // Writing through the pointer and reading back through Teams shows that GetTeam hands out the
  // stored element, not a copy.
  beta->SandboxDir = "/work/beta";
  EXPECT_EQ(c.Teams[1].SandboxDir, "/work/beta");
}

// Arguments of one UpdateTeam call and its expected effect. An empty name or description means
// keep the old one, but for the two lists only nullopt means that: an empty list is a real value
// and clears the field.
struct UpdateCase {
  const char* name;
  std::string teamID;
  std::string newName;
  std::string newDescription;
  std::optional<Strings> memberIDs;
  std::optional<Strings> skillPool;
  bool found;
  std::function<void(DevTeam&)> expect;  // applied to beta as it was
};
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class UpdateTeam : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateTeam, ChangesOnlyWhatIsGiven) {
  const UpdateCase& tc = GetParam();
  DevTeamsConfig c = threeTeams();
  DevTeamsConfig want = threeTeams();
  // The edit is applied to beta alone, so comparing the whole configs below also proves that alpha
  // and gamma stay as they were.
  tc.expect(want.Teams[1]);
  EXPECT_EQ(c.UpdateTeam(tc.teamID, tc.newName, tc.newDescription, tc.memberIDs, tc.skillPool), tc.found);
  EXPECT_EQ(c, want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateTeam,
    ::testing::Values(
        UpdateCase{"IdsBecomePlainMembersInOrder", "beta", "", "", Strings{"a", "b"}, std::nullopt, true,
                   [](DevTeam& t) {
                     // Ids given to UpdateTeam replace the old "lead" member outright. Each new
                     // member uses its id as its name, has load 1 and takes its place in the list,
                     // counted from 1, as its priority: "a" gets 1 and "b" gets 2.
                     t.Members = {{"a", "a", "成员", "", "", {}, 1, 1}, {"b", "b", "成员", "", "", {}, 1, 2}};
                   }},
        UpdateCase{"AbsentMembersStay", "beta", "Renamed", "New text", std::nullopt, std::nullopt, true,
                   [](DevTeam& t) {
                     t.Name = "Renamed";
                     t.Description = "New text";
                   }},
        UpdateCase{"EmptyMemberListEmptiesTheTeam", "beta", "", "", Strings{}, std::nullopt, true,
                   [](DevTeam& t) { t.Members.clear(); }},
        UpdateCase{"GivenPoolReplaces", "beta", "", "", std::nullopt, Strings{"web_search", "shell_command"}, true,
                   [](DevTeam& t) { t.SkillPool = {"web_search", "shell_command"}; }},
        UpdateCase{"EmptyPoolEmpties", "beta", "", "", std::nullopt, Strings{}, true,
                   [](DevTeam& t) { t.SkillPool.clear(); }},
        UpdateCase{"UnknownTeamChangesNothing", "Beta", "Renamed", "x", Strings{"a"}, Strings{"b"}, false,
                   [](DevTeam&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DevTeamsConfigChanges, SandboxDirOfTheMatchingTeamOnly) {
  DevTeamsConfig c = threeTeams();
  EXPECT_TRUE(c.UpdateTeamSandboxDir("gamma", "/srv/gamma"));
  // An unknown id returns false and adds no team.
  EXPECT_FALSE(c.UpdateTeamSandboxDir("delta", "/srv/delta"));
  EXPECT_EQ(c.Teams[2].SandboxDir, "/srv/gamma");
  EXPECT_EQ(c.Teams[0].SandboxDir, "");
  EXPECT_EQ(c.Teams[1].SandboxDir, "");
}

TEST(DevTeamsConfigChanges, DeleteKeepsTheOthersInOrder) {
  DevTeamsConfig c = threeTeams();
  // A near miss must neither delete nor report success. After the real delete gamma moves from
  // index 2 to index 1.
  EXPECT_FALSE(c.DeleteTeam("Beta"));
  EXPECT_EQ(c.Teams.size(), 3u);
  EXPECT_TRUE(c.DeleteTeam("beta"));
  ASSERT_EQ(c.Teams.size(), 2u);
  EXPECT_EQ(c.Teams[0].ID, "alpha");
  EXPECT_EQ(c.Teams[1].ID, "gamma");
}

// The rules overlap on purpose: "ui" stands in the first and the last, "api" in the last two in
// different case, and "ghost" is not a member. Changing their order changes the expected routes.
DevTeam routedTeam(bool withCoordinator) {
  DevTeam t{.ID = "devteam",
            .Members = {{.ID = "frontend", .Name = "前端"}, {.ID = "backend", .Name = "后端"}},
            .RoutingRules = {{.Keywords = {"前端", "ui"}, .Handler = "frontend"},
                             {.Keywords = {"api"}, .Handler = "ghost"},
                             {.Keywords = {"backend", "API", "ui"}, .Handler = "backend"}}};
  if (withCoordinator) t.Members.push_back({.ID = "coordinator", .Name = "协调者"});
  return t;
}

struct RouteCase {
  const char* name;
  bool withCoordinator;
  std::string task;
  std::optional<std::string> want;  // the member's id
};
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class RouteTask : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTask, FirstMatchingKeywordDecides) {
  // The team is a temporary that ends with this statement, so the result must hold its own member
  // for the next line to read it.
  const auto member = routedTeam(GetParam().withCoordinator).RouteTask(GetParam().task);
  EXPECT_EQ(member ? std::optional(member->ID) : std::nullopt, GetParam().want);
}

// A match is final even when it leads nowhere. "write the API for backend" hits "api" in the
// second rule, whose handler "ghost" is no member, so the result is empty: the third rule would
// also match but is not tried, and the coordinator is not used as a fallback. The coordinator gets
// a task only if no keyword matches, and without one the answer is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteTask,
    ::testing::Values(RouteCase{"KeywordInCapitals", true, "Polish the UI colours", "frontend"},
                      RouteCase{"ChineseKeyword", true, "改一下前端页面", "frontend"},
                      RouteCase{"FirstMatchNamesAMissingMember", true, "write the API for backend", std::nullopt},
                      RouteCase{"NoMatchGoesToTheCoordinator", true, "随便聊聊", "coordinator"},
                      RouteCase{"NoMatchAndNoCoordinator", false, "随便聊聊", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets only the two texts that the scores are built from.
WorkflowStep step(std::string action, std::string description) {
  return WorkflowStep{.Action = std::move(action), .Description = std::move(description)};
}

struct MatchCase {
  const char* name;
  std::string task;
  std::vector<WorkflowStep> steps;
  std::optional<std::size_t> want;  // index into steps
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchTaskToWorkflowStep : public ::testing::TestWithParam<MatchCase> {};

// In the last case, step 0 scores 5 for its action. Step 1 gets 3 twice for "界面", so 6. Step 2 has
// 5 for the action and 3 for the shared "fix", so 8, and wins; counting "界面" a third time would
// give step 1 9 and the wrong winner. An empty string lies inside every text, so an empty task
// gives each step 10 + 5 and the first one wins the tie. A best score of zero yields null.
TEST_P(MatchTaskToWorkflowStep, FirstHighestScoreWins) {
  const MatchCase& tc = GetParam();
  const WorkflowStep* got = DevTeam{}.MatchTaskToWorkflowStep(tc.task, tc.steps);
  if (!tc.want) {
    EXPECT_EQ(got, nullptr);
  } else {
    // Compares addresses: the result must point into the caller's steps, which outlive the
    // temporary DevTeam.
    EXPECT_EQ(got, &tc.steps[*tc.want]);
  }
}

// Scores: the description either way round 10, the action either way round
// 5, each keyword entry both texts hold 3. "界面" is listed twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTaskToWorkflowStep,
    ::testing::Values(
        MatchCase{"NoSteps", "anything", {}, std::nullopt},
        MatchCase{"EveryScoreZero", "deploy", {step("ship", "release it"), step("wait", "idle")}, std::nullopt},
        MatchCase{"TieGoesToTheFirst", "run tests now", {step("zz", "tests"), step("yy", "tests")}, 0},
        MatchCase{"EmptyTaskScoresEveryStepAlike", "", {step("a", "one"), step("b", "two")}, 0},
        MatchCase{"EmptyDescriptionScoresTen", "deploy", {step("ship it", "x y"), step("zz", "")}, 1},
        MatchCase{"DescriptionInsideTheTask", "please REVIEW code", {step("zz", "qq"), step("zz", "review")}, 1},
        MatchCase{"TwiceListedKeywordBeatsTheAction", "改界面颜色 fix",
                  {step("颜色", "zz"), step("qq", "界面布局")}, 1},
        MatchCase{"TwiceListedKeywordCountsSixNotMore", "改界面颜色 fix",
                  {step("颜色", "zz"), step("qq", "界面布局"), step("颜色", "fix it")}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkflowFlows, NamedExactlyElseTheDefault) {
  const DevTeam t{.Workflow = {.DefaultFlow = {{.Step = 1}}, .SimpleFlow = {{.Step = 2}}, .ReviewFlow = {{.Step = 3}}}};
  EXPECT_EQ(&t.GetWorkflowSteps("review"), &t.Workflow.ReviewFlow);
  EXPECT_EQ(&t.GetWorkflowSteps("simple"), &t.Workflow.SimpleFlow);
  // Flow names are matched by exact case and without trimming, so "Review" and "review " fall back
  // to the default flow instead of failing.
  for (const char* other : {"Review", "SIMPLE", "", "default", "review "}) {
    EXPECT_EQ(&t.GetWorkflowSteps(other), &t.Workflow.DefaultFlow) << other;
  }
}

TEST(WorkflowFlows, AvailableHandlersAreTheDistinctIdsOfTheFlow) {
  // Repeats occur within Handler, within Handlers and across steps, and an empty Handler must not
  // show up as an id.
  const DevTeam t{.Workflow = {.DefaultFlow = {{.Handler = "coordinator"},
                                               {.Handlers = {"frontend", "backend"}},
                                               {.Handler = "", .Handlers = {"backend", "qa"}},
                                               {.Handler = "coordinator"}},
                               .ReviewFlow = {{.Handler = "reviewer"}}}};
  auto got = t.GetAvailableHandlers("anything");
  // Sorted first, so the test does not depend on the order in which handlers are returned.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Strings{"backend", "coordinator", "frontend", "qa"}));
  EXPECT_EQ(t.GetAvailableHandlers("review"), Strings{"reviewer"});
  // A known flow without steps gives no handlers; only unknown names fall back to the default.
  EXPECT_TRUE(t.GetAvailableHandlers("simple").empty());
}

TEST(DevTeamMembers, GetMemberIsAnExactCopy) {
  DevTeam t = routedTeam(true);
  auto m = t.GetMember("backend");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Name, "后端");
  // Changing the returned member must not reach the team.
  m->Name = "changed";
  EXPECT_EQ(t.Members[1].Name, "后端");
  EXPECT_FALSE(t.GetMember("Backend"));
}

}  // namespace
}  // namespace orbilune::config
