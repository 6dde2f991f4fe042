/*
 * Runs a SkillExecutor against a migrated database and an in-process skill system, and checks both
 * the answer a caller gets and the audit row the call leaves behind. Tests first save skill and
 * permission rows, then build the executor through loaded(), because it works from the skills it
 * read at load time. A call that passes its checks reaches one of the stub handlers set up by the
 * fixture, or the built-in file reader. Refusals come back as errors, while a skill that ran and
 * failed comes back as a result with Success false. The last tests cover definition parsing, the
 * mapping from action to permission and the prompt text.
 */
#include "internal/agent/skill_executor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "internal/agent/tests/agent_test_support.h"
#include "internal/model/skill_permission.h"
#include "internal/repository/repositories.h"
#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/migrated_db.h"
#include "internal/service/tests/temp_dir.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::agent {
namespace {

using platform::Value;

// Gives a placeholder on success, so comparing with an expected message fails readably instead of
// asking a successful result for its error.
std::string errorOf(const platform::Result<SkillResult>& r) {
  return r ? std::string("<no error>") : r.error().message();
}

// One audit row as text columns plus the flag. The flag starts at -1, which differs from both 0
// (refused) and 1 (allowed).
struct AuditRow {
  std::string skillID, agentID, action, args, result;
  int64_t allowed = -1;
};

// GoogleTest builds a new fixture for every test, so each one has its own database and its own
// promises. The promises are one-shot: the "slow" skill can run once per test, since a second
// set_value or get_future on the same promise throws.
class ExecutorTest : public ::testing::Test {
 protected:
  // The handlers must be set before the table is moved into the skill system.
  ExecutorTest() {
    auto table = service::skill::builtinDispatch();
    // The map it got, with the root it was handed as its workspace_root.
    table.setHandler("echo", [](const service::skill::ToolCall& c) -> service::skill::ToolResult {
      // The call is const, so the handler extends a copy. A root carried by the call overwrites
      // any "workspace_root" among the parameters; with an empty root the map is echoed as it
      // came.
      Value::Map seen = c.params;
      if (!c.root.empty()) seen["workspace_root"] = Value(c.root.string());
      return Value(std::move(seen));
    });
    table.setHandler("broken", [](const service::skill::ToolCall&) -> service::skill::ToolResult {
      return platform::fail("no luck");
    });
    table.setHandler("slow", [this](const service::skill::ToolCall&) -> service::skill::ToolResult {
      // Signals before blocking, so a test can wait until the handler is surely running, and
      // signals again once it has been released.
      slowStarted.set_value();
      release.get_future().wait();
      slowFinished.set_value();
      return Value("late");
    });
    // The workspaces these tests hand the executor are allowed roots.
    skills = service::skill::NewSkillSystem(std::move(table), service::skill::onThisProcess({.allowedRoots = [] {
      return std::vector<std::filesystem::path>{"/work/space", std::filesystem::temp_directory_path()};
    }}));
    for (const char* name : {"echo", "broken", "slow"}) {
      auto s = std::make_shared<service::skill::Skill>();
      s->ID = s->Name = name;
      s->Enabled.store(true);
      // Both names lead to the same handler: "run" serves definitions that name it, "execute"
      // serves a definition without an action, as in the failing-skill test.
      s->Actions = {{.Name = "run", .Handler = name}, {.Name = "execute", .Handler = name}};
      skills->Register(s);
    }
  }

  // A failed ASSERT here leaves only this helper, not the calling test. The description follows a
  // fixed pattern so that the prompt test can tell row text from definition text.
  void addSkill(const std::string& id, const std::string& name, const std::string& definition, bool enabled = true) {
    model::Skill row{.ID = id, .Name = name, .Description = "row text of " + name, .Definition = definition,
                     .Enabled = enabled};
    auto r = repos.skills->Create(bg(), row);
    ASSERT_TRUE(r) << r.error().message();
  }

  // Takes the permission by value because the skill ID is written into it; the ID is then stored
  // both in the row and inside the marshalled config.
  void allow(const std::string& skillID, model::SkillPermission perm) {
    perm.SkillID = skillID;
    model::PermissionModel row{.SkillID = skillID, .Config = model::marshalSkillPermission(perm)};
    auto r = repos.skillPermissions->Save(bg(), row);
    ASSERT_TRUE(r) << r.error().message();
  }

  // Reads the enabled skills at this moment, so rows meant to be in the cache must be added
  // before. Uses EXPECT because ASSERT cannot be used in a function that returns a value. A null
  // skill system is passed on as it is.
  std::shared_ptr<SkillExecutor> loaded(std::shared_ptr<service::skill::SkillSystem> system) {
    auto e = NewSkillExecutor(store.db, "system", std::move(system), quiet(), platform::systemClock());
    auto r = e->LoadEnabledSkills(bg());
    EXPECT_TRUE(r) << r.error().message();
    return e;
  }

  // The indexes below follow the column order of the SELECT, with the flag last. If the query
  // fails, the test is marked failed and an empty list is returned.
  std::vector<AuditRow> audits() {
    auto rows = store.db->query(bg(), "SELECT skill_id, agent_id, action, args, result, allowed FROM skill_audits");
    EXPECT_TRUE(rows) << rows.error().message();
    std::vector<AuditRow> out;
    for (const auto& r : rows.value_or(std::vector<platform::orm::Row>{})) {
      out.push_back({r[0].bytes(), r[1].bytes(), r[2].bytes(), r[3].bytes(), r[4].bytes(), r[5].int64()});
    }
    return out;
  }

  // May be called by the test and again by the guard's destructor. Without call_once the second
  // set_value would throw, and an exception leaving a destructor ends the process.
  void releaseSlow() {
    std::call_once(released, [this] { release.set_value(); });
  }
  struct ReleaseOnExit {
    ExecutorTest* test;
    ~ReleaseOnExit() { test->releaseSlow(); }
  };

  service::testing::MigratedDb store;
  repository::Repositories repos = repository::makeRepositories(store.db, platform::systemClock());
  std::promise<void> slowStarted, release, slowFinished;
  std::once_flag released;
  // Declared after the promises, so it is destroyed before them; the "slow" handler reaches them
  // through the captured fixture pointer.
  std::shared_ptr<service::skill::SkillSystem> skills;
};

constexpr const char* kEchoDefinition =
    R"({"name":"echo","description":"Echoes","action":"run","params":[{"name":"p","type":"string","required":true}]})";

TEST_F(ExecutorTest, AnAllowedSkillRunsThroughTheRegistryAndIsAudited) {
  addSkill("id-echo", "echo", kEchoDefinition);
  allow("id-echo", {.AllowExec = true});
  auto executor = loaded(skills);

  // Only "p" is passed as an argument; the root travels in the context.
  auto r = executor->ExecuteSkill(service::skill::withCallRoot(bg(), "/work/space"), "echo", {{"p", Value("hello")}});
  ASSERT_TRUE(r) << errorOf(r);
  EXPECT_TRUE(r->Success);
  EXPECT_EQ(r->SkillName, "echo");
  EXPECT_TRUE(r->Error.empty());
  ASSERT_EQ(r->Output.size(), 1u);
  // Stays null when the result is not a map, so the assertion stops the test before find is called
  // on it.
  const Value* echoed = r->Output.at("result").asMap() ? &r->Output.at("result") : nullptr;
  ASSERT_NE(echoed, nullptr);
  EXPECT_EQ(*echoed->find("p"), Value("hello"));
  EXPECT_EQ(*echoed->find("workspace_root"), Value("/work/space"));

  const auto rows = audits();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].skillID, "id-echo");
  EXPECT_EQ(rows[0].agentID, "system");
  EXPECT_EQ(rows[0].action, "echo");
  // The audited arguments are those the handler received, with the root merged in, not just those
  // the caller gave.
  EXPECT_EQ(rows[0].args, R"({"p":"hello","workspace_root":"/work/space"})");
  EXPECT_EQ(rows[0].result, R"({"result":{"p":"hello","workspace_root":"/work/space"}})");
  EXPECT_EQ(rows[0].allowed, 1);
}

TEST_F(ExecutorTest, WithoutAPermissionRowTheCallIsRefusedAndAudited) {
  addSkill("x", "x", R"({"name":"x","action":"run"})");
  auto executor = loaded(skills);
  auto r = executor->ExecuteSkill(bg(), "x", {});
  // The quoted text is the skill's ID, which equals its name here; the cache test shows the
  // difference, where "alpha" is reported as "s-a".
  EXPECT_EQ(errorOf(r), "skill \"x\": no permission record (denied by default)");
  const auto rows = audits();
  ASSERT_EQ(rows.size(), 1u);
  // The reason is stored as a JSON string, hence the outer quotes and the escaped inner ones. The
  // x delimiter is needed because the text itself contains a parenthesis followed by a quote,
  // which would end a plain raw string.
  EXPECT_EQ(rows[0].result, R"x("skill \"x\": no permission record (denied by default)")x");
  EXPECT_EQ(rows[0].allowed, 0);

  // A record that does not allow the mapped action refuses it too.
  allow("x", {.AllowFileRead = true, .AllowNetwork = true});
  // "run" maps to "exec", which neither file reading nor network access covers. The record was
  // saved after loading and still counts, so a permission change needs no reload of the skills.
  EXPECT_EQ(errorOf(executor->ExecuteSkill(bg(), "x", {})), "skill \"x\": action \"exec\" is not permitted");
  EXPECT_EQ(audits().size(), 2u);
}

// No permission row is saved on purpose: if the permission check came first, the error would be
// the missing record instead.
TEST_F(ExecutorTest, ASecretLookingDefaultIsBlockedBeforeThePermissionCheck) {
  addSkill("id-echo", "echo",
           R"({"name":"echo","action":"run","params":[{"name":"p","type":"string","default":"my token"}]})");
  auto executor = loaded(skills);
  auto r = executor->ExecuteSkill(bg(), "echo", {{"p", Value("v")}});
  // The caller supplies a harmless value for "p" and is still blocked, because the default in the
  // definition is what gets examined.
  EXPECT_EQ(errorOf(r), "skill blocked: param default value looks like a secret: p");
  const auto rows = audits();
  ASSERT_EQ(rows.size(), 1u);
  // The audit keeps the bare reason, without the "skill blocked: " prefix that the caller sees.
  EXPECT_EQ(rows[0].result, R"("param default value looks like a secret: p")");
  EXPECT_EQ(rows[0].allowed, 0);
}

TEST_F(ExecutorTest, RequiredParametersMustBeGivenAndTheirAbsenceIsNotAudited) {
  addSkill("id-echo", "echo", kEchoDefinition);
  allow("id-echo", {.AllowExec = true});
  auto executor = loaded(skills);
  struct Case {
    const char* name;
    Value::Map args;
    bool given;
  };
  // Empty text and null count as missing, while 0 and false are real values and count as given.
  const Case cases[] = {
      {"Absent", {}, false},
      {"EmptyText", {{"p", Value("")}}, false},
      {"Null", {{"p", Value()}}, false},
      {"Zero", {{"p", Value(0)}}, true},
      {"False", {{"p", Value(false)}}, true},
      {"Text", {{"p", Value("x")}}, true},
  };
  std::size_t expectedAudits = 0;
  for (const Case& c : cases) {
    auto r = executor->ExecuteSkill(bg(), "echo", c.args);
    if (c.given) {
      ++expectedAudits;
      EXPECT_TRUE(r && r->Success) << c.name << ": " << errorOf(r);
    } else {
      EXPECT_EQ(errorOf(r), "missing required parameter: p") << c.name;
    }
    // Checked after every case, so a refused call must leave the count as it was: it stays 0
    // through the first three cases, then goes 1, 2, 3.
    EXPECT_EQ(audits().size(), expectedAudits) << c.name;
  }
}

TEST_F(ExecutorTest, ACancelledCallerGetsTheTimeOutAtOnceAndTheLateResultIsDropped) {
  addSkill("id-slow", "slow", R"({"name":"slow","action":"run"})");
  allow("id-slow", {.AllowExec = true});
  auto executor = loaded(skills);
  auto [ctx, cancel] = platform::WithCancel(bg());
  // launch::async forces a separate thread; a deferred call would not start until its answer was
  // asked for, and the wait for the start below would fail. The lambda holds its own copy of the
  // context.
  auto call = std::async(std::launch::async, [&, ctx = ctx] { return executor->ExecuteSkill(ctx, "slow", {}); });
  // Destroyed first: a failed assertion must not leave the run (and the join) hanging.
  const ReleaseOnExit guard{this};
  // Cancelling only after the handler has started makes this a cancellation in mid-run, not one
  // before the start.
  ASSERT_TRUE(orbilune::testing::arrives(slowStarted.get_future(), "the slow skill's start"));
  cancel();
  // The skill is still held inside its handler: the answer cannot have waited for it.
  const auto r = orbilune::testing::awaitAsync(call, "the cancelled caller's answer");
  // Cancellation is reported in the words of a timeout. The definition sets no timeout_sec, so the
  // message shows the limit used in its absence.
  EXPECT_EQ(errorOf(r), "skill \"slow\" execution timed out after 1m0s");
  auto rows = audits();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result, R"("timeout")");
  EXPECT_EQ(rows[0].allowed, 0);

  releaseSlow();
  // The handler sends this signal before it returns, so the audit count is final only after the
  // reset below has joined the run.
  ASSERT_TRUE(orbilune::testing::arrives(slowFinished.get_future(), "the slow skill's end after its release"));
  executor.reset();  // joins the run
  EXPECT_EQ(audits().size(), 1u) << "the late result writes nothing";
}

// Separates the two levels of failure: the outer result holds a value, and the failure is told by
// Success and by the "error" entry of Output.
TEST_F(ExecutorTest, AFailingSkillIsAResultNotAnError) {
  addSkill("id-broken", "broken", R"({"name":"broken"})");  // no action: runs "execute", checked as "execute"
  allow("id-broken", {.AllowExec = true});
  addSkill("id-ghost", "ghost", R"({"name":"ghost","action":"run"})");  // not in the skill system
  allow("id-ghost", {.AllowExec = true});
  auto executor = loaded(skills);

  auto broken = executor->ExecuteSkill(bg(), "broken", {});
  ASSERT_TRUE(broken) << errorOf(broken);
  EXPECT_FALSE(broken->Success);
  EXPECT_EQ(broken->Output.at("error"), Value("broken: no luck"));
  auto ghost = executor->ExecuteSkill(bg(), "ghost", {});
  ASSERT_TRUE(ghost) << errorOf(ghost);
  // The ghost has a row and a permission, so it passes the checks and fails only when the skill
  // system is asked for it.
  EXPECT_EQ(ghost->Output.at("error"), Value("skill \"ghost\" not found"));
  for (const auto& row : audits()) EXPECT_EQ(row.allowed, 1) << row.action << ": a finished run is allowed";

  // Same database and permissions, but no skill system: the call still passes its checks and the
  // gap is reported inside the result.
  auto noSystem = loaded(nullptr);
  auto r = noSystem->ExecuteSkill(bg(), "broken", {});
  ASSERT_TRUE(r) << errorOf(r);
  EXPECT_EQ(r->Output.at("error"), Value("skill executor not properly configured (skillSys missing)"));
}

TEST_F(ExecutorTest, TheCallerCannotMoveTheFileToolsOutOfTheWorkspace) {
  service::testing::TempDir workspace;
  workspace.write("note.txt", "inside");
  addSkill("id-reader", "file_reader",
           R"({"name":"file_reader","action":"read","params":[{"name":"path","required":true}]})");
  allow("id-reader", {.AllowExec = true});  // "read" names no file: checked as "execute"
  auto executor = loaded(skills);

  // One absolute path and one that climbs upwards. Both would lie inside the root "/" that the
  // caller asks for, so their refusal shows that the root from the context is the one in force.
  for (const char* path : {"/etc/passwd", "../../../../../../etc/passwd"}) {
    auto r = executor->ExecuteSkill(service::skill::withCallRoot(bg(), workspace.str()), "file_reader",
                                    {{"workspace_root", Value("/")}, {"path", Value(path)}});
    ASSERT_TRUE(r) << path << ": " << errorOf(r);
    EXPECT_FALSE(r->Success) << path;
    EXPECT_EQ(r->Output.count("result"), 0u) << path;
    EXPECT_EQ(r->Output.at("error"), Value("file_reader: access denied: path outside workspace")) << path;
  }
  // The same "/" is asked for again, yet the relative path is found in the workspace, so the
  // caller's root is replaced and does not make the call fail.
  auto inside = executor->ExecuteSkill(service::skill::withCallRoot(bg(), workspace.str()), "file_reader",
                                       {{"workspace_root", Value("/")}, {"path", Value("note.txt")}});
  ASSERT_TRUE(inside && inside->Success) << errorOf(inside);
  EXPECT_EQ(*inside->Output.at("result").find("content"), Value("inside"));
  for (const auto& row : audits()) {
    EXPECT_NE(row.args.find("\"workspace_root\":\"" + workspace.str() + "\""), std::string::npos) << row.args;
  }

  // Without a call root the key is dropped, never passed through.
  auto dropped = executor->ExecuteSkill(bg(), "file_reader", {{"workspace_root", Value("/")}, {"path", Value("/etc/passwd")}});
  ASSERT_TRUE(dropped) << errorOf(dropped);
  EXPECT_FALSE(dropped->Success);
  EXPECT_EQ(audits().back().args.find("workspace_root"), std::string::npos);
}

TEST_F(ExecutorTest, TheCacheHoldsTheAgentsOwnSkillsFirstThenTheEnabledOnesByName) {
  addSkill("s-c", "charlie", R"({"name":"charlie"})");
  addSkill("s-a", "alpha", R"({"name":"alpha"})");
  addSkill("s-z", "zulu", R"({"name":"zulu"})");
  addSkill("s-off", "bravo", R"({"name":"bravo"})", false);
  addSkill("s-own-off", "own-off", R"({"name":"own-off"})", false);
  // Assignment puts "zulu" ahead of "alpha" and "charlie" despite its name, but does not bring in
  // "own-off", which is disabled.
  ASSERT_TRUE(repos.agentSkills->Assign(bg(), "system", "s-z", model::RawJson()));
  ASSERT_TRUE(repos.agentSkills->Assign(bg(), "system", "s-own-off", model::RawJson()));
  auto executor = loaded(skills);

  auto listed = executor->ListSkills(bg());
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::string> names;
  for (const auto& s : **listed) names.push_back(s.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"zulu", "alpha", "charlie"}));

  // Loaded once: a row added later is not there, a row disabled later still is.
  addSkill("s-late", "late", R"({"name":"late","action":"run"})");
  ASSERT_TRUE(repos.skills->Disable(bg(), "s-a"));
  EXPECT_EQ(errorOf(executor->ExecuteSkill(bg(), "late", {})), "skill \"late\" not found or not enabled");
  // Getting as far as the permission check proves that "alpha" is still cached; otherwise the
  // answer would be "not found or not enabled".
  EXPECT_EQ(errorOf(executor->ExecuteSkill(bg(), "alpha", {})),
            "skill \"s-a\": no permission record (denied by default)");
  EXPECT_EQ(errorOf(executor->ExecuteSkill(bg(), "bravo", {})), "skill \"bravo\" not found or not enabled");

  // An empty cache loads on first use.
  auto lazy = NewSkillExecutor(store.db, "system", skills, quiet(), platform::systemClock());
  auto lazyList = lazy->ListSkills(bg());
  ASSERT_TRUE(lazyList);
  EXPECT_EQ((*lazyList)->size(), 3u) << "zulu, charlie and late";
}

// The stored text is YAML, while definitions are decoded as JSON. Loading accepts the row, and the
// error appears only when the skill is called, before any audit is written.
TEST_F(ExecutorTest, DefinitionsThatDoNotDecodeStopTheCall) {
  addSkill("file_reader", "file_reader",
           "name: file_reader\ndescription: Reads local file content\nactions:\n  - name: read\n");
  auto executor = loaded(skills);
  // The "n" of "name" could begin the JSON literal null, so the "a" after it is the first
  // character rejected.
  EXPECT_TRUE(errorOf(executor->ExecuteSkill(bg(), "file_reader", {}))
                  .starts_with("parse definition for file_reader: unmarshal skill definition: invalid character 'a' "));
  EXPECT_TRUE(audits().empty());

  EXPECT_EQ(ParseSkillDefinition("").error().message(), "empty definition");
  // rfind with position 0 matches only at the start, which makes this a prefix test.
  EXPECT_EQ(ParseSkillDefinition(R"({"name":1})").error().message().rfind("unmarshal skill definition: json: ", 0), 0u);
  auto def = ParseSkillDefinition(
      R"({"name":"n","description":"d","type":"t","action":"a","timeout_sec":5,)"
      R"("params":[{"name":"p","type":"number","description":"pd","required":true,"default":2}],"extra":1})");
  ASSERT_TRUE(def) << def.error().message();
  EXPECT_EQ(def->Action, "a");
  EXPECT_EQ(def->TimeoutSec, 5);
  ASSERT_EQ(def->Params.size(), 1u);
  EXPECT_TRUE(def->Params[0].Required);
  // The 2 in the JSON is compared as a floating-point value. The unknown key "extra" does not stop
  // the decoding.
  EXPECT_EQ(def->Params[0].Default, Value(2.0));
}

TEST(MapHandlerToAction, TheFirstMatchingRuleNamesThePermission) {
  // The order of the rules shows where a name fits several: "curl_and_run" is network, not exec.
  // The file rules need more than one word: "read" alone and "file_delete" both end at the
  // fallback "execute", and "file_run" goes on to the exec rule. Upper case makes no difference,
  // as "FILE_SHOW" shows. Note that "exec" and the fallback "execute" are different permissions.
  const std::pair<const char*, const char*> cases[] = {
      {"read_file", "file_read"},     {"list_files", "file_read"},   {"FILE_SHOW", "file_read"},
      {"write_file", "file_write"},   {"patch-file", "file_write"},  {"file_delete", "execute"},
      {"http_get", "network"},        {"fetch", "network"},          {"send_request", "network"},
      {"execute", "exec"},            {"run", "exec"},               {"shell_command", "exec"},
      {"", "execute"},                {"summarize", "execute"},      {"read", "execute"},
      {"curl_and_run", "network"},    {"file_run", "exec"},
  };
  for (const auto& [action, expected] : cases) {
    EXPECT_EQ(mapHandlerToAction(SkillDefinition{.Action = action}), expected) << action;
  }
}

TEST_F(ExecutorTest, FormatSkillsForPromptListsTheCacheWithTheBestDescription) {
  // Loaded while the table is still empty, so the prompt has its own sentence instead of a heading
  // with no entries.
  auto empty = loaded(skills);
  auto none = empty->FormatSkillsForPrompt(bg());
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "No skills available.");

  addSkill("a", "alpha", R"({"name":"alpha","description":"from the definition"})");
  // This definition does not decode, and the next one has an empty description; in both cases the
  // row's description is used, and the skill stays listed.
  addSkill("b", "beta", "name: beta\n");
  addSkill("c", "gamma", R"({"name":"gamma","description":""})");
  auto executor = loaded(skills);
  auto text = executor->FormatSkillsForPrompt(bg());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "Available skills:\n"
            "  - alpha: from the definition\n"
            "  - beta: row text of beta\n"
            "  - gamma: row text of gamma\n");
}

}  // namespace
}  // namespace orbilune::agent
