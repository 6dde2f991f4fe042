/*
 * Builds a complete orchestrator for tests, with real layers and a migrated database, where only
 * the model, the frames sent out and the retry pauses are doubles. A test sets the functions in
 * PromptScripts, starts a run with run(), then waits on the run's record or on a broadcast event
 * before checking frames, rows or files. The scripted provider picks a script by marker text in
 * the prompt, and planJson and codeReply build answers in the shape the model would give. The
 * broadcaster locks its records, because a run may send while the test is reading.
 */
#pragma once
// An orchestrator over real layers, a migrated database and a scripted
// provider that answers by what each prompt asks for, with a broadcaster
// that keeps every frame a run sends.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "internal/collaboration/orchestrator.h"
#include "internal/collaboration/tests/layer_test_support.h"
#include "internal/repository/repositories.h"
#include "internal/service/skill/tools/tests/children_fixture.h"
#include "internal/service/tests/migrated_db.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/captured_log.h"

namespace orbilune::collaboration::testing {

class RecordingBroadcaster final : public websocket::Broadcaster {
 public:
  // Runs before a frame is kept; may throw to fault the sender.
  std::function<void(const nlohmann::ordered_json&)> onFrame;

  // The hook runs before the lock is taken, so it may itself call frames() or events() without a
  // deadlock. If it throws, or the frame is not valid JSON, neither the room nor the frame is
  // recorded.
  platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) override {
    auto j = nlohmann::ordered_json::parse(frame);
    if (onFrame) onFrame(j);
    std::lock_guard lk(mu_);
    // Room and frame are added under one lock, so entry i of rooms() belongs to entry i of
    // frames().
    rooms_.emplace_back(room);
    frames_.push_back(std::move(j));
    cv_.notify_all();
    return {};
  }

  // Returns a copy, so a test can walk it while the run goes on sending; later frames need a new
  // call.
  std::vector<nlohmann::ordered_json> frames() const {
    std::lock_guard lk(mu_);
    return frames_;
  }
  std::vector<std::string> rooms() const {
    std::lock_guard lk(mu_);
    return rooms_;
  }
  // Waits for n events of the type (a report ends a run).
  bool waitForEvents(const std::string& type, std::size_t n = 1,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    std::unique_lock lk(mu_);
    // The predicate counts from the first frame each time, so events that came before the call
    // count too: with n = 2 and one already there, a single new one is enough. It returns false on
    // timeout. The type is looked up only in frames that have a run_id, and those must carry one.
    return cv_.wait_for(lk, timeout, [&] {
      std::size_t seen = 0;
      for (const auto& f : frames_) seen += f.contains("run_id") && f["type"] == type;
      return seen >= n;
    });
  }
  // The events (frames with a run_id), in order.
  std::vector<nlohmann::ordered_json> events() const {
    std::vector<nlohmann::ordered_json> out;
    for (auto& f : frames()) {
      if (f.contains("run_id")) out.push_back(f);
    }
    return out;
  }
  // The chat texts, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (auto& f : frames()) {
      if (f["type"] == "ai_reply") out.push_back(f["content"]);
    }
    return out;
  }

 private:
  mutable std::mutex mu_;  // guards frames_, rooms_
  mutable std::condition_variable cv_;
  std::vector<nlohmann::ordered_json> frames_;
  std::vector<std::string> rooms_;
};


inline std::string codeReply(const std::string& file = "index.html") {
  // The inner pair of braces makes files an object from path to content; with a single pair it
  // would become an array of two strings.
  return nlohmann::ordered_json{{"action", "generate"},
                        {"language", "html"},
                        {"files", {{file, "<html>ok</html>"}}},
                        {"reasoning", "r"}}
      .dump();
}

// Answers by prompt: the plan, the code, the judge, the re-plan and the
// report each have a script of their own.
struct PromptScripts {
  std::function<std::string()> plan = [] { return std::string("{}"); };
  // Unlike the other scripts this one returns a Result, so a test can make the model call itself
  // fail and not only answer badly.
  std::function<platform::Result<llm::ChatResponse>(const std::string& prompt)> code = [](const std::string&) {
    return platform::Result<llm::ChatResponse>(llm::ChatResponse{.Content = codeReply()});
  };
  std::function<std::string()> judge = [] { return std::string("PASS: fine"); };
  std::function<std::string(const std::string& prompt)> rethink = [](const std::string&) {
    return std::string("{}");
  };
};

struct OrchestratorRig {
  explicit OrchestratorRig(bool withBroadcaster = true, std::function<void(OrchestratorConfig&)> adjust = {}) {
    provider = std::make_shared<ScriptedProvider>(
        [this](const platform::Context&, const llm::ChatRequest& req) -> platform::Result<llm::ChatResponse> {
          // The last message is searched and the first marker found wins, so the order of these
          // checks matters for a prompt that holds more than one. A prompt with no marker gets the
          // fixed text at the end.
          const std::string& prompt = req.Messages.back().Content;
          if (prompt.find("你是一个任务分解专家") != std::string::npos) return llm::ChatResponse{.Content = scripts.plan()};
          if (prompt.find("你是一个智能代码助手") != std::string::npos) return scripts.code(prompt);
          if (prompt.find("## 原始任务定义") != std::string::npos) {
            return llm::ChatResponse{.Content = scripts.rethink(prompt)};
          }
          if (prompt.find("请判断任务输出是否满足验证标准") != std::string::npos) {
            return llm::ChatResponse{.Content = scripts.judge()};
          }
          return llm::ChatResponse{.Content = "摘要"};
        });
    // Without a broadcaster the pointer stays null and is passed on as null; such a test has to
    // follow the run by waitDone.
    if (withBroadcaster) broadcaster = std::make_shared<RecordingBroadcaster>();
    // The wait hook returns at once, so retries follow each other without backoff, yet it still
    // reports a context that is done.
    auto execute = std::make_shared<ExecuteLayer>(ExecuteLayerOptions{
        .registry = registry,
        .llm = provider,
        .log = log.logger,
        .wait = [](const platform::Context& ctx, std::chrono::milliseconds) { return !ctx.isDone(); },
        .children = service::skill::tools::processChildren()});
    OrchestratorConfig cfg{.llm = provider,
                           .registry = registry,
                           .broadcaster = broadcaster,
                           .logger = log.logger,
                           .expLibRepo = repos.experienceLib,
                           .taskRepo = repos.tasks,
                           .artifactRepo = repos.artifacts,
                           .workspaceDir = sandbox.str(),
                           .executeLayer = execute,
                           .clock = platform::systemClock(),
                           .env = platform::processEnv(),
                           .children = service::skill::tools::processChildren()};
    // Runs once all fields are filled and before the config is moved away, so a test can override
    // any of them. The rig's own members are not updated: after replacing cfg.broadcaster, for
    // example, broadcaster still points to the first one.
    if (adjust) adjust(cfg);
    orchestrator = NewOrchestrator(std::move(cfg));
  }
  // Shutdown comes before the members are destroyed, since the provider's function reads scripts
  // through this and must not be called after they are gone.
  ~OrchestratorRig() { orchestrator->Shutdown(); }

  std::string run(const std::string& input = "帮我做一个计算器", const std::string& room = "room-1") {
    // A failed start is noted as a test failure without stopping the test, and gives an empty ID.
    auto id = orchestrator->Run(platform::Context::Background(), RunRequest{.UserInput = input, .SessionID = room});
    EXPECT_TRUE(id);
    return id.value_or("");
  }
  // Waits until the run's record is no longer running.
  bool waitDone(const std::string& runID, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      // A run with no record yet counts as unfinished and is polled again. Any status other than
      // running ends the wait, a failed one too, so true does not mean success.
      if (auto r = orchestrator->GetRun(runID); r && r->Status != "running") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<repository::Task> rows(const std::string& runID) const {
    // The run ID doubles as the project ID under which a run's tasks are stored.
    auto rows = repos.tasks->ListByProject(platform::Context::Background(), runID);
    EXPECT_TRUE(rows);
    return rows.value_or(std::vector<repository::Task>{});
  }

  // store, repos and registry are built in this order, each from those before it. The orchestrator
  // is declared last and so is released first, while the database is still open.
  service::testing::MigratedDb store;
  repository::Repositories repos = repository::makeRepositories(store.db, platform::systemClock());
  std::shared_ptr<agent::AgentRegistry> registry = agent::NewAgentRegistry({.db = store.db,
                                                                           .agents = repos.agents,
                                                                           .agentSkills = repos.agentSkills,
                                                                           .projectAgents = repos.projectAgents, .clock = platform::systemClock(),
                                                                           .plainLog = [](std::string_view) {}});
  orbilune::testing::TempDir sandbox;
  CapturedLog log;
  PromptScripts scripts;
  std::shared_ptr<ScriptedProvider> provider;
  std::shared_ptr<RecordingBroadcaster> broadcaster;
  std::shared_ptr<Orchestrator> orchestrator;
};

// A plan in the model's words: tasks as (id, dependencies, verification).
struct PlannedTask {
  std::string id;
  std::vector<std::string> deps;
  // A task gets an output-schema check unless the test supplies another.
  nlohmann::ordered_json verification = {{"type", "output-schema"}, {"criteria", "c"}};
  std::string name = {};
};
inline std::string planJson(const std::vector<PlannedTask>& tasks, const std::string& intent = "") {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& t : tasks) {
    // An empty name is filled from the ID, so a task with ID "1" is called "任务1"; the remaining
    // fields are the same for each task. Dependencies are written as given, without a check that
    // those IDs exist, so a test can also build a broken plan.
    list.push_back({{"id", t.id},
                    {"name", t.name.empty() ? "任务" + t.id : t.name},
                    {"description", "做 " + t.id},
                    {"agent_type", "frontend"},
                    {"dependencies", t.deps},
                    {"estimated_duration_ms", 60000},
                    {"verification", t.verification}});
  }
  return nlohmann::ordered_json{{"tasks", list}, {"intent", intent}}.dump();
}

}  // namespace orbilune::collaboration::testing
