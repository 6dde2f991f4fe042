/*
 * Runs the repositories against a real SQLite database that the fixture creates and migrates anew
 * for each test. Records go in through the repositories and are checked either by reading them
 * back or with column(), which shows the stored form that a repository would convert. Where a
 * result depends on time, exec() plants fixed stamps first, since rows made in quick succession
 * can share a second. Several tests also pin down what happens on missing rows, duplicates and
 * empty arguments, which callers may rely on.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/tests/repo_fixture.h"

namespace orbilune::repository::testing {
namespace {

using model::ExperienceItem;

class CoreRepositories : public RepoTest {};

TEST_F(CoreRepositories, GetMissIsNoRecordAndNoError) {
  auto agent = repos.agents->GetByID(ctx, "nope");
  auto project = repos.projects->GetByID(ctx, "nope");
  auto skill = repos.skills->GetByID(ctx, "nope");
  auto byName = repos.skills->GetByName(ctx, "nope");
  auto item = repos.experiences->GetByID(ctx, "nope");
  auto summary = repos.experiences->GetSummaryByDate(ctx, "2024-01-01");
  auto file = repos.sandboxFiles->GetByID(ctx, "nope");
  auto artifact = repos.artifacts->GetByID(ctx, "nope");
  auto task = repos.tasks->GetByID(ctx, "nope");
  // A lookup has two layers: the Result says whether the query worked, the optional inside it
  // whether a row matched. This check must come first, because the next one reaches into the
  // Results with ->.
  ASSERT_TRUE(agent && project && skill && byName && item && summary && file && artifact && task);
  EXPECT_FALSE(agent->has_value() || project->has_value() || skill->has_value() ||
               byName->has_value() || item->has_value() || summary->has_value() ||
               file->has_value() || artifact->has_value() || task->has_value());
}

TEST_F(CoreRepositories, RunOnTheFullyMigratedSchema) {
  // The fixture's own copy of the migrations, whatever the host has.
  EXPECT_EQ(column("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('workflows', "
                   "'workflow_nodes', 'workflow_edges', 'workflow_instances', 'workflow_assignments', "
                   "'workflow_node_executions')")
                .int64(),
            6);
  EXPECT_EQ(column("SELECT COUNT(*) FROM schema_migrations").int64(), 2);
  EXPECT_EQ(column("SELECT COUNT(*) FROM pragma_table_info('tasks') WHERE name IN ('output_directory', "
                   "'verified_at')")
                .int64(),
            2);
}

// Unlike the lookups above, a missing key is an error here. Callers tell it from a failed query by
// comparing with ErrRecordNotFound().
TEST_F(CoreRepositories, KeyValueGetMissIsRecordNotFound) {
  auto v = repos.keyValues->Get(ctx, "coordinator_soul");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "record not found");
  EXPECT_TRUE(platform::is(v.error(), orm::ErrRecordNotFound()));
}

// Runs the test in a fixed zone east of UTC, so a UTC stamp cannot pass for local time.
class ZoneGuard {
 public:
  // TZ belongs to the whole process, so the old value is saved before it is replaced, and tzset
  // makes the C library read the new one. The text is copied because setenv may invalidate the
  // pointer from getenv.
  explicit ZoneGuard(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Holds nothing when TZ was not set at all. The destructor then removes the variable, which is
  // not the same as setting it to an empty text.
  std::optional<std::string> old_;
};

TEST_F(CoreRepositories, KeyValueSetOverwritesWithLocalStamp) {
  // POSIX counts zone offsets westward, so "CST-8" lies eight hours east of UTC, and the stamp
  // below must carry +28800 seconds.
  const ZoneGuard zone("CST-8");
  ASSERT_TRUE(repos.keyValues->Set(ctx, "k", "one"));
  // Plants a stamp that is no valid time, so the parse below succeeds only if the second Set
  // writes updated_at again.
  exec("UPDATE key_values SET updated_at = 'old' WHERE \"key\" = 'k'");
  ASSERT_TRUE(repos.keyValues->Set(ctx, "k", "two"));
  EXPECT_EQ(repos.keyValues->Get(ctx, "k").value(), "two");

  const std::string stamp = column("SELECT updated_at FROM key_values WHERE \"key\" = 'k'").bytes();
  auto parsed = model::DateTime::parseRFC3339(stamp);
  ASSERT_TRUE(parsed.has_value()) << stamp;
  EXPECT_EQ(parsed->offsetSeconds(), 8 * 3600) << stamp;
  EXPECT_EQ(parsed->rfc3339(), stamp);  // whole seconds

  ASSERT_TRUE(repos.keyValues->Delete(ctx, "k"));
  // Deleting a key that is already gone succeeds.
  ASSERT_TRUE(repos.keyValues->Delete(ctx, "k"));
  EXPECT_FALSE(repos.keyValues->Get(ctx, "k").has_value());
}

TEST_F(CoreRepositories, UpdateOfUnknownIdInsertsAndOverwritesEveryColumn) {
  Agent a{.ID = "a1", .Name = "first", .Status = "online", .MaxLoad = 3, .Persona = "calm"};
  ASSERT_TRUE(repos.agents->Update(ctx, a));
  auto got = repos.agents->GetByID(ctx, "a1");
  ASSERT_TRUE(got && got->has_value());
  EXPECT_EQ((*got)->Name, "first");
  EXPECT_EQ((*got)->MaxLoad, 3);

  // Empty and zero fields are written like any others, so a caller who wants to change one field
  // must load the full record first.
  a.Persona = "";
  a.MaxLoad = 0;
  ASSERT_TRUE(repos.agents->Update(ctx, a));
  got = repos.agents->GetByID(ctx, "a1");
  EXPECT_EQ((*got)->Persona, "");
  EXPECT_EQ((*got)->MaxLoad, 0);  // no column default on a whole-record write
  EXPECT_EQ(column("SELECT COUNT(*) FROM agents").int64(), 1);
}

TEST_F(CoreRepositories, DuplicateCreateFailsAndKeepsFirstRow) {
  Agent first{.ID = "dup", .Name = "first"};
  ASSERT_TRUE(repos.agents->Create(ctx, first));
  EXPECT_EQ(first.ID, "dup");
  Agent second{.ID = "dup", .Name = "second"};
  auto r = repos.agents->Create(ctx, second);
  ASSERT_FALSE(r.has_value());
  // The extended code tells a clash on the ID from the clash on a unique name further down; the
  // basic SQLite code is the same for both.
  EXPECT_EQ(sqliteCode(r.error()), SQLITE_CONSTRAINT_PRIMARYKEY);
  EXPECT_EQ(repos.agents->GetByID(ctx, "dup").value()->Name, "first");

  // Both skills leave the ID empty, so only the shared name can clash, as the UNIQUE code
  // confirms.
  Skill s1{.Name = "web_search"}, s2{.Name = "web_search"};
  ASSERT_TRUE(repos.skills->Create(ctx, s1));
  auto dupName = repos.skills->Create(ctx, s2);
  ASSERT_FALSE(dupName.has_value());
  EXPECT_EQ(sqliteCode(dupName.error()), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(repos.skills->GetByName(ctx, "web_search").value()->ID, s1.ID);
}

TEST_F(CoreRepositories, CreateFillsIdAndUtcStamps) {
  Project p{.Name = "p"};
  ASSERT_TRUE(repos.projects->Create(ctx, p));
  EXPECT_EQ(p.ID.size(), 36u);
  // A UUID is 32 hex digits and 4 hyphens, 36 characters. After groups of 8 and 4 digits with
  // their hyphens, index 14 holds the version digit.
  EXPECT_EQ(p.ID[14], '4');
  EXPECT_EQ(p.CreatedAt, p.UpdatedAt);
  EXPECT_EQ(p.CreatedAt.offsetSeconds(), 0);
  Project q{.Name = "q"};
  ASSERT_TRUE(repos.projects->Create(ctx, q));
  EXPECT_NE(p.ID, q.ID);

  auto back = repos.projects->GetByID(ctx, p.ID).value().value();
  EXPECT_EQ(back.CreatedAt.unix(), p.CreatedAt.unix());
  // The column holds Unix seconds as decimal text, which is why other tests can plant values such
  // as '1000'.
  EXPECT_EQ(column("SELECT created_at FROM projects WHERE id = ?", {p.ID}).bytes(),
            std::to_string(p.CreatedAt.unix()));
}

// Update does not look for an existing row when the ID is empty, nor does it generate an ID. The
// first call inserts a row with an empty key, and the second tries to insert again and fails on
// it. Set treats an empty key the same way.
TEST_F(CoreRepositories, UpdateWithEmptyIdInsertsOnceThenHitsThePrimaryKey) {
  Agent a{.Name = "nameless"};
  ASSERT_TRUE(repos.agents->Update(ctx, a));
  EXPECT_EQ(a.ID, "");
  EXPECT_TRUE(repos.agents->GetByID(ctx, "").value().has_value());
  Agent again{.Name = "again"};
  auto r = repos.agents->Update(ctx, again);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(sqliteCode(r.error()), SQLITE_CONSTRAINT_PRIMARYKEY);

  ASSERT_TRUE(repos.keyValues->Set(ctx, "", "v"));
  auto kv = repos.keyValues->Set(ctx, "", "w");
  ASSERT_FALSE(kv.has_value());
  EXPECT_EQ(sqliteCode(kv.error()), SQLITE_CONSTRAINT_PRIMARYKEY);
}

TEST_F(CoreRepositories, AgentListsAreNewestFirstAndNeverAbsent) {
  auto none = repos.agents->List(ctx, "");
  ASSERT_TRUE(none);
  // No rows must serialize as an empty array, not as null.
  EXPECT_EQ(toJson(*none).value(), "[]");

  for (const char* id : {"old", "mid", "new"}) {
    // The conversion to std::string makes this compare text; two char pointers would compare
    // addresses.
    Agent a{.ID = id, .Name = id, .Status = std::string(id) == "mid" ? "busy" : "online"};
    ASSERT_TRUE(repos.agents->Create(ctx, a));
  }
  // Agents created in one second would tie, so distinct times are planted. They have equal length
  // and so sort alike as text and as numbers.
  exec("UPDATE agents SET created_at = CASE id WHEN 'old' THEN '1000' WHEN 'mid' THEN '2000' "
       "ELSE '3000' END, team_id = CASE id WHEN 'mid' THEN 't1' ELSE '' END");
  auto ids = [](const std::vector<Agent>& v) {
    std::vector<std::string> out;
    for (const auto& a : v) out.push_back(a.ID);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(repos.agents->List(ctx, "").value()), (V{"new", "mid", "old"}));
  // An empty status means no filter and lists all three agents. An empty team ID is a real value
  // to match, so the call further down leaves out "mid", which has team t1.
  EXPECT_EQ(ids(repos.agents->GetByStatus(ctx, "").value()), (V{"new", "mid", "old"}));
  EXPECT_EQ(ids(repos.agents->List(ctx, "online").value()), (V{"new", "old"}));
  EXPECT_EQ(ids(repos.agents->GetByTeamID(ctx, "").value()), (V{"new", "old"}));
  EXPECT_EQ(ids(repos.agents->GetByTeamID(ctx, "t1").value()), (V{"mid"}));
}

TEST_F(CoreRepositories, SkillListIsByteOrderedAndFlagFiltersDisabled) {
  for (const char* name : {"beta", "Alpha", "alpha"}) {
    Skill s{.Name = name, .Enabled = true};
    ASSERT_TRUE(repos.skills->Create(ctx, s));
  }
  const auto beta = repos.skills->GetByName(ctx, "beta").value().value();
  // Moves the stamp far into the past, so that the new one from Disable is clearly greater even
  // within the same second.
  exec("UPDATE skills SET updated_at = '1000' WHERE id = ?", {beta.ID});
  ASSERT_TRUE(repos.skills->Disable(ctx, beta.ID));
  auto disabled = repos.skills->GetByID(ctx, beta.ID).value().value();
  EXPECT_FALSE(disabled.Enabled);
  EXPECT_GT(disabled.UpdatedAt.unix(), 1000);
  // Switching a skill that does not exist is no error, so success does not prove that a row
  // changed.
  ASSERT_TRUE(repos.skills->Enable(ctx, "missing"));

  auto names = [](const std::vector<Skill>& v) {
    std::vector<std::string> out;
    for (const auto& s : v) out.push_back(s.Name);
    return out;
  };
  using V = std::vector<std::string>;
  // Uppercase letters come before lowercase ones in byte order, so "Alpha" precedes "alpha". The
  // flag set to true drops the disabled "beta"; false keeps it.
  EXPECT_EQ(names(repos.skills->List(ctx, false).value()), (V{"Alpha", "alpha", "beta"}));
  EXPECT_EQ(names(repos.skills->List(ctx, true).value()), (V{"Alpha", "alpha"}));
  EXPECT_FALSE(repos.skills->GetByName(ctx, "ALPHA").value().has_value());
}

TEST_F(CoreRepositories, SearchMatchesTheQueryLiterally) {
  for (const char* content : {"50% off", "500 items", "a_b", "axb", "abc lower", "path c:\\tmp",
                              "经验总结"}) {
    ExperienceItem e{.Type = "lesson", .Content = content};
    ASSERT_TRUE(repos.experiences->Create(ctx, e));
  }
  struct Case {
    std::string query;
    std::vector<std::string> want;
  };
  // The rows come in pairs that would both match if % and _ acted as LIKE wildcards: "50%" would
  // also find "500 items", and "a_b" would also find "axb". Letter case is ignored, as "ABC"
  // shows, and an empty query finds nothing instead of everything.
  const std::vector<Case> cases = {
      {"", {}},
      {"50%", {"50% off"}},
      {"a_b", {"a_b"}},
      {"ABC", {"abc lower"}},
      {"c:\\t", {"path c:\\tmp"}},
      {"经验", {"经验总结"}},
      {"type", {}},  // only content is searched
  };
  for (const auto& c : cases) {
    auto found = repos.experiences->Search(ctx, c.query, -1);
    ASSERT_TRUE(found) << c.query;
    std::vector<std::string> got;
    for (const auto& e : *found) got.push_back(e.Content);
    EXPECT_EQ(got, c.want) << c.query;
  }
}

TEST_F(CoreRepositories, LimitZeroIsEmptyAndNegativeIsAll) {
  for (int i = 0; i < 3; ++i) {
    ExperienceItem e{.Type = "lesson", .Content = "note " + std::to_string(i)};
    ASSERT_TRUE(repos.experiences->Create(ctx, e));
    model::ExperienceSummary s{.Date = "2024-01-0" + std::to_string(i + 1)};
    ASSERT_TRUE(repos.experiences->CreateSummary(ctx, s));
  }
  struct Case {
    int limit;
    std::size_t want;
  };
  // Zero is a real limit and does not mean unset. With three rows stored, 0 gives none, -1 gives
  // all three and 2 gives two, with or without a type filter.
  for (const Case c : {Case{0, 0}, Case{-1, 3}, Case{2, 2}}) {
    EXPECT_EQ(repos.experiences->ListByType(ctx, "", c.limit).value().size(), c.want) << c.limit;
    EXPECT_EQ(repos.experiences->ListByType(ctx, "lesson", c.limit).value().size(), c.want);
    EXPECT_EQ(repos.experiences->Search(ctx, "note", c.limit).value().size(), c.want);
    EXPECT_EQ(repos.experiences->ListSummaries(ctx, c.limit).value().size(), c.want);
  }
  EXPECT_EQ(toJson(repos.experiences->ListByType(ctx, "", 0).value()).value(), "[]");
  // The dates were stored in ascending order, so a single summary must be the last one.
  EXPECT_EQ(repos.experiences->ListSummaries(ctx, 1).value().front().Date, "2024-01-03");
}

TEST_F(CoreRepositories, ExperienceCreateTakesDefaultFrequencyButUpdateWritesZero) {
  ExperienceItem e{.Type = "lesson", .Content = "c"};
  ASSERT_TRUE(repos.experiences->Create(ctx, e));
  // Create turns an unset frequency into 1 in the caller's record as well as in the row. Update
  // has no such rule, so the zero written below stays zero.
  EXPECT_EQ(e.Frequency, 1);
  EXPECT_EQ(e.CreatedAt, e.LastUpdated);
  EXPECT_EQ(e.CreatedAt.size(), 19u);  // YYYY-MM-DD HH:MM:SS
  EXPECT_EQ(e.CreatedAt[10], ' ');
  EXPECT_EQ(repos.experiences->GetByID(ctx, e.ID).value()->Frequency, 1);

  e.Frequency = 0;
  ASSERT_TRUE(repos.experiences->Update(ctx, e));
  EXPECT_EQ(repos.experiences->GetByID(ctx, e.ID).value()->Frequency, 0);
}

TEST_F(CoreRepositories, ConcurrentIncrementsAreAllCounted) {
  ExperienceItem e{.Type = "lesson", .Content = "c"};
  ASSERT_TRUE(repos.experiences->Create(ctx, e));
  std::vector<std::thread> threads;
  // Each thread writes its own int, so no lock is needed. A vector<bool> would pack neighbours
  // into shared bytes and make these writes race.
  std::vector<int> failed(50, 0);
  for (int i = 0; i < 50; ++i) {
    threads.emplace_back([&, i] { failed[i] = !repos.experiences->IncrementFrequency(ctx, e.ID); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(failed.begin(), failed.end(), 1), 0);
  // The default of 1 plus 50 increments gives 51. Reading the count and writing it back in
  // separate steps could lose some of them.
  EXPECT_EQ(repos.experiences->GetByID(ctx, e.ID).value()->Frequency, 51);
  EXPECT_TRUE(repos.experiences->IncrementFrequency(ctx, "missing"));
}

TEST_F(CoreRepositories, AssignKeepsTheFirstConfigUntilUpdateConfig) {
  Agent a{.ID = "a", .Name = "a"};
  Skill s{.ID = "s", .Name = "s"};
  ASSERT_TRUE(repos.agents->Create(ctx, a));
  ASSERT_TRUE(repos.skills->Create(ctx, s));
  const std::string configSql = "SELECT config FROM agent_skills WHERE agent_id = 'a' AND skill_id = 's'";

  ASSERT_TRUE(repos.agentSkills->Assign(ctx, "a", "s", model::RawJson(R"({"v": 1})")));
  // Assigning the same pair again reports success but leaves the stored config alone, so callers
  // cannot use Assign to change it.
  ASSERT_TRUE(repos.agentSkills->Assign(ctx, "a", "s", model::RawJson(R"({"v": 2})")));
  EXPECT_EQ(column(configSql).bytes(), R"({"v": 1})");
  EXPECT_EQ(column("SELECT COUNT(*) FROM agent_skills").int64(), 1);

  ASSERT_TRUE(repos.agentSkills->UpdateConfig(ctx, "a", "s", model::RawJson(R"({"v": 2})")));
  EXPECT_EQ(column(configSql).bytes(), R"({"v": 2})");
  // An empty RawJson is stored as SQL NULL, not as empty text.
  ASSERT_TRUE(repos.agentSkills->UpdateConfig(ctx, "a", "s", model::RawJson()));
  EXPECT_TRUE(column(configSql).isNull());

  EXPECT_EQ(repos.agentSkills->GetSkillsByAgent(ctx, "a").value().size(), 1u);
  EXPECT_EQ(repos.agentSkills->GetAgentsBySkill(ctx, "s").value().size(), 1u);
  ASSERT_TRUE(repos.agentSkills->Unassign(ctx, "a", "s"));
  EXPECT_FALSE(repos.agentSkills->HasSkill(ctx, "a", "s").value());
}

TEST_F(CoreRepositories, AddAgentTwiceKeepsOneRowWithTheFirstJoinTime) {
  Agent a{.ID = "a", .Name = "a"};
  Project p{.ID = "p", .Name = "p"};
  ASSERT_TRUE(repos.agents->Create(ctx, a));
  ASSERT_TRUE(repos.projects->Create(ctx, p));

  ASSERT_TRUE(repos.projectAgents->AddAgent(ctx, "p", "a"));
  // Plants a known join time; if the second AddAgent replaced or restamped the row, this value
  // would be lost.
  exec("UPDATE project_agents SET joined_at = '1000'");
  ASSERT_TRUE(repos.projectAgents->AddAgent(ctx, "p", "a"));
  EXPECT_EQ(column("SELECT COUNT(*) FROM project_agents").int64(), 1);
  EXPECT_EQ(column("SELECT joined_at FROM project_agents").bytes(), "1000");

  // Racing adds of one new pair all succeed.
  std::vector<std::thread> threads;
  std::vector<int> failed(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back(
        [&, i] { failed[i] = !repos.projectAgents->AddAgent(ctx, "p", "racer"); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(failed.begin(), failed.end(), 1), 0);
  // All eight threads report success, yet only one row may exist, so the losers of the race must
  // find the pair present and not fail on it.
  EXPECT_EQ(column("SELECT COUNT(*) FROM project_agents WHERE agent_id = 'racer'").int64(), 1);

  // "racer" has no agents row: it counts as a member but the join lists only "a".
  EXPECT_TRUE(repos.projectAgents->IsAgentInProject(ctx, "p", "racer").value());
  auto members = repos.projectAgents->GetAgentsByProject(ctx, "p").value();
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].ID, "a");
  auto projects = repos.projectAgents->GetProjectsByAgent(ctx, "a").value();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].ID, "p");

  ASSERT_TRUE(repos.projectAgents->RemoveAgent(ctx, "p", "a"));
  // Removing an agent that is no longer a member succeeds too.
  ASSERT_TRUE(repos.projectAgents->RemoveAgent(ctx, "p", "a"));
  EXPECT_FALSE(repos.projectAgents->IsAgentInProject(ctx, "p", "a").value());
}

TEST_F(CoreRepositories, FilesAndArtifactsListNewestFirstPerProject) {
  for (const char* id : {"f1", "f2"}) {
    // The size is above the 32-bit range, so a narrowing anywhere between the record and the
    // column would show when it is read back.
    SandboxFile f{.ID = id, .ProjectID = "p", .Filename = id, .Path = "/x", .Size = 5'000'000'000};
    ASSERT_TRUE(repos.sandboxFiles->Create(ctx, f));
    ProjectArtifact a{.ID = id, .ProjectID = "p", .Category = "doc", .Name = id, .FilePath = "/y"};
    ASSERT_TRUE(repos.artifacts->Create(ctx, a));
    EXPECT_EQ(a.CreatedAt, a.UpdatedAt);
  }
  // Gives the row stored first the later time, so the lists pass only if they sort by created_at
  // and not by insertion order.
  exec("UPDATE sandbox_files SET created_at = CASE id WHEN 'f1' THEN '2000' ELSE '1000' END");
  exec("UPDATE project_artifacts SET created_at = CASE id WHEN 'f1' THEN '2000' ELSE '1000' END");
  auto files = repos.sandboxFiles->ListByProject(ctx, "p").value();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].ID, "f1");
  EXPECT_EQ(files[0].Size, 5'000'000'000);
  auto artifacts = repos.artifacts->ListByProject(ctx, "p").value();
  ASSERT_EQ(artifacts.size(), 2u);
  EXPECT_EQ(artifacts[0].ID, "f1");
  EXPECT_TRUE(repos.sandboxFiles->ListByProject(ctx, "other").value().empty());
  ASSERT_TRUE(repos.sandboxFiles->Delete(ctx, "f1"));
  // Deleting an unknown artifact is no error.
  ASSERT_TRUE(repos.artifacts->Delete(ctx, "missing"));
  EXPECT_EQ(repos.sandboxFiles->ListByProject(ctx, "p").value().size(), 1u);
}

}  // namespace
}  // namespace orbilune::repository::testing
