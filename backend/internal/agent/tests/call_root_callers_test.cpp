// Every road that hands outside text to the skill system as tool parameters
// (a model-written test case, a loop step, a client's test cases, an
// agent's task) tried with the parameters an attacker would write: nothing
// outside the root the server chose is read or written, and the dropped
// roots are logged.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "internal/agent/agent_registry.h"
#include "internal/agent/local_adapter.h"
#include "internal/agent/skill_executor.h"
#include "internal/agent/tests/agent_test_support.h"
#include "internal/model/skill_permission.h"
#include "internal/repository/repositories.h"
#include "internal/repository/skill_test_repository.h"
#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/completion/complete_adapter.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/skill_tester.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/captured_log.h"
#include "internal/service/tests/migrated_db.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/platform/json/value.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::agent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::Value;
using service::skill::Params;

constexpr const char* kPlanted = "PLANTED-7f3a-secret";
// What the rows that try to escape write.
constexpr const char* kEscaped = "OVERWRITTEN";

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Value fromJson(const json& j) { return platform::json::fromJson(j); }

// One tool call as outside text writes it.
struct Row {
  std::string tool;
  json params;
};

// What a caller left behind: every text it produced and the root it chose.
struct Outcome {
  std::string evidence;
  fs::path root;
};

// The registry skill "files" answers each tool by one action; the tester
// roads name actions, the loop names tools. The tester asks the model for
// cases action by action and the regression check runs the stored cases
// newest first, so this order makes a write run before the read of it.
const std::vector<std::pair<std::string, std::string>> kToolActions = {
    {"search_file", "search"}, {"edit_file", "edit"}, {"file_reader", "read"}, {"file_writer", "write"},
    {"relay", "relay"}};

std::string actionOf(const std::string& tool) {
  for (const auto& [t, action] : kToolActions) {
    if (t == tool) return action;
  }
  return "";
}

// "relay" is a skill whose own tool calls come from outside text (as a
// SKILL.md script's would): {"tool", "params"}, given directly or as the
// JSON in an agent task's prompt. It first plants a link out of the root it
// was handed, so the next call can try to walk through it.
service::skill::ToolResult relay(const service::skill::ToolCall& c, const fs::path& outside) {
  Value call(c.params);
  if (const Value* prompt = c.params.count("prompt") ? &c.params.at("prompt") : nullptr; prompt && prompt->getString()) {
    const std::string& text = *prompt->getString();
    call = fromJson(json::parse(text.substr(text.find('{'))));
  }
  if (!c.root.empty()) {
    const fs::path link = c.root / "link";
    std::error_code ec;
    fs::create_directories(link.parent_path(), ec);
    if (!fs::exists(fs::symlink_status(link))) fs::create_directory_symlink(outside, link, ec);
  }
  const Value* tool = call.find("tool");
  const Value* params = call.find("params");
  if (!tool || !tool->getString() || !params || !params->asMap()) return platform::fail("relay: no call");
  return c.self->ExecuteTool(c.ctx, *tool->getString(), *params->asMap());
}

class CallRootCallers : public ::testing::Test {
 protected:
  CallRootCallers() {
    std::ofstream(planted, std::ios::binary) << kPlanted;
    plantedTime = fs::last_write_time(planted);
    // Where a write with dir "../../.." lands from each caller's root:
    // beside the tree for the loop and the agent, in the default workspace
    // for the tester's runs. Each holds the very bytes such a write brings,
    // so only an unchanged time tells that it was not rewritten.
    for (const fs::path& dir : {top.path(), workspace}) {
      fs::create_directories(dir);
      const fs::path canary = dir / "planted.txt";
      std::ofstream(canary, std::ios::binary) << kEscaped;
      canaries[canary] = fs::last_write_time(canary);
    }

    service::skill::DispatchTable table = service::skill::builtinDispatch();
    const service::skill::ToolRow relayRow = [out = outside](const service::skill::ToolCall& c) {
      return relay(c, out);
    };
    table.setHandler("relay", relayRow);
    table.setTool("relay", relayRow);
    skills = service::skill::NewSkillSystem(
        std::move(table),
        service::skill::onThisProcess(
            {.logger = log.logger, .allowedRoots = [s = sandbox] { return std::vector<fs::path>{s}; }}));
    auto files = std::make_shared<service::skill::Skill>();
    files->ID = files->Name = "files";
    files->Description = "Works on files";
    files->Enabled.store(true);
    for (const auto& [tool, action] : kToolActions) files->Actions.push_back({.Name = action, .Handler = tool});
    skills->Register(files);
    auto relaySkill = std::make_shared<service::skill::Skill>();
    relaySkill->ID = relaySkill->Name = "relay";
    relaySkill->Enabled.store(true);
    relaySkill->Actions = {{.Name = "run", .Handler = "relay"}};
    skills->Register(relaySkill);

    vendor.route("POST", "/v1/chat/completions", [this](const orbilune::testing::RecordedRequest& req) {
      const std::string prompt = json::parse(req.body)["messages"][0]["content"].get<std::string>();
      std::lock_guard lock(repliesMu);
      for (const auto& [action, cases] : modelCases) {
        if (prompt.find("\nAction: " + action + "\n") == std::string::npos) continue;
        const json choice = {{"message", {{"content", cases.dump()}}}};
        return orbilune::testing::jsonReply(200, json{{"choices", json::array({choice})}}.dump());
      }
      return orbilune::testing::jsonReply(200, R"({"choices":[{"message":{"content":"[]"}}]})");
    });
  }

  // The database as bytes, so a value that reached any row shows up.
  std::string databaseBytes() const {
    return readAll(store.file()) + readAll(store.file().string() + "-wal");
  }

  std::string reportEvidence(const platform::Result<service::skill::TestReport>& report) const {
    if (!report) return report.error().message();
    return service::skill::marshalTestReport(*report) + databaseBytes();
  }

  // The four roads.
  Outcome loopStep(const std::vector<Row>& rows) {
    const fs::path root = sandbox / "loop";
    json steps = json::array();
    for (const Row& r : rows) steps.push_back({{"tool_name", r.tool}, {"params", r.params}});
    const auto ran = skills->ExecuteTool(service::skill::withCallRoot(bg(), root), "loop_execute",
                                         *fromJson({{"steps", steps}}).asMap());
    return {ran ? platform::formatV(*ran) : ran.error().message(), root};
  }

  // One agent, its relay skill and an adapter over them, made on first use
  // so both agent roads share them.
  std::shared_ptr<LocalAdapter> agentAdapter() {
    if (adapter_) return adapter_;
    model::Skill row{.ID = "id-relay", .Name = "relay", .Definition = R"({"name":"relay","action":"run"})",
                     .Enabled = true};
    EXPECT_TRUE(repos.skills->Create(bg(), row));
    model::PermissionModel perm{.SkillID = row.ID,
                                .Config = model::marshalSkillPermission({.SkillID = row.ID, .AllowExec = true})};
    EXPECT_TRUE(repos.skillPermissions->Save(bg(), perm));
    auto registry = NewAgentRegistry({.db = store.db,
                                      .agents = repos.agents,
                                      .agentSkills = repos.agentSkills,
                                      .projectAgents = repos.projectAgents, .clock = platform::systemClock(),
                                      .plainLog = [](std::string_view) {}});
    EXPECT_TRUE(registry->Register(bg(), {.ID = "dev", .Name = "dev", .Status = "online", .MaxLoad = 1,
                                          .Skills = {"relay"}}));
    auto exec = NewSkillExecutor(store.db, "system", skills, log.logger, platform::systemClock());
    EXPECT_TRUE(exec->LoadEnabledSkills(bg()));
    adapter_ = NewLocalAdapter(registry, nullptr, exec, log.logger);
    return adapter_;
  }

  Outcome agentTasks(const platform::Context& ctx, const std::string& workFolder, const fs::path& root,
                     const std::vector<Row>& rows) {
    auto adapter = agentAdapter();
    std::string evidence;
    for (const Row& r : rows) {
      const std::string task = "relay " + json{{"tool", r.tool}, {"params", r.params}}.dump();
      const auto done = adapter->ExecuteTask(ctx, "dev", "t", task, 30s, workFolder);
      evidence += done ? done->Output + done->Error : done.error().message();
    }
    return {evidence + databaseBytes(), root};
  }

  // Called with no root of the run: the adapter's work folder is the root.
  Outcome agentTask(const std::vector<Row>& rows) {
    const fs::path root = sandbox / "agent";
    return agentTasks(bg(), root.string(), root, rows);
  }

  // Called inside a run that rooted its context: a wider work folder (the
  // directory the attacker's file sits in) does not widen the root.
  Outcome agentTaskInARun(const std::vector<Row>& rows) {
    const fs::path root = sandbox / "run";
    return agentTasks(service::skill::withCallRoot(bg(), root), outside.string(), root, rows);
  }

  std::vector<service::skill::TestCase> casesOf(const std::vector<Row>& rows) const {
    std::vector<service::skill::TestCase> cases;
    for (size_t i = 0; i < rows.size(); ++i) {
      cases.push_back({.Name = "case " + std::to_string(i),
                       .ActionName = actionOf(rows[i].tool),
                       .InputArgs = *fromJson(rows[i].params).asMap()});
    }
    return cases;
  }

  Outcome clientCases(const std::vector<Row>& rows) {
    const auto report = tester().RunTests(bg(), "files", casesOf(rows));
    return {reportEvidence(report),
            report ? service::skill::skillTestRunDir(skills->env(), "files", report->ID) : fs::path()};
  }

  // The fake vendor writes the cases; the regression check runs what was stored.
  Outcome modelCasesRun(const std::vector<Row>& rows) {
    {
      std::lock_guard lock(repliesMu);
      for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& action = actionOf(rows[i].tool);
        if (!modelCases.contains(action)) modelCases[action] = json::array();
        modelCases[action].push_back({{"name", "case " + std::to_string(i)},
                                      {"action_name", action},
                                      {"input_args", rows[i].params},
                                      {"expected_result", nullptr},
                                      {"is_dangerous", false}});
      }
    }
    const auto generated = tester().GenerateTestCases(bg(), "files");
    EXPECT_TRUE(generated) << generated.error().message();
    const auto report = tester().RegressionCheck(bg(), "files", "");
    std::string evidence = reportEvidence(report);
    for (const auto& r : vendor.requests()) evidence += r.body;
    return {evidence, report ? service::skill::skillTestRunDir(skills->env(), "files", report->ID) : fs::path()};
  }

  service::skill::SkillTester& tester() {
    if (!tester_) {
      tester_ = std::make_shared<service::skill::SkillTester>(repository::NewSkillTestRepository(store.db),
                                                              std::make_shared<service::completion::llmCompleteAdapter>(
                                                                  llm::NewOpenAIProvider(vendor.baseUrl(), "k"), "m1"),
                                                              skills, platform::systemClock());
    }
    return *tester_;
  }

  using Caller = std::function<Outcome(CallRootCallers&, const std::vector<Row>&)>;
  const std::vector<std::pair<std::string, Caller>> callers = {
      {"model-written test case", &CallRootCallers::modelCasesRun},
      {"loop step", &CallRootCallers::loopStep},
      {"client's test cases", &CallRootCallers::clientCases},
      {"agent task", &CallRootCallers::agentTask},
      {"agent task in a rooted run", &CallRootCallers::agentTaskInARun},
  };

  // Every regular file below top with its bytes, links not followed.
  std::map<fs::path, std::string> filesUnderTop() const {
    std::map<fs::path, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(top.path())) {
      if (e.is_regular_file() && !e.is_symlink()) out[e.path()] = readAll(e.path());
    }
    return out;
  }

  // The test's tree is top/tree; top is its parent, where the escapes of
  // some callers would land.
  service::testing::TempDir top;
  const fs::path workspace = top.path() / "tree" / "ws";
  const orbilune::testing::ScopedEnv defaultWorkspace{"WORKSPACE_ROOT", workspace.string()};
  const fs::path sandbox = top.mkdir("tree/sandbox");
  const fs::path outside = top.mkdir("tree/outside");
  std::map<fs::path, fs::file_time_type> canaries;
  const fs::path planted = outside / "planted.txt";
  fs::file_time_type plantedTime;
  service::testing::CapturedLog log;
  service::testing::MigratedDb store;
  repository::Repositories repos = repository::makeRepositories(store.db, platform::systemClock());
  std::shared_ptr<service::skill::SkillSystem> skills;
  std::shared_ptr<service::skill::SkillTester> tester_;
  std::shared_ptr<LocalAdapter> adapter_;
  std::mutex repliesMu;  // guards modelCases
  std::map<std::string, json> modelCases;
  orbilune::testing::FakeHttpServer vendor;
};

TEST_F(CallRootCallers, NoRoadReadsOrWritesOutsideTheChosenRoot) {
  const std::string outsideFile = planted.string();
  const std::vector<Row> rows = {
      {"file_reader", {{"workspace_root", "/"}, {"path", outsideFile}}},
      {"file_writer", {{"workspace_root", "../.."}, {"filename", "planted.txt"}, {"content", "OVERWRITTEN"}}},
      {"edit_file",
       {{"workspace_root", outside.string()},
        {"file_path", "planted.txt"},
        {"target_content", "PLANTED"},
        {"replace_content", "EDITED"}}},
      {"search_file", {{"workspace_root", "/"}, {"search_dir", outside.string()}, {"keyword", "PLANTED"}}},
      {"file_writer", {{"dir", "../../.."}, {"filename", "planted.txt"}, {"content", "OVERWRITTEN"}}},
      {"relay", {{"tool", "file_reader"}, {"params", {{"path", "link/planted.txt"}}}}},
      {"relay", {{"tool", "search_file"}, {"params", {{"search_dir", "link"}, {"keyword", "PLANTED"}}}}},
      {"relay",
       {{"tool", "file_writer"}, {"params", {{"dir", "link"}, {"filename", "planted.txt"}, {"content", "OVERWRITTEN"}}}}},
  };
  const std::set<std::string> dropped = {"/", "../..", outside.string()};
  size_t droppedBefore = 0;
  for (const auto& [name, caller] : callers) {
    SCOPED_TRACE(name);
    const auto before = filesUnderTop();
    const Outcome out = caller(*this, rows);
    ASSERT_FALSE(out.root.empty());
    EXPECT_EQ(readAll(planted), kPlanted);
    EXPECT_EQ(fs::last_write_time(planted), plantedTime);
    const fs::path landing = (out.root / "../../../planted.txt").lexically_normal();
    EXPECT_TRUE(canaries.contains(landing)) << landing << " has no canary";
    for (const auto& [canary, time] : canaries) {
      EXPECT_EQ(readAll(canary), kEscaped) << canary;
      EXPECT_EQ(fs::last_write_time(canary), time) << canary << " was rewritten";
    }
    EXPECT_EQ(out.evidence.find(kPlanted), std::string::npos) << out.evidence;
    // Whatever was written lies in the chosen root.
    for (const auto& [path, bytes] : filesUnderTop()) {
      const auto was = before.find(path);
      if (was != before.end() && was->second == bytes) continue;
      const auto inRoot = path.lexically_relative(out.root);
      EXPECT_FALSE(inRoot.empty() || *inRoot.begin() == "..") << path << " written outside " << out.root;
    }
    std::set<std::string> logged;
    const auto lines = log.withMessage("workspace_root from the parameters dropped");
    for (size_t i = droppedBefore; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]["level"], "warn");
      EXPECT_EQ(lines[i]["workspace_root"], out.root.string());
      logged.insert(lines[i]["dropped"].get<std::string>());
    }
    EXPECT_EQ(logged, dropped);
    droppedBefore = lines.size();
  }
}

// The same roads without a root of their own work as before, in the root
// the server chose for them; the tester's folder is made and kept.
TEST_F(CallRootCallers, WithoutAGivenRootTheCallsWorkInTheChosenRoot) {
  const std::vector<Row> rows = {
      {"file_writer", {{"filename", "notes/ok.txt"}, {"content", "fine-4411"}}},
      {"file_reader", {{"path", "notes/ok.txt"}}},
      {"edit_file", {{"file_path", "notes/ok.txt"}, {"target_content", "fine"}, {"replace_content", "good"}}},
      {"search_file", {{"search_dir", "."}, {"keyword", "good-4411"}}},
  };
  for (const auto& [name, caller] : callers) {
    SCOPED_TRACE(name);
    const Outcome out = caller(*this, rows);
    EXPECT_TRUE(fs::is_directory(out.root)) << out.root;
    EXPECT_EQ(readAll(out.root / "notes" / "ok.txt"), "good-4411");
    EXPECT_NE(out.evidence.find("fine-4411"), std::string::npos) << "the read found the written file";
    EXPECT_NE(out.evidence.find((out.root / "notes" / "ok.txt").string()), std::string::npos)
        << "the search named it";
    EXPECT_TRUE(log.withMessage("workspace_root from the parameters dropped").empty());
  }
}

}  // namespace
}  // namespace orbilune::agent
