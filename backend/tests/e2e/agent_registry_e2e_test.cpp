// The agent registry at start-up: every dev-team member becomes an online
// agent row, and a second start merges into the rows instead of adding any.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

// Starts the server twice over one directory and checks what it makes of the members listed in
// devteam.yaml. The yaml holds the same three members both times with one load left open, so the
// second start differs from the first in a single number. The log of the first start gives the
// order of the steps, and the stored rows are read after the server has stopped. As both starts
// share one TempServerDir, the second works on the database the first left behind.
std::string teamYaml(int frontendLoad) {
  return "teams:\n"
         "  - id: devteam\n"
         "    name: 开发团队\n"
         "    members:\n"
         "      - {id: coordinator, name: 协调者, duty: 拆解需求, max_load: 3}\n"
         "      - {id: frontend-dev, name: 前端, duty: 写页面, skills: [html, css], max_load: " +
         std::to_string(frontendLoad) +
         "}\n"
         "      - {id: backend-dev, name: 后端, duty: 写接口, max_load: 1}\n";
}

std::vector<std::string> agentRows(const TempServerDir& dir) {
  // One string stands for one row, and SQL's || gives NULL as soon as one operand is NULL, so an
  // unset column spoils the whole string. Sorting by id departs from the order of the yaml:
  // backend-dev is last there and first here.
  return DbView(dir.cfgDir() / "orbilune.db")
      .column("SELECT id || '|' || name || '|' || role_description || '|' || status || '|' || max_load || '|' || "
              "current_load FROM agents ORDER BY id");
}

TEST(AgentRegistryE2E, DevTeamMembersAreRegisteredOnlineWithTheirMaxLoad) {
  TempServerDir dir;
  dir.writeConfigsFile("devteam.yaml", teamYaml(2));
  {
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    const auto lines = server.logLines();
    // Gives the first line with exactly this message, or end(). The iterators point into one
    // vector, so comparing two of them compares their places in the log, which the order checks
    // below rest on.
    const auto at = [&](std::string_view message) {
      return std::find_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.message() == message; });
    };
    const auto started = at("agent registry started");
    ASSERT_NE(started, lines.end());
    EXPECT_EQ(started->level(), "info");
    std::vector<std::string> registered;
    for (auto it = started; it != lines.end(); ++it) {
      if (it->message() != "dev team member registered") continue;
      EXPECT_EQ(it->level(), "debug");
      EXPECT_EQ(it->field("team"), "devteam");
      registered.push_back(it->field("agent_id").value_or(""));
    }
    EXPECT_EQ(registered, (std::vector<std::string>{"coordinator", "frontend-dev", "backend-dev"}));
    const auto hub = at("websocket server initialized");
    ASSERT_NE(hub, lines.end());
    EXPECT_LT(started, hub);
    // The local adapter runs tasks through the skill executor built after the hub.
    const auto attached = at("skill executor attached to local adapter");
    ASSERT_NE(attached, lines.end());
    EXPECT_LT(hub, attached);
    EXPECT_EQ(server.stop(), 0);
  }
  EXPECT_EQ(agentRows(dir), (std::vector<std::string>{"backend-dev|后端|写接口|online|1|0",
                                                      "coordinator|协调者|拆解需求|online|3|0",
                                                      "frontend-dev|前端|写页面|online|2|0"}));

  // The next start finds the rows and overwrites only what the file gives.
  dir.writeConfigsFile("devteam.yaml", teamYaml(5));
  ServerProcess again(dir);
  ASSERT_TRUE(again.start());
  EXPECT_EQ(again.stop(), 0);
  EXPECT_EQ(agentRows(dir), (std::vector<std::string>{"backend-dev|后端|写接口|online|1|0",
                                                      "coordinator|协调者|拆解需求|online|3|0",
                                                      "frontend-dev|前端|写页面|online|5|0"}));
}

}  // namespace
}  // namespace orbilune::testing
