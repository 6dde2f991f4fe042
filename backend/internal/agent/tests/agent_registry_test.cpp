/*
 * Checks the agent registry against a migrated database, with a fake clock and captured log lines.
 * Most tests register agents, change them through the registry or behind its back through the
 * repositories, and then compare the entries in memory with counts over the agents table. The
 * split between the two matters throughout, since load changes stay in memory while registration
 * and going offline also reach the row. Failures are provoked by dropping the agents table, so
 * that step comes last in each test that uses it.
 */
#include "internal/agent/agent_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "internal/agent/tests/agent_test_support.h"
#include "internal/repository/repositories.h"
#include "internal/service/tests/migrated_db.h"

namespace orbilune::agent {
namespace {

using namespace std::chrono_literals;

// The framework builds a new fixture for each test, so entries, captured lines and clock changes
// do not carry over.
class RegistryTest : public ::testing::Test {
 protected:
  std::shared_ptr<AgentRegistry> makeRegistry() {
    return NewAgentRegistry({.db = store.db,
                             .agents = repos.agents,
                             .agentSkills = repos.agentSkills,
                             .projectAgents = repos.projectAgents,
                             .clock = clock,
                             .plainLog = [this](std::string_view line) {
                               // The view is copied into a string of its own, so the line can be
                               // compared after the call has returned.
                               std::lock_guard lock(linesMu);
                               lines.emplace_back(line);
                             }});
  }

  // A failed ASSERT here leaves only this helper; the calling test is marked failed but carries
  // on.
  void add(const AgentInfo& a) {
    auto r = registry->Register(bg(), a);
    ASSERT_TRUE(r) << r.error().message();
  }

  // Gives an empty text when nothing was logged, so the comparison fails cleanly instead of
  // calling back() on an empty vector.
  std::string lastLine() {
    std::lock_guard lock(linesMu);
    return lines.empty() ? std::string() : lines.back();
  }

  service::testing::MigratedDb store;
  // The repositories run on the system clock; only the registry gets the fake one.
  repository::Repositories repos = repository::makeRepositories(store.db, platform::systemClock());
  // Moves only when a test advances it, so RegisteredAt can be compared exactly and staleness
  // needs no waiting.
  std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(std::chrono::sys_days{std::chrono::year{2026} / 3 / 4});
  std::mutex linesMu;  // guards lines
  std::vector<std::string> lines;
  // Must stay last: makeRegistry reads store, repos and clock, and its callback writes to lines
  // under linesMu, so all of them have to exist first and go later.
  std::shared_ptr<AgentRegistry> registry = makeRegistry();
};

// The two numbers read as a ratio: online("backend-b", 1, 4) carries one task of four. id is
// copied, not moved, because Name is built from it afterwards.
AgentInfo online(std::string id, int current, int max, std::vector<std::string> skills = {}) {
  return AgentInfo{.ID = id,
                   .Name = "name of " + id,
                   .Status = "online",
                   .MaxLoad = max,
                   .CurrentLoad = current,
                   .Skills = std::move(skills)};
}

// Lets a case pair a status with a load that UpdateLoad would not leave together, such as busy at
// 0 of 2.
AgentInfo withStatus(AgentInfo a, std::string status) {
  a.Status = std::move(status);
  return a;
}

// In chosen, nullopt means no agent may be picked, while an empty text means the agent whose ID is
// empty; the last case needs that difference.
struct FindCase {
  // Also becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<AgentInfo> agents;
  std::string taskType;
  std::vector<std::string> skills;
  std::optional<std::string> chosen;
};
// Makes a failure print the case's name instead of the raw bytes of the struct.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindBestAgentCases : public RegistryTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindBestAgentCases, ChoosesOnlyWhatTheRulesAllow) {
  const FindCase& tc = GetParam();
  for (const auto& a : tc.agents) add(a);
  // The empty project id lists agents of every project. Offline entries are not in the list, so
  // the comparison at the end covers online and busy ones.
  const auto before = registry->ListAgents("");
  const auto got = registry->FindBestAgent(bg(), tc.taskType, tc.skills);
  // Stops the test on a mismatch, so the dereference of chosen below happens only when both sides
  // hold a value.
  ASSERT_EQ(got.has_value(), tc.chosen.has_value()) << (got ? got->ID : "none");
  if (got) {
    EXPECT_EQ(got->ID, *tc.chosen);
  }
  // Choosing reserves nothing: that is the caller's UpdateLoad.
  EXPECT_EQ(registry->ListAgents(""), before);
}

// Type and id match when either contains the other, ignoring case: "FRONTEND" is within
// "frontend-dev", and "backend-dev" contains "backend". An empty text is contained in everything,
// hence the last two cases. Skills, in contrast, must match exactly. In LowerRatioWins the ratios
// are 1/2 = 0.5, 1/4 = 0.25 and 2/3 = 0.67; the first two agents carry the same load, so only the
// ratio can pick backend-b.
INSTANTIATE_TEST_SUITE_P(
    Rules, FindBestAgentCases,
    ::testing::Values(
        FindCase{"UpperCaseTypeMatchesLowerCaseId", {online("frontend-dev", 0, 1)}, "FRONTEND", {}, "frontend-dev"},
        FindCase{"TypeThatContainsTheId", {online("backend", 0, 1)}, "backend-dev", {}, "backend"},
        FindCase{"UnrelatedTypeMatchesNothing", {online("backend", 0, 1)}, "design", {}, std::nullopt},
        FindCase{"SkillDifferingOnlyInCase", {online("frontend-dev", 0, 1, {"React"})}, "frontend", {"react"},
                 std::nullopt},
        FindCase{"SkillSpelledAsHeld", {online("frontend-dev", 0, 1, {"React", "css"})}, "frontend", {"React"},
                 "frontend-dev"},
        FindCase{"EveryRequiredSkillIsNeeded", {online("frontend-dev", 0, 1, {"React"})}, "frontend",
                 {"React", "css"}, std::nullopt},
        FindCase{"BusyWithSpareCapacity", {withStatus(online("backend", 0, 2), "busy")}, "backend", {}, std::nullopt},
        FindCase{"Offline", {withStatus(online("backend", 0, 2), "offline")}, "backend", {}, std::nullopt},
        FindCase{"LoadAtItsMaximum", {online("backend", 2, 2)}, "backend", {}, std::nullopt},
        FindCase{"MaximumOfZero", {online("backend", 0, 0)}, "backend", {}, std::nullopt},
        FindCase{"LowerRatioWins", {online("backend-a", 1, 2), online("backend-b", 1, 4), online("backend-c", 2, 3)},
                 "backend", {}, "backend-b"},
        FindCase{"EmptyTypeMatchesEveryAgent", {online("alpha", 0, 1)}, "", {}, "alpha"},
        FindCase{"EmptyIdMatchesEveryType", {online("", 0, 1)}, "anything", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The selection line repeats the task type as it was passed, "Backend", though matching ignores
// case, and shows the winning ratio 1/4 as 0.25.
TEST_F(RegistryTest, FindBestAgentWritesTheSelectionAndTheMissAsPlainLines) {
  add(online("backend-a", 1, 2, {"go"}));
  add(online("backend-b", 1, 4, {"go"}));
  ASSERT_TRUE(registry->FindBestAgent(bg(), "Backend", {"go"}));
  EXPECT_EQ(lastLine(),
            "[registry] FindBestAgent: selected agent_id=backend-b, name=name of backend-b, load_ratio=0.25 for "
            "task_type=Backend");
  ASSERT_FALSE(registry->FindBestAgent(bg(), "frontend", {"react", "css"}));
  EXPECT_EQ(lastLine(),
            "[registry] FindBestAgent: no suitable agent found for task_type=frontend, required_skills=[react css], "
            "total_agents=2, candidates=0");
  // Both ids fit the type here but neither agent has the skill, and candidates is still 0: it
  // counts agents left after all the filters, while total_agents counts the whole table.
  ASSERT_FALSE(registry->FindBestAgent(bg(), "backend", {"rust"}));
  EXPECT_EQ(lastLine(),
            "[registry] FindBestAgent: no suitable agent found for task_type=backend, required_skills=[rust], "
            "total_agents=2, candidates=0");
}

// Builds its own registry because the fixture always sets plainLog, and only without that callback
// do lines go to stderr.
TEST(RegistryStderr, TheLinesGoToStderrWithTheDatePrefix) {
  service::testing::MigratedDb store;
  const auto repos = repository::makeRepositories(store.db, platform::systemClock());
  AgentRegistry registry({.db = store.db,
                          .agents = repos.agents,
                          .agentSkills = repos.agentSkills,
                          .projectAgents = repos.projectAgents,
                          .clock = platform::systemClock()});
  ::testing::internal::CaptureStderr();
  (void)registry.FindBestAgent(bg(), "qa", {});
  const std::string out = ::testing::internal::GetCapturedStderr();
  // regex_match must cover the whole capture, so this also proves that exactly one line was
  // written, ending in a newline.
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[registry\] FindBestAgent: )"
                                               R"(no suitable agent found for task_type=qa, required_skills=\[\], )"
                                               R"(total_agents=0, candidates=0\n)")))
      << out;
}

TEST_F(RegistryTest, UpdateLoadKeepsTheLoadAtZeroOrAboveAndTheStatusInStep) {
  add(online("dev", 0, 2));
  // Folds status and load into one text such as "busy/2", so each step checks both together.
  const auto state = [&] {
    const auto a = registry->GetAgent("dev");
    return a ? a->Status + "/" + std::to_string(a->CurrentLoad) : std::string("gone");
  };
  // 0 - 1 is held at 0. From there +2 reaches the maximum of 2 and turns the agent busy, and -1
  // leaves 1 of 2, online again.
  registry->UpdateLoad("dev", -1);
  EXPECT_EQ(state(), "online/0");
  registry->UpdateLoad("dev", 2);
  EXPECT_EQ(state(), "busy/2");
  registry->UpdateLoad("dev", -1);
  EXPECT_EQ(state(), "online/1");
  // Going offline changes the status only; the load of 1 stays in memory.
  registry->MarkOffline(bg(), "dev");
  EXPECT_EQ(state(), "offline/1");
  registry->UpdateLoad("dev", 1);  // an offline entry comes back by its load
  EXPECT_EQ(state(), "busy/2");
  EXPECT_TRUE(registry->HeartbeatWithLoad(bg(), "dev", -3));  // reported as is
  // The heartbeat replaces the load instead of adding to it: 2 - 3 would have given -1. Unlike
  // UpdateLoad, it does not stop at zero.
  EXPECT_EQ(state(), "online/-3");
  // An unknown id is ignored by UpdateLoad and creates no entry; the heartbeats report it by
  // returning false.
  registry->UpdateLoad("nobody", 1);
  EXPECT_FALSE(registry->GetAgent("nobody"));
  EXPECT_FALSE(registry->HeartbeatWithLoad(bg(), "nobody", 1));
  EXPECT_FALSE(registry->Heartbeat(bg(), "nobody"));
  // Load lives in memory only; the row keeps what Register and MarkOffline wrote.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM agents WHERE id = 'dev' AND status = 'offline' AND current_load = 0"), 1);
}

// Each agent stands for one outcome: "stays" has an online row, "leaves" goes offline in the
// database, and "never" was stored as busy, which is not enough to survive the refresh.
TEST_F(RegistryTest, RefreshFromDBKeepsOnlyTheAgentsOnlineInTheDatabase) {
  add(online("stays", 0, 3, {"go"}));
  add(online("leaves", 0, 1));
  add(withStatus(online("never", 0, 1), "busy"));
  // Goes through the repository, so the registry's own entry still says online until the refresh.
  ASSERT_TRUE(repos.agents->UpdateStatus(bg(), "leaves", "offline", 0));

  ASSERT_TRUE(registry->RefreshFromDB(bg()));
  EXPECT_FALSE(registry->GetAgent("leaves"));
  EXPECT_FALSE(registry->GetAgent("never"));
  const auto stays = registry->GetAgent("stays");
  ASSERT_TRUE(stays);
  EXPECT_EQ(stays->Name, "name of stays");
  EXPECT_EQ(stays->MaxLoad, 3);
  EXPECT_TRUE(stays->Skills.empty()) << "skills come from agent_skills, which holds none";
  // A refreshed entry has no registration or heartbeat time; OfflineAgents treats such an entry as
  // stale.
  EXPECT_TRUE(stays->RegisteredAt.isZero());
  EXPECT_TRUE(stays->LastSeenAt.isZero());

  // A failed read leaves the table as it was.
  store.exec("DROP TABLE agents");
  EXPECT_FALSE(registry->RefreshFromDB(bg()));
  EXPECT_TRUE(registry->GetAgent("stays"));
}

TEST_F(RegistryTest, RegisterMergesIntoTheRowAndTakesMembershipFromTheDatabase) {
  // Stored before the registry knows the agent, with every field set, so that the merge below has
  // something to keep.
  model::Agent row{.ID = "dev", .Name = "Stored", .RoleDescription = "stored duty", .Status = "offline",
                   .MaxLoad = 5, .CurrentLoad = 2, .TeamID = "team-x"};
  ASSERT_TRUE(repos.agents->Create(bg(), row));
  model::Project project{.ID = "p1", .Name = "Project"};
  ASSERT_TRUE(repos.projects->Create(bg(), project));
  ASSERT_TRUE(repos.projectAgents->AddAgent(bg(), "p1", "dev"));
  model::Skill skill{.ID = "s1", .Name = "go", .Enabled = true};
  ASSERT_TRUE(repos.skills->Create(bg(), skill));
  ASSERT_TRUE(repos.agentSkills->Assign(bg(), "dev", "s1", model::RawJson()));

  // Empty and zero fields keep what the row holds; the record's projects are replaced.
  add(AgentInfo{.ID = "dev", .Status = "online", .ProjectIDs = {"team-id"}});
  // Only the status differs from the row created above; name, duty, maximum 5, load 2 and team
  // come through unchanged.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM agents WHERE id = 'dev' AND name = 'Stored' AND "
                        "role_description = 'stored duty' AND status = 'online' AND max_load = 5 AND "
                        "current_load = 2 AND team_id = 'team-x'"),
            1);
  auto dev = registry->GetAgent("dev");
  ASSERT_TRUE(dev);
  // The record brought no skills, so they are read from the assignments, by the skill's name "go"
  // and not its id "s1".
  EXPECT_EQ(dev->Skills, std::vector<std::string>{"go"});
  // The record's "team-id" is gone: membership comes from the project's agent list alone.
  EXPECT_EQ(dev->ProjectIDs, std::vector<std::string>{"p1"});
  EXPECT_EQ(dev->RegisteredAt, model::DateTime::nowUTC(*clock));

  // A record that brings skills keeps them; a new id inserts a row.
  add(AgentInfo{.ID = "dev", .Name = "Renamed", .Status = "online", .MaxLoad = 1, .Skills = {"rust"}});
  // The record's list replaces the stored assignment and is not merged with it, so "go" does not
  // appear.
  EXPECT_EQ(registry->GetAgent("dev")->Skills, std::vector<std::string>{"rust"});
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM agents WHERE id = 'dev' AND name = 'Renamed' AND max_load = 1"), 1);
  add(online("fresh", 0, 4));
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM agents WHERE id = 'fresh' AND status = 'online' AND max_load = 4 "
                        "AND created_at > 0 AND team_id = ''"),
            1);

  // A failed upsert leaves the table alone.
  store.exec("DROP TABLE agents");
  EXPECT_FALSE(registry->Register(bg(), online("lost", 0, 1)));
  EXPECT_FALSE(registry->GetAgent("lost"));
}

// Held copies are compared after the entry has been replaced twice, by a second Register and by a
// refresh.
TEST_F(RegistryTest, EntriesHandedOutAreCopiesThatOutliveReplacement) {
  add(online("dev", 0, 1, {"go"}));
  const auto held = registry->GetAgent("dev");
  auto listed = registry->ListAgents("");
  add(online("dev", 0, 9, {"rust"}));
  ASSERT_TRUE(registry->RefreshFromDB(bg()));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Skills, std::vector<std::string>{"go"});
  EXPECT_EQ(held->MaxLoad, 1);
  // Changes the caller's copy only. The registry's entry then shows the maximum of 9 from the
  // second Register and no skills, as the refresh read none from the database.
  listed.front().Skills.push_back("changed");
  EXPECT_EQ(registry->GetAgent("dev")->MaxLoad, 9);
  EXPECT_TRUE(registry->GetAgent("dev")->Skills.empty());
}

TEST_F(RegistryTest, ListAgentsShowsOnlineAndBusyMembersOfTheProject) {
  model::Project project{.ID = "p1", .Name = "Project"};
  ASSERT_TRUE(repos.projects->Create(bg(), project));
  // Membership must be stored before the agents register, because Register reads it at that
  // moment.
  for (const char* id : {"member", "busy-member", "gone-member"}) ASSERT_TRUE(repos.projectAgents->AddAgent(bg(), "p1", id));
  add(online("member", 0, 1));
  add(withStatus(online("busy-member", 1, 1), "busy"));
  add(online("gone-member", 0, 1));
  registry->MarkOffline(bg(), "gone-member");
  add(online("outsider", 0, 1));

  // Sorted so that the test does not depend on the order ListAgents returns.
  const auto ids = [](const std::vector<AgentInfo>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.ID);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(ids(registry->ListAgents("p1")), (std::vector<std::string>{"busy-member", "member"}));
  // Without a project the outsider appears too, but the offline member stays hidden.
  EXPECT_EQ(ids(registry->ListAgents("")), (std::vector<std::string>{"busy-member", "member", "outsider"}));
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM agents WHERE id = 'gone-member' AND status = 'offline'"), 1);
}

TEST_F(RegistryTest, UnregisterDropsTheEntryAndMarksTheRowOffline) {
  add(online("dev", 1, 2));
  ASSERT_TRUE(registry->Unregister(bg(), "dev"));
  EXPECT_FALSE(registry->GetAgent("dev"));
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM agents WHERE id = 'dev' AND status = 'offline' AND current_load = 0"), 1);
  EXPECT_TRUE(registry->Unregister(bg(), "unknown")) << "an unknown id is no error";
  store.exec("DROP TABLE agents");
  // The entry for "dev" left memory earlier in this test, so the error shows that the database
  // update is tried even for an id without an entry.
  EXPECT_FALSE(registry->Unregister(bg(), "dev")) << "the update's error comes back";
}

// All three are last seen at the same instant. After ten minutes only b-fresh reports, leaving
// a-stale ten minutes old against a limit of five; "busy" is just as old but is left out for its
// status.
TEST_F(RegistryTest, OfflineAgentsListsStaleOnlineEntriesSorted) {
  add(online("b-fresh", 0, 1));
  add(online("a-stale", 0, 1));
  add(withStatus(online("busy", 0, 1), "busy"));
  clock->advance(10min);
  ASSERT_TRUE(registry->Heartbeat(bg(), "b-fresh"));
  EXPECT_EQ(registry->OfflineAgents(5min), std::vector<std::string>{"a-stale"});

  // Entries loaded from the database were never seen: always stale.
  ASSERT_TRUE(registry->RefreshFromDB(bg()));
  // b-fresh is listed despite its recent heartbeat, because the refresh cleared the time it was
  // last seen; "busy" is absent because the refresh dropped it.
  EXPECT_EQ(registry->OfflineAgents(24h), (std::vector<std::string>{"a-stale", "b-fresh"}));
}

}  // namespace
}  // namespace orbilune::agent
