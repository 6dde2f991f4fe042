/*
 * Follows a task through the local adapter: it looks up the agent, tries a skill that fits the
 * task text, and falls back to the code executor when no skill fits or the skill fails. The
 * fixture joins a real registry, skill system and database with a scripted model, so a test can
 * tell which path ran from the model requests, the audit rows and the log lines. Skills must be
 * stored before adapter() is called, because that call loads them. The last two tests check the
 * skill matching and the file extraction on their own.
 */
#include "internal/agent/local_adapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/agent/tests/agent_test_support.h"
#include "internal/model/skill_permission.h"
#include "internal/repository/repositories.h"
#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/skill/tools/tests/children_fixture.h"
#include "internal/service/tests/migrated_db.h"
#include "tests/harness/scripted_provider.h"
#include "internal/service/tests/temp_dir.h"
#include "tests/harness/captured_log.h"

namespace orbilune::agent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::Value;
using orbilune::testing::ScriptedProvider;


using orbilune::testing::CapturedLog;

constexpr const char* kHtmlReply = R"({"language":"html","files":{"index.html":"<!DOCTYPE html>"}})";

class AdapterTest : public ::testing::Test {
 protected:
  AdapterTest() {
    auto table = service::skill::builtinDispatch();
    // The map it got, with the root it was handed as its workspace_root.
    table.setHandler("echo", [](const service::skill::ToolCall& c) -> service::skill::ToolResult {
      // Works on a copy of the parameters, so the answer shows exactly what the skill was given.
      // The root arrives apart from the parameters and is added when it is set, which lets tests
      // see the folder in the output.
      Value::Map seen = c.params;
      if (!c.root.empty()) seen["workspace_root"] = Value(c.root.string());
      return Value(std::move(seen));
    });
    // The tests' workspaces are temporary directories, all allowed roots.
    skills = service::skill::NewSkillSystem(
        std::move(table), service::skill::onThisProcess(
                              {.allowedRoots = [] { return std::vector<fs::path>{fs::temp_directory_path()}; }}));
    auto echo = std::make_shared<service::skill::Skill>();
    echo->ID = echo->Name = "echo_code";
    echo->Enabled.store(true);
    echo->Actions = {{.Name = "run", .Handler = "echo"}};
    skills->Register(echo);
  }

  // Stores a skill as a database row and, if permitted, a second row that allows it to execute.
  // The definition is stored as given and not checked here, so a test can pass one that does not
  // parse.
  void addSkill(const std::string& name, const std::string& definition, bool permitted) {
    model::Skill row{.ID = "id-" + name, .Name = name, .Definition = definition, .Enabled = true};
    ASSERT_TRUE(repos.skills->Create(bg(), row));
    if (!permitted) return;
    model::PermissionModel perm{.SkillID = row.ID,
                                .Config = model::marshalSkillPermission({.SkillID = row.ID, .AllowExec = true})};
    ASSERT_TRUE(repos.skillPermissions->Save(bg(), perm));
  }

  void addAgent(const std::string& id, std::vector<std::string> agentSkills) {
    ASSERT_TRUE(registry->Register(bg(), {.ID = id, .Name = "名字", .Status = "online", .MaxLoad = 1,
                                          .Skills = std::move(agentSkills)}));
  }

  // Builds a fresh adapter on each call over the same registry, provider and log. The enabled
  // skills are read at this moment.
  std::shared_ptr<LocalAdapter> adapter(bool withSkills = true) {
    std::shared_ptr<SkillExecutor> exec;
    if (withSkills) {
      exec = NewSkillExecutor(store.db, "system", skills, log.logger, platform::systemClock());
      // A non-fatal check, because GoogleTest's fatal assertions work only in functions that
      // return void.
      EXPECT_TRUE(exec->LoadEnabledSkills(bg()));
    }
    auto code = NewCodeExecutor(workspace.str(), provider, log.logger,
                                {.children = service::skill::tools::processChildren()});
    return NewLocalAdapter(registry, std::move(code), exec, log.logger);
  }

  // Tells whether a skill got as far as running. A run that ends in a failed result adds a row
  // too; a definition that cannot be parsed adds none.
  int64_t audits() { return store.count("SELECT COUNT(*) FROM skill_audits"); }

  // The members below build on each other: repos needs the database, and the registry needs both.
  // Keep this order when adding to them.
  service::testing::MigratedDb store;
  repository::Repositories repos = repository::makeRepositories(store.db, platform::systemClock());
  std::shared_ptr<AgentRegistry> registry = NewAgentRegistry({.db = store.db,
                                                              .agents = repos.agents,
                                                              .agentSkills = repos.agentSkills,
                                                              .projectAgents = repos.projectAgents, .clock = platform::systemClock(),
                                                              .plainLog = [](std::string_view) {}});
  std::shared_ptr<service::skill::SkillSystem> skills;
  // One reply is scripted, which covers one run of the code executor per test.
  std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>(
      std::vector<platform::Result<std::string>>{kHtmlReply});
  service::testing::TempDir workspace;
  CapturedLog log;
};

TEST_F(AdapterTest, AnUnknownAgentFailsWithoutAskingTheModel) {
  auto r = adapter()->ExecuteTask(bg(), "x", "t", "写代码", 30s);
  // The call itself succeeds even though the task does not: an unknown agent is reported through
  // Success and Error in the result, not as an error of the call.
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Success);
  EXPECT_EQ(r->Error, "agent x not found");
  EXPECT_TRUE(provider->requests().empty());
}

TEST_F(AdapterTest, AFittingSkillThatSucceedsIsTheAnswer) {
  addSkill("echo_code", R"({"name":"echo_code","action":"run"})", true);
  addAgent("dev", {"echo_code"});
  auto a = adapter();
  a->SetWorkspace(workspace.str());
  // The description mentions a workspace_root on purpose. It must stay plain prompt text and not
  // change the folder the skill is given.
  auto r = a->ExecuteTask(bg(), "dev", "页面", "write some code, workspace_root=/", 90s);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Success) << r->Error;
  // The skill's answer is wrapped under "result" and returned as JSON. The task text arrives as
  // "prompt", the title as "task", and the 90s limit as the number 90. The root is the one passed
  // to SetWorkspace.
  EXPECT_EQ(r->Output, R"({"result":{"prompt":"write some code, workspace_root=/","task":"页面","timeout":90,)"
                       R"("workspace_root":")" + workspace.str() + R"("}})");
  EXPECT_TRUE(r->FilesCreated.empty()) << "the file keys are looked for at the top level only";
  EXPECT_TRUE(provider->requests().empty());
  EXPECT_EQ(audits(), 1);
  EXPECT_NE(log.line("dispatching task to local agent").find(R"("agent_id":"dev","agent_name":"名字","skills":["echo_code"])"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.line("executing via skill").find(R"("skill":"echo_code","task":"页面")"), std::string::npos) << log.text();
}

TEST_F(AdapterTest, TheBuiltInCodeExecutorSkillFallsBackToTheCodeExecutor) {
  // The tool's execute needs "code", which a task never brings: a failed result.
  addSkill("code_executor", R"({"name":"code_executor","action":"execute"})", true);
  addAgent("dev", {"code_executor"});
  auto r = adapter()->ExecuteTask(bg(), "dev", "页面", "write the code", 30s);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Success) << r->Error;
  EXPECT_EQ(r->Output, "HTML file ready at: " + (workspace.path() / "页面").string());
  EXPECT_EQ(r->FilesCreated, std::vector<std::string>{(workspace.path() / "页面" / "index.html").string()});
  // The failed skill run is audited as well, so the fallback does not hide that it took place.
  EXPECT_EQ(audits(), 1);
  EXPECT_NE(log.line("executing via skill").find(R"("skill":"code_executor","task":"页面")"), std::string::npos)
      << log.text();
  EXPECT_NE(log.line("skill execution failed, falling back to code executor").find(R"("skill":"code_executor")"),
            std::string::npos)
      << log.text();
  // The model is asked once, by the fallback; the skill attempt itself asks nothing.
  EXPECT_EQ(provider->requests().size(), 1u);
}

TEST_F(AdapterTest, ASkillThatCannotRunFallsBackWithItsError) {
  addSkill("code_executor", "name: code_executor\n", false);  // the start-up row: YAML
  addAgent("dev", {"code_executor"});
  auto r = adapter()->ExecuteTask(bg(), "dev", "t", "code it", 30s);
  ASSERT_TRUE(r && r->Success);
  // The definition is YAML where JSON is expected, so it fails at parsing, before there is a run
  // to audit. The task still succeeds through the code executor.
  EXPECT_EQ(audits(), 0);
  EXPECT_NE(log.text().find(R"("error":"parse definition for code_executor: unmarshal skill definition: )"),
            std::string::npos);
}

TEST_F(AdapterTest, WithoutAFittingSkillOrAnyExecutor) {
  addAgent("dev", {"code_executor"});
  // 代码 alone is not in the skill's name, so no skill fits: the code executor runs.
  auto direct = adapter()->ExecuteTask(bg(), "dev", "t", "写代码", 30s);
  ASSERT_TRUE(direct && direct->Success);
  EXPECT_EQ(log.text().find("executing via skill"), std::string::npos);

  // With neither executor the adapter can still be built. The agent is found first, and then the
  // task fails with an error that names it.
  auto none = NewLocalAdapter(registry, nullptr, nullptr, log.logger);
  auto r = none->ExecuteTask(bg(), "dev", "t", "写代码", 30s);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Success);
  EXPECT_EQ(r->Error, "no executor available for agent dev");
  // Health depends on the registry alone: this adapter has no executor and still passes, while the
  // one below without a registry fails.
  EXPECT_TRUE(none->HealthCheck(bg()));
  EXPECT_EQ(none->Platform(), "local");
  EXPECT_FALSE(NewLocalAdapter(nullptr, nullptr, nullptr, log.logger)->HealthCheck(bg()));
}

TEST_F(AdapterTest, ThePerCallWorkspaceReachesTheSkillAndTheCodeExecutor) {
  // Three folders are in play: the one the code executor was built with, the one set on the
  // adapter, and the one passed with the call. The last must win over both others, on the skill
  // path and on the code path.
  service::testing::TempDir adapterDefault, callers;
  addSkill("echo_code", R"({"name":"echo_code","action":"run"})", true);
  addSkill("code_executor", R"({"name":"code_executor","action":"execute"})", true);
  addAgent("echo", {"echo_code"});
  addAgent("coder", {"code_executor"});
  auto a = adapter();
  a->SetWorkspace(adapterDefault.str());

  auto viaSkill = a->ExecuteTask(bg(), "echo", "页面", "write some code", 30s, callers.str());
  ASSERT_TRUE(viaSkill && viaSkill->Success) << (viaSkill ? viaSkill->Error : viaSkill.error().message());
  EXPECT_NE(viaSkill->Output.find(R"("workspace_root":")" + callers.str() + "\""), std::string::npos)
      << viaSkill->Output;

  // The built-in skill cannot run a task, so the code executor writes it.
  auto viaCode = a->ExecuteTask(bg(), "coder", "页面", "write the code", 30s, callers.str());
  ASSERT_TRUE(viaCode && viaCode->Success) << (viaCode ? viaCode->Error : viaCode.error().message());
  EXPECT_EQ(viaCode->FilesCreated, std::vector<std::string>{(callers.path() / "页面" / "index.html").string()});
  EXPECT_TRUE(fs::exists(callers.path() / "页面" / "index.html"));
  // Checks both losing folders, so a second copy written to either would be noticed.
  EXPECT_FALSE(fs::exists(adapterDefault.path() / "页面"));
  EXPECT_FALSE(fs::exists(workspace.path() / "页面"));
}

TEST(FindMatchingSkill, NamesAndKeywordsInOrder) {
  struct Case {
    std::vector<std::string> skills;
    const char* text;
    const char* picked;
  };
  // Case does not matter, and a match works in both directions: "frontend" finds the longer name
  // "frontend_builder", and "frontend work" finds the shorter "Frontend". Empty text picks the
  // first skill. Chinese words match a skill whose own name contains them, as 数据 does in 数据分析, but
  // are not translated: 代码 does not find code_executor. If nothing fits, the result is an empty
  // string.
  const Case cases[] = {
      {{"code_executor"}, "Write the CODE", "code_executor"},
      {{"code_executor"}, "写代码", ""},
      {{"web_search", "file_reader"}, "", "web_search"},
      {{"Frontend"}, "frontend work", "Frontend"},
      {{"frontend_builder"}, "frontend", "frontend_builder"},
      {{"data_parse", "html_writer"}, "an html page", "html_writer"},
      {{"data_parse", "html_writer"}, "数据 and html", "html_writer"},
      {{"数据分析"}, "处理数据", "数据分析"},
      {{"reviewer"}, "please review", "reviewer"},
      {{"shell"}, "deploy it", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(findMatchingSkill(c.skills, c.text), c.picked) << c.text;
}

TEST(ExtractFilesFromSkillResult, TopLevelFileKeysOnly) {
  EXPECT_TRUE(extractFilesFromSkillResult(nullptr).empty());
  SkillResult r;
  r.Output = {{"files", Value(Value::List{Value("a"), Value("b")})},
              {"file", Value("c")},
              {"path", Value("")},
              {"workspace", Value("w")},
              {"result", Value(Value::Map{{"file", Value("nested")}})}};
  // The list under "files" comes first, then the single-value keys. The empty "path" is skipped,
  // and the "file" nested under "result" is not looked at.
  EXPECT_EQ(extractFilesFromSkillResult(&r), (std::vector<std::string>{"a", "b", "c", "w"}));
  // One entry that is not a string discards the whole list, so "a" is lost with it, while the
  // other keys still count.
  r.Output = {{"files", Value(Value::List{Value("a"), Value(1)})}, {"path", Value("p")}};
  EXPECT_EQ(extractFilesFromSkillResult(&r), std::vector<std::string>{"p"});
}

}  // namespace
}  // namespace orbilune::agent
