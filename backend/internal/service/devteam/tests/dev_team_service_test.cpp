/*
 * Pins how the team service and the run table answer their callers, down to the exact ids,
 * priorities and error texts. Service tests build a Fixture, call the service, then check the
 * returned team and often read it back through GetTeam or the shared store, so a result that was
 * never stored would show up. The run table tests use a fake clock, which makes ids and times
 * exact. No state passes from one test to the next, because each builds its own store or manager.
 */
#include "internal/service/devteam/dev_team_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orbilune::service::devteam {
namespace {

using config::DevTeam;
using config::DevTeamsConfig;
using config::DevTeamStore;
using config::TeamMember;

// The store is declared before the service because members are initialised in declaration order
// and the service is built from it. Both hold the same store, so a test can seed teams through the
// constructor and look behind the service afterwards.
struct Fixture {
  std::shared_ptr<DevTeamStore> store;
  DevTeamService service;

  explicit Fixture(DevTeamsConfig teams = {})
      : store(std::make_shared<DevTeamStore>(std::move(teams))),
        service(store, nullptr, nullptr, nullptr, "m", std::make_shared<TeamWorkflowManager>(platform::systemClock())) {}
};

// Keeps the list's order, so comparing the result also pins the order of the members.
std::vector<std::string> ids(const std::vector<TeamMember>& members) {
  std::vector<std::string> out;
  for (const auto& m : members) out.push_back(m.ID);
  return out;
}

std::vector<std::int64_t> priorities(const std::vector<TeamMember>& members) {
  std::vector<std::int64_t> out;
  for (const auto& m : members) out.push_back(m.Priority);
  return out;
}

// The id is the name in lower case with spaces turned into hyphens, while the stored name keeps
// its spaces and capitals. A single leading space leaves no hyphen, but two leave one: "  Two"
// gives "-two". The "ÀB C" case shows that lowering reaches letters outside ASCII.
TEST(DevTeamService, CreateTeamDerivesTheIdFromTheName) {
  struct Case {
    const char* name;
    const char* id;
  };
  const Case cases[] = {{"My Team", "my-team"}, {" Alpha", "alpha"}, {"  Two", "-two"}, {"ÀB C", "àb-c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto team = f.service.CreateTeam({.Name = c.name});
    ASSERT_TRUE(team) << team.error().message();
    EXPECT_EQ(team->ID, c.id);
    EXPECT_EQ(team->Name, c.name);
    EXPECT_EQ(f.service.GetTeam(c.id), *team);
  }
}

TEST(DevTeamService, CreateTeamRefusesAnEmptyNameAndATakenId) {
  Fixture f;
  auto empty = f.service.CreateTeam({.Name = ""});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "team name is required");

  ASSERT_TRUE(f.service.CreateTeam({.Name = "My Team"}));
  // Differs from the first name only in case, yet both derive the id my-team, so the clash is
  // found on the id. The message still quotes the name as it was asked for, and the store keeps
  // one team.
  auto again = f.service.CreateTeam({.Name = "my team"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "team with name 'my team' already exists");
  EXPECT_EQ(f.store->size(), 1u);
}

// A coordinator is recognised among the given ids by "Coordinator-1", despite its capital and
// suffix, and by "协调者". With neither present, t-coordinator is put in front with priority 1 and
// the given ids still count from 1, so {a, b} ends as priorities 1, 1, 2.
TEST(DevTeamService, CreateTeamFromMemberIds) {
  struct Case {
    std::vector<std::string> memberIDs;
    std::vector<std::string> wantIDs;
    std::vector<std::int64_t> wantPriorities;
  };
  const Case cases[] = {
      // A given coordinator replaces the standard one.
      {{"a", "Coordinator-1"}, {"a", "Coordinator-1"}, {1, 2}},
      {{"协调者", "b"}, {"协调者", "b"}, {1, 2}},
      {{"a", "b"}, {"t-coordinator", "a", "b"}, {1, 1, 2}},
  };
  for (const auto& c : cases) {
    // Indexes both entries, so a case must list at least two member ids. The check on the last
    // member further down also counts on exactly two, since it expects priority 2.
    SCOPED_TRACE(c.memberIDs[0] + "," + c.memberIDs[1]);
    Fixture f;
    // member_ids wins over members when both are given.
    auto team = f.service.CreateTeam({.Name = "T", .Members = {{.Name = "ignored"}}, .MemberIDs = c.memberIDs});
    ASSERT_TRUE(team) << team.error().message();
    EXPECT_EQ(ids(team->Members), c.wantIDs);
    EXPECT_EQ(priorities(team->Members), c.wantPriorities);
    const TeamMember& plain = team->Members.back();
    const std::string& last = c.memberIDs.back();
    EXPECT_EQ(plain, (TeamMember{.ID = last, .Name = last, .Role = "成员", .MaxLoad = 1, .Priority = 2}))
        << "plain members: name = id, role 成员, load 1";
  }
}

// Members given as requests are numbered after the added coordinator, giving 1, 2, 3, unlike the
// id list, where counting restarts at 1. A member's id is the team id plus its name, or its role
// when the name is empty: alpha-lead-dev and alpha-qa. The empty name itself stays empty, and a
// load of 0 becomes 3 while 5 is kept.
TEST(DevTeamService, CreateTeamFromMemberRequests) {
  Fixture f;
  auto team = f.service.CreateTeam({.Name = "Alpha",
                                    .Description = "d",
                                    .Members = {{.Role = "qa", .MaxLoad = 0},
                                                {.Name = "Lead Dev", .Role = "backend", .Duty = "api",
                                                 .Skills = {"s"}, .MaxLoad = 5}},
                                    .SandboxDir = "/sb"});
  ASSERT_TRUE(team) << team.error().message();
  // Stops the test on a wrong size, since the lines below index up to 2.
  ASSERT_EQ(team->Members.size(), 3u);
  EXPECT_EQ(team->Members[0], (TeamMember{.ID = "alpha-coordinator",
                                          .Name = "协调者",
                                          .Role = "coordinator",
                                          .Duty = "负责与用户沟通、任务拆解分析、分配任务给团队成员、汇总结果汇报给用户",
                                          .Skills = {"file_reader", "web_search"},
                                          .MaxLoad = 3,
                                          .Priority = 1}));
  EXPECT_EQ(team->Members[1], (TeamMember{.ID = "alpha-qa", .Role = "qa", .MaxLoad = 3, .Priority = 2}));
  EXPECT_EQ(team->Members[2], (TeamMember{.ID = "alpha-lead-dev",
                                          .Name = "Lead Dev",
                                          .Role = "backend",
                                          .Duty = "api",
                                          .Skills = {"s"},
                                          .MaxLoad = 5,
                                          .Priority = 3}));
  EXPECT_EQ(team->Description, "d");
  EXPECT_EQ(f.service.GetTeamSandboxDir("alpha"), "/sb");
  EXPECT_TRUE(team->SkillPool.empty());
  EXPECT_TRUE(team->RoutingRules.empty());
}

// Creates "b" before "a" so that a list sorted by id would fail: new teams go to the end, behind
// those already configured.
TEST(DevTeamService, CreateTeamAppendsToTheSharedList) {
  Fixture f(DevTeamsConfig{{{.ID = "devteam"}}});
  ASSERT_TRUE(f.service.CreateTeam({.Name = "b"}));
  ASSERT_TRUE(f.service.CreateTeam({.Name = "a"}));
  std::vector<std::string> order;
  for (const auto& t : f.store->snapshot().Teams) order.push_back(t.ID);
  EXPECT_EQ(order, (std::vector<std::string>{"devteam", "b", "a"}));
  EXPECT_EQ(f.service.ListTeams(), f.store->snapshot().Teams);
}

// Eight threads ask for the same name, so checking for the id and adding the team have to act as
// one step in the service. The threads only count outcomes, and the main thread asserts after the
// joins. An unexpected error text raises neither counter, so the expected 1 and 7 would no longer
// add up to 8.
TEST(DevTeamService, ConcurrentCreatesOfOneNameLetExactlyOneWin) {
  Fixture f;
  std::atomic<int> wins = 0;
  std::atomic<int> duplicates = 0;
  std::atomic<bool> go = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      auto r = f.service.CreateTeam({.Name = "Race Team", .MemberIDs = {"a"}});
      if (r) {
        ++wins;
      } else if (r.error().message() == "team with name 'Race Team' already exists") {
        ++duplicates;
      }
    });
  }
  // Releases the spinning threads together to make their calls overlap. It has to come before the
  // joins, which would otherwise wait forever.
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(wins, 1);
  EXPECT_EQ(duplicates, 7);
  EXPECT_EQ(f.store->size(), 1u);
}

// Each block starts from a fresh copy of alpha, so one update can't influence the next. An absent
// list leaves the stored one alone, a present but empty list clears it, and an empty name counts
// as not given.
TEST(DevTeamService, UpdateTeamTellsAnAbsentListFromAnEmptyOne) {
  const DevTeam alpha{.ID = "alpha",
                      .Name = "Alpha",
                      .Description = "old",
                      .Members = {{.ID = "x", .Name = "X"}},
                      .SkillPool = {"s1"}};
  {
    Fixture f(DevTeamsConfig{{alpha}});
    auto kept = f.service.UpdateTeam("alpha", {.Name = "", .Description = "new"});
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(kept->Name, "Alpha");
    EXPECT_EQ(kept->Description, "new");
    EXPECT_EQ(kept->Members, alpha.Members);
    EXPECT_EQ(kept->SkillPool, alpha.SkillPool);
  }
  {
    Fixture f(DevTeamsConfig{{alpha}});
    // Both lists are present and hold nothing, which is how a caller removes every member and
    // skill. No coordinator is added on this path.
    auto emptied = f.service.UpdateTeam(
        "alpha", {.MemberIDs = std::vector<std::string>{}, .SkillPool = std::vector<std::string>{}});
    ASSERT_TRUE(emptied) << emptied.error().message();
    EXPECT_TRUE(emptied->Members.empty());
    EXPECT_TRUE(emptied->SkillPool.empty());
    EXPECT_EQ(f.service.GetTeam("alpha"), *emptied);
  }
  {
    Fixture f(DevTeamsConfig{{alpha}});
    // Replaces the members outright: x is gone, and p and q get priorities 1 and 2 without a
    // coordinator in front, unlike on creation.
    auto replaced = f.service.UpdateTeam("alpha", {.MemberIDs = std::vector<std::string>{"p", "q"}});
    ASSERT_TRUE(replaced);
    EXPECT_EQ(ids(replaced->Members), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(priorities(replaced->Members), (std::vector<std::int64_t>{1, 2}));
  }
}

TEST(DevTeamService, UnknownTeamIdsAreNotFound) {
  Fixture f(DevTeamsConfig{{{.ID = "a"}, {.ID = "b", .SandboxDir = "/b"}, {.ID = "c"}}});
  auto updated = f.service.UpdateTeam("x", {.Name = "n"});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().message(), "team not found: x");
  auto deleted = f.service.DeleteTeam("x");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), "team not found: x");
  EXPECT_FALSE(f.service.GetTeam("x"));

  // Removes the first of three teams, so the check below also proves that the rest keep their
  // order.
  ASSERT_TRUE(f.service.DeleteTeam("a"));
  std::vector<std::string> left;
  for (const auto& t : f.service.ListTeams()) left.push_back(t.ID);
  EXPECT_EQ(left, (std::vector<std::string>{"b", "c"}));
}

// The directory comes back exactly as stored, with the relative path and trailing slash untouched.
// A team without a directory and an unknown team both give empty text, so a caller can't tell them
// apart. The calls go through the lookup interface, as another service would make them.
TEST(DevTeamService, SandboxDirIsTheStoredTextOrEmpty) {
  Fixture f(DevTeamsConfig{{{.ID = "a", .SandboxDir = "rel/dir/"}, {.ID = "b"}}});
  const TeamSandboxLookup& lookup = f.service;
  EXPECT_EQ(lookup.GetTeamSandboxDir("a"), "rel/dir/");
  EXPECT_EQ(lookup.GetTeamSandboxDir("b"), "");
  EXPECT_EQ(lookup.GetTeamSandboxDir("nope"), "");
}

TEST(TeamWorkflowManager, ARunIsVisibleUntilItIsReported) {
  auto clock = std::make_shared<platform::FakeClock>(std::chrono::system_clock::time_point(std::chrono::seconds(7)));
  TeamWorkflowManager runs(clock);
  const std::string id = runs.NewWorkflow("alpha", "做一个登录页");
  // The id ends in the start time in nanoseconds: the fake clock stands at 7 seconds, hence
  // 7000000000.
  EXPECT_EQ(id, "wf-alpha-7000000000");

  auto running = runs.GetWorkflowByTeam("alpha");
  ASSERT_TRUE(running);
  EXPECT_EQ(running->State, WorkflowState::Initialized);
  EXPECT_TRUE(running->SubTasks.empty());
  EXPECT_EQ(running->Task, "做一个登录页");
  EXPECT_EQ(running->CreatedAt, clock->now());
  EXPECT_FALSE(runs.GetWorkflowByTeam("beta"));

  // Moves time on so that the update time checked below differs from the creation time, which must
  // stay as it was.
  clock->advance(std::chrono::seconds(1));
  runs.UpdateWorkflowState("wf-unknown", WorkflowState::Reported, {{.ID = "task-1"}});
  EXPECT_EQ(runs.GetWorkflowByTeam("alpha"), running) << "an unknown id changes nothing";

  const std::vector<SubTask> subTasks{{.ID = "task-1", .Name = "n", .Status = "pending"}};
  runs.UpdateWorkflowState(id, WorkflowState::QAPassed, subTasks);
  auto updated = runs.GetWorkflowByTeam("alpha");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->State, WorkflowState::QAPassed);
  EXPECT_EQ(updated->SubTasks, subTasks);
  EXPECT_EQ(updated->UpdatedAt, clock->now());
  EXPECT_EQ(updated->CreatedAt, running->CreatedAt);

  // Reporting ends the run for lookups by team, while a lookup by id still finds it with its final
  // state.
  runs.UpdateWorkflowState(id, WorkflowState::Reported, subTasks);
  EXPECT_FALSE(runs.GetWorkflowByTeam("alpha"));
  const auto stored = runs.GetWorkflow(id);
  ASSERT_TRUE(stored) << "a reported run stays in the table";
  EXPECT_EQ(stored->State, WorkflowState::Reported);
  EXPECT_FALSE(runs.GetWorkflow("wf-unknown"));
}

// Ties each number to its text, so reordering the states would fail here. Values just outside the
// range, 6 and -1, fall back to "unknown".
TEST(TeamWorkflowManager, StateNames) {
  const std::pair<int, const char*> cases[] = {{0, "initialized"},       {1, "coordinator_decomposed"},
                                               {2, "architect_designed"}, {3, "dev_completed"},
                                               {4, "qa_passed"},          {5, "reported"},
                                               {6, "unknown"},            {-1, "unknown"}};
  for (const auto& [value, name] : cases) {
    EXPECT_EQ(workflowStateName(static_cast<WorkflowState>(value)), name) << value;
  }
}

}  // namespace
}  // namespace orbilune::service::devteam
