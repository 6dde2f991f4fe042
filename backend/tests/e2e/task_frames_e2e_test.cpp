// Task frames on /ws of the real binary: the intake stores them as rows of
// the tasks table, and with no agent runtime nothing claims them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/db_view.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/ws_test_client.h"

namespace orbilune::testing {
namespace {

using namespace std::chrono_literals;

// The one fitting agent of a code task: id holds "code", skill "coding".
constexpr const char* kTeams =
    "teams:\n"
    "  - id: devteam\n    name: 开发团队\n    members:\n"
    "      - {id: coder, name: Coder, role: developer, duty: writes code, max_load: 2, skills: [coding]}\n";

int countStderr(const ServerProcess& s, const std::string& part) {
  const auto lines = s.stderrLines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

template <class Pred>
bool eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(TaskFramesE2E, FramesBecomePendingRowsThatNoAgentWithoutARuntimeClaims) {
  FakeHttpServer vendor;
  TempServerDir dir("llm:\n  provider: openai\n  api_key: sk-x\n  base_url: " + vendor.baseUrl() +
                    "\nsandbox:\n  workspace_dir: ws\n");
  dir.writeConfigsFile("devteam.yaml", kTeams);
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.waitForMessage("scheduler started"));

  WsTestClient sender, member;
  ASSERT_TRUE(sender.connect(dir.port()));
  ASSERT_TRUE(member.connect(dir.port()));
  ASSERT_TRUE(member.sendText(R"({"type":"join","room":"p1"})"));
  ASSERT_TRUE(member.sendText(R"({"type":"ping","seq":1})"));
  ASSERT_TRUE(member.receiveText());  // the pong: member is in the room

  // Without a type: relayed and kept in the room's history, but no row.
  const std::string untyped = R"({"type":"task","room":"p1","payload":{"project_id":"p1","priority":5}})";
  ASSERT_TRUE(sender.sendText(untyped));
  const auto relayed = member.receiveText();
  ASSERT_TRUE(relayed);
  EXPECT_EQ(nlohmann::json::parse(*relayed), nlohmann::json::parse(untyped));

  const std::string typed =
      R"({"type":"task","room":"p1","payload":{"project_id":"p1","type":"code","priority":5,"payload":{"description":"add a flag"}}})";
  ASSERT_TRUE(sender.sendText(typed));
  ASSERT_TRUE(member.receiveText());

  DbView db(dir.cfgDir() / "orbilune.db");
  ASSERT_TRUE(eventually([&] { return !db.column("SELECT id FROM tasks").empty(); }));
  // The agent fits twice (the submit's try and the dispatch loop's), and is
  // never given the task: it has no runtime.
  ASSERT_TRUE(eventually([&] { return countStderr(server, "FindBestAgent: selected agent_id=coder") >= 2; }))
      << server.stderrText();
  EXPECT_EQ(db.column("SELECT project_id || '|' || type || '|' || priority || '|' || status || '|' || "
                      "IFNULL(assignee_id, '-') || '|' || IFNULL(started_at, '-') || '|' || payload FROM tasks"),
            (std::vector<std::string>{R"(p1|code|5|pending|-|-|{"description":"add a flag"})"}));
  EXPECT_EQ(db.column("SELECT current_load FROM agents WHERE id = 'coder'"), (std::vector<std::string>{"0"}));

  // A late joiner gets both frames from the room's history.
  WsTestClient late;
  ASSERT_TRUE(late.connect(dir.port()));
  ASSERT_TRUE(late.sendText(R"({"type":"join","room":"p1"})"));
  std::vector<nlohmann::json> history;
  while (history.size() < 2) {
    const auto frame = late.receiveText();
    ASSERT_TRUE(frame);
    history.push_back(nlohmann::json::parse(*frame));
  }
  EXPECT_EQ(history[0], nlohmann::json::parse(untyped));
  EXPECT_EQ(history[1], nlohmann::json::parse(typed));

  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
