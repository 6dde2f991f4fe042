/*
 * Pins how a task type becomes a list of candidate roles, how an agent is picked from that list,
 * and how a dispatch holds the agent until it is released. The selection and dispatch tests run a
 * real DispatchLayer over an agent registry backed by a migrated test database, so status and load
 * are read back from the registry itself. A dispatch changes both the task and the agent's load,
 * and ReleaseAgent gives the load back.
 */
#include "internal/collaboration/dispatch_layer.h"

#include <gtest/gtest.h>

#include "internal/collaboration/tests/layer_test_support.h"
#include "internal/repository/repositories.h"
#include "internal/service/tests/migrated_db.h"

namespace orbilune::collaboration {
namespace {

using testing::quietLogger;

const platform::Context& bg() {
  static const platform::Context ctx = platform::Context::Background();
  return ctx;
}

// Declaration order matters: repos is built from store.db and registry from both, so store has to
// come first and, being destroyed last, outlives them.
struct Registry {
  service::testing::MigratedDb store;
  repository::Repositories repos = repository::makeRepositories(store.db, platform::systemClock());
  std::shared_ptr<agent::AgentRegistry> registry = agent::NewAgentRegistry({.db = store.db,
                                                                           .agents = repos.agents,
                                                                           .agentSkills = repos.agentSkills,
                                                                           .projectAgents = repos.projectAgents, .clock = platform::systemClock(),
                                                                           .plainLog = [](std::string_view) {}});
  void add(std::string id, std::vector<std::string> skills, int maxLoad = 2) {
    auto r = registry->Register(bg(), agent::AgentInfo{.ID = id, .Name = id, .Status = "online", .MaxLoad = maxLoad,
                                                       .Skills = std::move(skills)});
    ASSERT_TRUE(r) << r.error().message();
  }
};

TEST(CandidateRoles, TheTableByExactType) {
  using L = std::vector<std::string>;
  EXPECT_EQ(candidateRoles("tester"), (L{"qa", "backend-dev", "frontend-dev", "backend", "frontend"}));
  EXPECT_EQ(candidateRoles("qa"), (L{"qa", "backend-dev", "frontend-dev", "backend", "frontend"}));
  EXPECT_EQ(candidateRoles("document"), (L{"designer", "document", "frontend-dev", "frontend"}));
  EXPECT_EQ(candidateRoles("backend-dev"), (L{"backend", "backend-dev", "reviewer"}));
  EXPECT_EQ(candidateRoles("frontend-dev"), (L{"frontend", "frontend-dev", "designer"}));
  // The lookup is exact and case-sensitive. A type outside the table, the empty one included,
  // becomes its own single candidate.
  EXPECT_EQ(candidateRoles("Tester"), L{"Tester"});
  EXPECT_EQ(candidateRoles(""), L{""});
}

TEST(SelectAgent, RolesInOrderWithTheirDefaultSkills) {
  const std::vector<std::string> codeFiles{"code_executor", "file_reader"};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::string>>> agents;
    std::string type;
    std::string want;
  };
  // For tester the candidates are qa, backend-dev, frontend-dev, backend and frontend, so an agent
  // called tester is passed over despite its skills, and frontend is found as the fifth choice. An
  // empty type accepts the agent x, which no role names, but still asks for both code_executor and
  // file_reader.
  const Case cases[] = {
      {"tester never asks for a tester", {{"tester", {"code_executor", "shell_command"}}}, "tester", ""},
      {"tester falls to frontend", {{"tester", {"code_executor", "shell_command"}}, {"frontend", codeFiles}}, "tester",
       "frontend"},
      {"qa needs the shell", {{"qa", codeFiles}}, "qa", ""},
      {"backend-dev finds backend", {{"backend", codeFiles}, {"reviewer", codeFiles}}, "backend-dev", "backend"},
      {"coordinator needs no skills", {{"coordinator", {}}}, "coordinator", "coordinator"},
      {"empty type with both skills", {{"x", codeFiles}}, "", "x"},
      {"empty type without file_reader", {{"x", {"code_executor"}}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh registry per case keeps the agents of one case from being picked in the next.
    Registry r;
    for (const auto& [id, skills] : c.agents) r.add(id, skills);
    const DispatchLayer layer(r.registry, quietLogger(), platform::systemClock());
    EXPECT_EQ(layer.SelectAgent(bg(), TaskDefinition{.ID = "t", .AgentType = c.type}), c.want);
  }
}

TEST(DispatchTask, ReservesAndReleasesTheAgentAndCountsStats) {
  Registry r;
  // With a limit of 1 a single dispatch fills this agent, which is what turns it busy below.
  r.add("backend", {"code_executor", "file_reader"}, 1);
  r.add("frontend", {"code_executor", "file_reader"}, 2);
  const DispatchLayer layer(r.registry, quietLogger(), platform::systemClock());
  EXPECT_EQ(layer.GetStats(), (DispatchStats{2, 0, 2}));

  // An empty agent ID is not an error: the call succeeds, reserves nobody and leaves the task
  // pending without a start time.
  Task untouched;
  ASSERT_TRUE(layer.DispatchTask(bg(), untouched, ""));
  EXPECT_EQ(untouched.Status, "pending");
  EXPECT_FALSE(untouched.StartedAt);

  Task task;
  ASSERT_TRUE(layer.DispatchTask(bg(), task, "backend"));
  EXPECT_EQ(task.AssignedAgent, "backend");
  EXPECT_EQ(task.Status, "running");
  EXPECT_TRUE(task.StartedAt);
  EXPECT_EQ(r.registry->GetAgent("backend")->Status, "busy");
  EXPECT_EQ(layer.GetStats(), (DispatchStats{2, 1, 1}));
  // backend is full at 1 of 1, and the free frontend is not a candidate for backend-dev, so nobody
  // is selected.
  EXPECT_EQ(layer.SelectAgent(bg(), TaskDefinition{.AgentType = "backend-dev"}), "");

  // The repeated release must leave the load at 0 rather than -1, and an empty ID must change
  // nothing.
  layer.ReleaseAgent("backend");
  layer.ReleaseAgent("backend");
  layer.ReleaseAgent("");
  EXPECT_EQ(r.registry->GetAgent("backend")->CurrentLoad, 0);
  EXPECT_EQ(layer.GetStats(), (DispatchStats{2, 0, 2}));
}

}  // namespace
}  // namespace orbilune::collaboration
