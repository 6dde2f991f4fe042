// A collaboration run of the real binary, started from a room: the
// requirement is confirmed, planned by a fake OpenAI-format vendor, stored,
// run and reported, with every step reaching the room as a chat text and
// an event.

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/dead_end_port.h"
#include "tests/harness/db_view.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/ws_test_client.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// Runs the server against a fake model vendor and follows a collaboration from the chat that asks
// for it to its final report. A test writes the plan the vendor will give, points the server's
// config at that vendor, starts the server and lets startRun confirm the requirement over a
// WebSocket. The frames that follow are gathered up to the report and turned into short strings,
// whose order is checked next to the database rows, the files and the requests the vendor
// recorded. Gates hold back vendor replies where a test must look at, or stop, a run in progress.
// The later tests let a plan run shell commands and check what these can read and that they end
// with the server.
std::string stepCompletion(const std::string& content) {
  return json{{"model", "m"},
              {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}}}
      .dump();
}

bool has(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

// Answers by the prompt: the clarification, the skill generator (down), the
// plan, the code, the judge and the report each by a marker of their own.
struct PlanVendor {
  explicit PlanVendor(std::string plan, std::shared_ptr<ReplyGate> codeGate = nullptr, std::string replan = "{}") {
    // The first matching marker decides, so the order of the checks matters. The clarification is
    // known by the first message of the request, the other prompts by the last one. The strings
    // and the gate are captured by value, because the handler goes on answering after the
    // constructor has returned.
    fake.route("POST", "/v1/chat/completions", [plan, codeGate, replan](const RecordedRequest& r) {
      const auto body = json::parse(r.body);
      const std::string first = body["messages"][0]["content"];
      const std::string last = body["messages"].back()["content"];
      if (has(first, "你的唯一职责")) return jsonReply(200, stepCompletion("【需求澄清】请确认以下几点：1. 样式"));
      if (has(last, "You are a skill code generator")) return jsonReply(500, R"({"error":{"message":"no"}})");
      if (has(last, "你是一个任务分解专家")) return jsonReply(200, stepCompletion(plan));
      if (has(last, "你是一个智能代码助手")) {
        // The code is JSON inside JSON: this object is dumped to text and becomes the content of
        // the completion, which is dumped again. Its files entry satisfies the output-schema
        // checks that the plans below ask for.
        const std::string code =
            json{{"action", "generate"}, {"language", "html"}, {"files", {{"index.html", "<html>计算器</html>"}}}}
                .dump();
        auto reply = jsonReply(200, stepCompletion(code));
        // Without a gate the code is answered at once. With one, the request stays open until the
        // gate opens, and the run waits with it.
        return codeGate ? heldReply(codeGate, reply) : reply;
      }
      if (has(last, "请判断任务输出是否满足验证标准")) return jsonReply(200, stepCompletion("PASS: fine"));
      if (has(last, "## 原始任务定义")) return jsonReply(200, stepCompletion(replan));
      // Prompts that match no marker, the report's among them, get this text, so a new kind of
      // prompt is answered with it as well until it has a branch of its own.
      return jsonReply(200, stepCompletion("摘要"));
    });
  }
  FakeHttpServer fake;
  DeadEndPort market;  // the skill market: refused at once
};

std::string twoTaskPlan() {
  // task-2 lists task-1 as a dependency and so has to wait for it. The empty list is spelled
  // json::array() because empty braces would not produce an array. Both tasks pass when their
  // result has the keys files and output, whatever the values are.
  return json{{"tasks",
               {{{"id", "task-1"},
                 {"name", "页面"},
                 {"description", "生成计算器页面 index.html"},
                 {"agent_type", "frontend"},
                 {"dependencies", json::array()},
                 {"estimated_duration_ms", 60000},
                 {"verification", {{"type", "output-schema"}, {"schema", {{"files", ""}, {"output", ""}}}}}},
                {{"id", "task-2"},
                 {"name", "检查"},
                 {"description", "检查页面"},
                 {"agent_type", "qa"},
                 {"dependencies", {"task-1"}},
                 {"estimated_duration_ms", 60000},
                 {"verification", {{"type", "output-schema"}, {"schema", {{"files", ""}, {"output", ""}}}}}}}},
              {"intent", "做一个计算器"}}
      .dump();
}

std::string config(const PlanVendor& vendor, const TempServerDir& dir) {
  // The vendor must exist before the config is written, since its base URL goes into the text. The
  // workspace lies under the test's own directory, where the generated page is looked up later.
  return "llm:\n  provider: openai\n  api_key: sk-x\n  base_url: " + vendor.fake.baseUrl() +
         "\nsandbox:\n  workspace_dir: " + (dir.root() / "ws").string() +
         "\nmarket:\n  clawhub_url: " + vendor.market.url() + "\n";
}

// Joins the room, states the requirement and confirms it.
void startRun(WsTestClient& c, uint16_t port) {
  // A failed ASSERT in a helper returns from the helper alone; the calling test goes on and fails
  // at its later checks.
  ASSERT_TRUE(c.connect(port));
  ASSERT_TRUE(c.sendText(R"({"type":"join","room":"p1"})"));
  ASSERT_TRUE(c.sendText(R"({"type":"chat","room":"p1","content":"帮我做一个计算器","seq":1})"));
  // Reading up to the clarification does two things: the confirmation isn't sent before the
  // requirement has been answered, and the frames collected afterwards begin with the reply to the
  // confirmation.
  while (auto frame = c.receiveText()) {
    if (json::parse(*frame)["type"] == "ai_reply") break;
  }
  ASSERT_TRUE(c.sendText(R"({"type":"chat","room":"p1","content":"好的","seq":2})"));
}

// The frames up to the run's report; each is checked by `onFrame` as it comes.
std::vector<json> framesUntilReport(WsTestClient& c, const std::function<void(const json&)>& onFrame = {}) {
  std::vector<json> out;
  // The loop also ends when no frame comes for 30 s. The list then lacks the report, or is empty,
  // which is why callers check that it isn't empty and look at the type of its last frame.
  while (auto frame = c.receiveText(std::chrono::seconds(30))) {
    auto j = json::parse(*frame);
    if (onFrame) onFrame(j);
    out.push_back(j);
    if (j["type"] == "collab_report") break;
  }
  return out;
}

TEST(CollaborationRunE2E, AConfirmedRequirementIsPlannedStoredAnnouncedAndReported) {
  // The gate keeps the first task from finishing before the rows are read. The plan event triggers
  // the query, and just after it the gate opens, so both rows are still seen as pending.
  auto codeGate = std::make_shared<ReplyGate>();
  PlanVendor vendor(twoTaskPlan(), codeGate);
  TempServerDir dir;
  dir.setConfigYaml(config(vendor, dir));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.waitForMessage("collaboration orchestrator initialized with auto-skill creation"));
  // The orchestrator adopts start-up's adapter rather than building its own.
  int attached = 0;
  for (const auto& line : server.logLines()) attached += line.message() == "skill executor attached to local adapter";
  EXPECT_EQ(attached, 1);

  WsTestClient client;
  startRun(client, dir.port());
  std::vector<std::string> rowsAtPlan;
  const auto frames = framesUntilReport(client, [&](const json& f) {
    if (f["type"] != "collab_think") return;
    // The rows as the plan left them; the code replies wait until now.
    rowsAtPlan = DbView(dir.cfgDir() / "orbilune.db")
                     .column("SELECT id || '|' || project_id || '|' || type || '|' || priority || '|' || status "
                             "FROM tasks ORDER BY id");
    codeGate->open();
  });
  // Opens the gate once more for a run whose plan event never came, so that no vendor reply stays
  // held while the test is torn down.
  codeGate->open();
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(frames.back()["type"], "collab_report");

  // Seven frames are needed for the indexes below. Frame 0 answers the confirmation and has no
  // event; after it, texts and events alternate: text 1 with event 2, 3 with 4, 5 with 6.
  ASSERT_GE(frames.size(), 7u);
  EXPECT_EQ(frames[0]["type"], "ai_reply");
  EXPECT_EQ(frames[0]["content"], "收到确认！开始执行任务，我将协调各个 Agent 协作完成...");
  EXPECT_EQ(frames[1]["type"], "ai_reply");
  EXPECT_EQ(frames[1]["content"], "📋 收到任务，正在分析需求并规划执行步骤...\n\n> 帮我做一个计算器");
  EXPECT_EQ(frames[2]["type"], "");
  const std::string runID = frames[2]["run_id"];
  EXPECT_EQ(runID.size(), 36u);
  EXPECT_EQ(frames[3]["content"], "🤔 正在拆解任务...");
  EXPECT_EQ(frames[4]["type"], "collab_thinking");
  EXPECT_EQ(frames[5]["content"], "✅ 任务已拆解为 2 个步骤：\n1. 【页面】生成计算器页面 index.html\n2. 【检查】检查页面 (依赖: task-1)");
  EXPECT_EQ(frames[6]["type"], "collab_think");
  ASSERT_EQ(frames[6]["data"]["tasks"].size(), 2u);
  // Every chat text comes just before its event, both with the one time.
  for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
    if (frames[i]["type"] != "ai_reply") continue;
    ASSERT_TRUE(frames[i + 1].contains("run_id")) << i;
    EXPECT_EQ(frames[i + 1]["data"]["message"], frames[i]["content"]);
    EXPECT_EQ(frames[i + 1]["timestamp"], frames[i]["time"]);
    EXPECT_EQ(frames[i + 1]["run_id"], runID);
  }

  // A row's id joins the run id and the plan's task id, so task-1 of another run gets a different
  // key. The project_id column holds the run id here, not the room p1.
  EXPECT_EQ(rowsAtPlan, (std::vector<std::string>{runID + ":task-1|" + runID + "|collaboration|5|pending",
                                                  runID + ":task-2|" + runID + "|collaboration|5|pending"}));
  const auto& report = frames.back()["data"]["report"];
  EXPECT_EQ(report["metrics"]["total_tasks"], 2);
  EXPECT_EQ(report["run_id"], runID);
  EXPECT_EQ(server.stop(), 0);
}

// A → B, both without an agent (no dev teams): A is an html page checked by
// its output keys, B is judged by the model.
std::string chainPlan() {
  json plan = json::parse(twoTaskPlan());
  // Just the check of the second task is replaced; its dependency on the first stays, which keeps
  // the two in sequence.
  plan["tasks"][1]["verification"] = {{"type", "llm-judge"}, {"criteria", "页面可用"}};
  return plan.dump();
}

// Chat texts carry no run_id and are dropped, leaving the events from index `from` on. A missing
// verdict or message becomes an empty field: a dispatch reads "collab_dispatch||text", with two
// bars in a row.
std::vector<std::string> eventCourse(const std::vector<json>& frames, std::size_t from) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < frames.size(); ++i) {
    if (!frames[i].contains("run_id")) continue;
    out.push_back(frames[i]["type"].get<std::string>() + "|" + frames[i]["data"].value("verdict", "") + "|" +
                  frames[i]["data"].value("message", ""));
  }
  return out;
}

TEST(CollaborationRunE2E, APlanRunsInWavesIsVerifiedRegisteredRecordedAndReported) {
  PlanVendor vendor(chainPlan());
  TempServerDir dir;
  dir.setConfigYaml(config(vendor, dir));
  dir.installMigrations();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());

  WsTestClient client;
  startRun(client, dir.port());
  const auto frames = framesUntilReport(client);
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(frames.back()["type"], "collab_report");
  std::size_t planned = 0;
  while (planned < frames.size() && frames[planned]["type"] != "collab_think") ++planned;
  ASSERT_LT(planned, frames.size());

  const std::string runID = frames[planned]["run_id"];
  // The whole list is compared, so an extra, missing or swapped event fails. 【检查】 starts after
  // 【页面】 has passed its check, and it has no dispatch event of its own. The text of the report is
  // taken from the frame itself, which leaves its wording open.
  EXPECT_EQ(eventCourse(frames, planned + 1),
            (std::vector<std::string>{
                "collab_dispatch||📢 任务【页面】等待分配 Agent...",
                "collab_execute||🔧 **@(未分配)** 开始执行【页面】...\n> 生成计算器页面 index.html",
                "collab_execute|success|✅ **@(未分配)** 完成【页面】",
                "collab_verify|pass|✅ 【页面】验收通过",
                "collab_execute||🔧 **@(未分配)** 开始执行【检查】...\n> 检查页面",
                "collab_execute|success|✅ **@(未分配)** 完成【检查】",
                "collab_verify|pass|✅ 【检查】验收通过",
                "collab_report||" + frames.back()["data"]["message"].get<std::string>(),
            }));
  const auto& report = frames.back()["data"]["report"];
  EXPECT_EQ(report["status"], "success");
  EXPECT_EQ(report["metrics"]["completed"], 2);

  // The code went into the run's sandbox, and the model judged B.
  const auto page = dir.root() / "ws" / "页面" / "index.html";
  EXPECT_TRUE(std::filesystem::exists(page));
  // The loop skips requests that aren't for the judge and would pass if there were none, so the
  // flag records that one was really seen.
  bool judged = false;
  for (const auto& r : vendor.fake.requests()) {
    const auto body = json::parse(r.body);
    if (!has(body["messages"].back()["content"], "请判断任务输出是否满足验证标准")) continue;
    judged = true;
    EXPECT_EQ(body["model"], "default");
    EXPECT_EQ(body["temperature"], 0);
    EXPECT_EQ(body["max_tokens"], 512);
  }
  EXPECT_TRUE(judged);

  const DbView db(dir.cfgDir() / "orbilune.db");
  EXPECT_EQ(db.column("SELECT status FROM tasks WHERE project_id = '" + runID + "' ORDER BY id"),
            (std::vector<std::string>{"verified", "verified"}));
  for (const auto& result : db.column("SELECT result FROM tasks WHERE project_id = '" + runID + "'")) {
    EXPECT_TRUE(json::parse(result).contains("files")) << result;
  }
  // Artifacts are filed under the room, p1, while the task rows above are found by the run id.
  EXPECT_EQ(db.column("SELECT project_id || '|' || category || '|' || name || '|' || file_path FROM project_artifacts "
                      "WHERE file_path = '" + page.string() + "'"),
            (std::vector<std::string>{"p1|代码|index.html|" + page.string()}));
  // The experience entry is written beside the report.
  std::vector<std::string> experience;
  // The entry may still be missing when the report arrives, so the table is polled up to 100 times
  // at 50 ms, about 5 s, and the loop stops at the first row found.
  for (int i = 0; i < 100 && experience.empty(); ++i) {
    experience = db.column("SELECT category || '|' || title || '|' || verified FROM experience_lib");
    if (experience.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(experience, (std::vector<std::string>{"workflow_success|做一个计算器|1"}));
  EXPECT_EQ(server.stop(), 0);
}

// The id serves as the name too, so the task shows up as 【a】 in the messages, with "生成 a" as its
// description. Tasks made here depend on nothing and can start side by side.
json plannedTask(const std::string& id, json verification) {
  return {{"id", id},
          {"name", id},
          {"description", "生成 " + id},
          {"agent_type", "frontend"},
          {"dependencies", json::array()},
          {"verification", std::move(verification)}};
}

// The run's events as "type|verdict|message", after the plan.
std::vector<std::string> runCourse(WsTestClient& client) {
  const auto frames = framesUntilReport(client);
  // If no plan event came, planned ends at the size of the list, the course starts beyond its end
  // and the result is empty.
  std::size_t planned = 0;
  while (planned < frames.size() && frames[planned]["type"] != "collab_think") ++planned;
  return eventCourse(frames, planned + 1);
}

// An item that is absent gets the index items.size(). A check that the index is less than the size
// therefore means the item is present, and a missing item sorts after those that were found.
std::size_t at(const std::vector<std::string>& items, const std::string& item) {
  return static_cast<std::size_t>(std::find(items.begin(), items.end(), item) - items.begin());
}

TEST(CollaborationRunE2E, IndependentTasksStartTogetherBeforeAnyIsVerified) {
  // The code replies wait until all three requests are in.
  auto barrier = std::make_shared<ReplyGate>(3);
  const json check = {{"type", "output-schema"}, {"schema", {{"files", ""}}}};
  // A server that ran the tasks one after another would wait on the first held reply, the other
  // two requests would never come, and the collecting of frames would give up after its 30 s
  // without a report.
  PlanVendor vendor(json{{"tasks", {plannedTask("a", check), plannedTask("b", check), plannedTask("c", check)}}}.dump(),
                barrier);
  TempServerDir dir;
  dir.setConfigYaml(config(vendor, dir));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  WsTestClient client;
  startRun(client, dir.port());
  const auto course = runCourse(client);
  barrier->open();

  // Starts at the size of the list, the value for "not found", and drops to the earliest passed
  // check. The last comparison with the size makes sure that one was found. A start that is
  // missing has the index size() and fails against it in the loop.
  std::size_t firstVerify = course.size();
  for (const char* id : {"a", "b", "c"}) {
    firstVerify = std::min(firstVerify, at(course, std::string("collab_verify|pass|✅ 【") + id + "】验收通过"));
  }
  for (const char* id : {"a", "b", "c"}) {
    const auto start = at(course, std::string("collab_execute||🔧 **@(未分配)** 开始执行【") + id + "】...\n> 生成 " + id);
    EXPECT_LT(start, firstVerify) << id;
  }
  EXPECT_LT(firstVerify, course.size());
  EXPECT_EQ(server.stop(), 0);
}

TEST(CollaborationRunE2E, ATaskThatNeverPassesIsRetriedRePlannedAndFailedAtTheBound) {
  const json manual = {{"type", "manual"}};
  // The check type manual never passes by itself, and the new plan returns the same task
  // unchanged, so the run has no way to succeed and must stop at its own limits.
  PlanVendor vendor(json{{"tasks", {plannedTask("a", manual)}}}.dump(), nullptr,
                json{{"action", "adjust-task"}, {"adjusted_task", plannedTask("a", manual)}}.dump());
  TempServerDir dir;
  dir.setConfigYaml(config(vendor, dir));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  WsTestClient client;
  startRun(client, dir.port());
  const auto course = runCourse(client);

  const std::string start = "collab_execute||🔧 **@(未分配)** 开始执行【a】...\n> 生成 a";
  const auto retry = at(course, "collab_verify|retry|🔄 **@(未分配)** 【a】需重试：task requires manual review (第1次)");
  ASSERT_LT(retry, course.size());
  // The retry runs again at once, without a new dispatch.
  EXPECT_EQ(course[retry + 1], start);
  // Counted over the whole course, so neither the retries nor the two rounds of new planning
  // announce the task a second time.
  EXPECT_EQ(std::count(course.begin(), course.end(), "collab_dispatch||📢 任务【a】等待分配 Agent..."), 1);
  EXPECT_LT(at(course, "collab_verify|retry|🔄 **@(未分配)** 【a】需重试：task requires manual review (第2次)"),
            course.size());
  EXPECT_EQ(std::count(course.begin(), course.end(), "collab_think||🔄 【a】验收失败，需要重新规划..."), 2);
  EXPECT_LT(at(course, "collab_verify|retry-exhausted|🔄 **@(未分配)** 【a】重试次数耗尽，标记失败"), course.size());
  // A run that fails still ends with a report, and without it the frames could not have been
  // collected to their end.
  EXPECT_TRUE(course.back().starts_with("collab_report||"));
  EXPECT_EQ(DbView(dir.cfgDir() / "orbilune.db").column("SELECT status || '|' || error FROM tasks"),
            (std::vector<std::string>{"failed|rethink limit reached"}));
  EXPECT_EQ(server.stop(), 0);
}

std::string fileText(const std::filesystem::path& p) {
  // Reads bytes as they are: an environment block separates its entries with zero bytes, which a
  // std::string can hold and search past. A file that can't be opened yields an empty string.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run's test command reads the server's environment block through
// /proc/$PPID/environ and finds none of its secrets; the server itself still
// resolves a setting that names its key variable.
TEST(CollaborationRunE2E, ATestCommandCannotReadTheServersSecretsFromItsEnvironBlock) {
  const std::string key = "sk-server-own-4f9a2c7e61";
  const std::string token = "tok-deploy-7d1e90";
  TempServerDir dir;
  const std::string out = (dir.root() / "environ").string();
  // $PPID is the parent of the shell that runs the command. The block is copied to a .tmp name and
  // renamed only if cat succeeded, so the file at `out` exists only after a complete read.
  PlanVendor vendor(json{{"tasks",
                      {plannedTask("a", {{"type", "test-run"},
                                         {"test_command", "echo $PPID > '" + out + ".ppid'; cat /proc/$PPID/environ > '" +
                                                              out + ".tmp' && mv '" + out + ".tmp' '" + out + "'"}})}}}
                    .dump());
  dir.setConfigYaml(config(vendor, dir));
  ServerOptions options;
  options.env = {{"ORBILUNE_LLM_API_KEY", key}, {"DEPLOY_TOKEN", token}};
  ServerProcess server(dir, options);
  ASSERT_TRUE(server.start());
  {
    WsTestClient client;
    startRun(client, dir.port());
    // The frames themselves are not needed; waiting for the report gives the command time to
    // finish before its files are read.
    framesUntilReport(client);
  }

  ASSERT_TRUE(std::filesystem::exists(out)) << "the test command could not read /proc/$PPID/environ";
  // Shows that the block read was the server's own and not that of a process between the server
  // and the shell; the searches below would prove nothing otherwise.
  EXPECT_EQ(fileText(out + ".ppid"), std::to_string(server.pid()) + "\n");
  const std::string block = fileText(out);
  ASSERT_FALSE(block.empty());
  // PATH and the name of the key variable must be found, so the block is a real one with its names
  // in place, while the two values must be absent.
  EXPECT_NE(block.find("PATH="), std::string::npos);
  EXPECT_NE(block.find("ORBILUNE_LLM_API_KEY="), std::string::npos);
  EXPECT_EQ(block.find(key), std::string::npos);
  EXPECT_EQ(block.find(token), std::string::npos);

  // The config file gave the key sk-x. From here the setting names the variable instead, so a
  // vendor request bearing the value of `key` shows that the server still resolves it.
  const auto changed = server.probe().put("/config/llm", R"({"api_key":"$ORBILUNE_LLM_API_KEY"})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  WsTestClient chat;
  ASSERT_TRUE(chat.connect(dir.port()));
  ASSERT_TRUE(chat.sendText(R"({"type":"chat","room":"p2","content":"你好"})"));
  bool replied = false;
  while (auto frame = chat.receiveText(std::chrono::seconds(30))) {
    if ((replied = json::parse(*frame)["type"] == "ai_reply")) break;
  }
  ASSERT_TRUE(replied);
  EXPECT_EQ(vendor.fake.requests().back().header("Authorization"), "Bearer " + key);
  EXPECT_EQ(server.stop(), 0);
}

// Gone, or a zombie: the killed shell's new parent may reap it late or never.
bool processGone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return true;
  // The state letter stands two places after the bracket that closes the command name: in "123
  // (sleep) Z" the bracket is at 10 and Z at 12. The search runs from the end because the name
  // itself may contain a bracket. A line that doesn't fit this form counts as still running.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A run whose verification command backgrounds a sleep and writes the
// shell's pid and the sleep's; strays are killed when the test ends, even
// when its checks failed.
struct CommandTree {
  // The shell starts the sleep, writes its own pid ($$) and that of the sleep ($!), and stays
  // alive in wait. The rename lets running() see the file only with both numbers in it. The config
  // is written here, so the tree must be built before the server starts.
  CommandTree(TempServerDir& dir, int sleepSeconds)
      : pidFile(dir.root() / "pids"),
        vendor(json{{"tasks",
                     {plannedTask("a", {{"type", "test-run"},
                                        {"test_command", "sleep " + std::to_string(sleepSeconds) + " & echo $$ $! > '" +
                                                             pidFile.string() + ".tmp'; mv '" + pidFile.string() +
                                                             ".tmp' '" + pidFile.string() + "'; wait"}})}}}
                   .dump()) {
    dir.setConfigYaml(config(vendor, dir));
  }
  ~CommandTree() {
    // The pids stay 0 until running() has read them, and kill with pid 0 would signal the test's
    // whole process group.
    if (shell > 0) ::kill(shell, SIGKILL);
    if (sleeper > 0) ::kill(sleeper, SIGKILL);
  }

  // Both pids written and both alive.
  ::testing::AssertionResult running() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(pidFile);
    // Also covers the wait that ran out: a file that doesn't exist can't be read, so the
    // extraction fails.
    if (!(in >> shell >> sleeper)) return ::testing::AssertionFailure() << "the test command never wrote " << pidFile;
    if (processGone(shell) || processGone(sleeper)) return ::testing::AssertionFailure() << "the command ended early";
    return ::testing::AssertionSuccess();
  }

  // Both gone within 2 s of now.
  void expectGoneSoon(std::string_view after) {
    // Polls every 20 ms and leaves early once both are gone. The two checks don't stop the test,
    // so a failure names each process that stayed.
    const auto from = std::chrono::steady_clock::now();
    while ((!processGone(shell) || !processGone(sleeper)) &&
           std::chrono::steady_clock::now() - from < std::chrono::seconds(2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(processGone(shell)) << "the test command's shell " << shell << " outlived " << after << " by 2 s";
    EXPECT_TRUE(processGone(sleeper)) << "its background sleep " << sleeper << " outlived " << after << " by 2 s";
  }

  // Must stay declared before vendor: members are initialised in this order, and the vendor's plan
  // contains this path.
  std::filesystem::path pidFile;
  PlanVendor vendor;
  int shell = 0;
  int sleeper = 0;
};

// A server killed outright while its verification command runs takes the
// command's whole tree with it.
TEST(CollaborationRunE2E, ASigkilledServerLeavesNoTestCommandRunning) {
  TempServerDir dir;
  CommandTree tree(dir, 301);
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  WsTestClient client;
  startRun(client, dir.port());
  ASSERT_TRUE(tree.running());

  // SIGKILL can't be caught, so the server gets no chance to clean up after itself. The sleep of
  // 301 s can't end by itself within the 2 s allowed.
  ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
  tree.expectGoneSoon("the server");
  // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(server.waitExit(), 128 + SIGKILL);
}

// SIGINT ends the server cleanly within 5 s whatever its run waits on.
void expectQuickCleanExit(ServerProcess& server) {
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(server.stop(SIGINT, std::chrono::seconds(5)), 0) << "no clean exit within 5 s of SIGINT";
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
}

TEST(CollaborationRunE2E, SigintWhileARunWaitsOnTheVendorEndsTheServerAtOnce) {
  auto codeGate = std::make_shared<ReplyGate>();
  PlanVendor vendor(twoTaskPlan(), codeGate);
  TempServerDir dir;
  dir.setConfigYaml(config(vendor, dir));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  WsTestClient client;
  startRun(client, dir.port());
  // SIGINT is sent only once a code request has arrived, when the run is truly waiting on the
  // vendor. The result is kept and asserted last, because an early return would leave the gate
  // shut with a reply still held.
  const bool held = codeGate->waitForArrivals(1, std::chrono::seconds(30));
  if (held) expectQuickCleanExit(server);
  codeGate->open();
  ASSERT_TRUE(held) << "the run never asked the vendor for code";
}

TEST(CollaborationRunE2E, SigintWhileATestCommandRunsLeavesNoneOfItsTree) {
  TempServerDir dir;
  CommandTree tree(dir, 302);
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  WsTestClient client;
  startRun(client, dir.port());
  ASSERT_TRUE(tree.running());

  // The sleep would last 302 s, so a server that waited for its command would miss the 5 s limit.
  // Here the server exits in order and must have ended the shell and the sleep with it.
  expectQuickCleanExit(server);
  tree.expectGoneSoon("the server's exit");
}

}  // namespace
}  // namespace orbilune::testing
