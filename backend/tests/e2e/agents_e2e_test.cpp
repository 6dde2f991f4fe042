// The agent routes and the agency import through the running server: the
// database it migrated, the team list it loaded from devteam.yaml, and the
// import file under its working directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/harness/db_seed.h"
#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ::testing::Contains;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

// Drives the agent and agency-import routes of a running server over HTTP and compares the replies
// with each other and with the database file. State builds up within a test: agents made by one
// request are read, counted or replaced by later ones, so the requests can't be reordered freely.
// Bodies go through a parse that doesn't throw on broken JSON but returns a discarded value;
// looking up a key in that value then throws and fails the test. The server must be started after
// its files are written and its working directory exists.
Json parsed(const ProbeReply& r) { return Json::parse(r.body, nullptr, false); }

TEST(AgentRoutesE2E, AgentsAreMadeReadAndImportedThroughTheRunningServer) {
  TempServerDir dir;
  dir.installMigrations();
  dir.writeConfigsFile("devteam.yaml", "teams:\n  - id: devteam\n    name: 开发团队\n  - id: content\n    name: 内容团队\n");
  // The file lies in tmp/ below the directory the server is started in. Of its two teams, content
  // is already listed in devteam.yaml and ops is new, which gives the counts of one loaded and one
  // skipped further down; w1 names ops as its category.
  dir.writeFile("work/tmp/agency_agents_import.json",
                R"({"teams":[{"id":"content"},{"id":"ops","name":"Ops"}],"agents":[{"id":"w1","category":"ops"}]})");
  ServerProcess server(dir, ServerOptions{.cwd = dir.root() / "work"});
  ASSERT_TRUE(server.start());
  const HttpProbe http = server.probe();
  const DbView db(dir.cfgDir() / "orbilune.db");

  EXPECT_EQ(http.get("/agents").body, R"({"data":[]})");
  // Three inputs come back changed or are kept elsewhere: max_load 0 is raised to 1, the unknown
  // skill is echoed as sent, and team_id is answered as empty because t1 is stored as a link row
  // in project_agents.
  const ProbeReply created = http.post("/agents", R"({"name":"A","max_load":0,"skills":["nope"],"team_id":"t1"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json item = parsed(created)["data"];
  EXPECT_EQ(item["max_load"], 1);
  EXPECT_EQ(item["status"], "offline");
  EXPECT_EQ(item["skills"], Json::array({"nope"}));
  EXPECT_EQ(item["team_id"], "");
  const std::string id = item["id"];
  EXPECT_EQ(db.column("SELECT project_id FROM project_agents WHERE agent_id = '" + id + "'"),
            std::vector<std::string>{"t1"});

  // Reads list the public tools that exist as rows (start-up seeds the
  // built-in ones), never the link to a skill that has none.
  const auto toolRows = db.column(
      "SELECT id FROM skills WHERE id IN ('file_reader','code_executor','web_search',"
      "'shell_command','file_writer','api_caller','skill_searcher')");
  const Json listed = parsed(http.get("/agents"))["data"];
  ASSERT_EQ(listed.size(), 1u);
  const auto skills = listed[0]["skills"].get<std::vector<std::string>>();
  EXPECT_THAT(skills, UnorderedElementsAreArray(toolRows));
  EXPECT_THAT(skills, Not(Contains("nope")));

  // The count is of entries sent, not of distinct ids: x appears twice and the answer is still 3.
  // The entry without an id is reached as content-writer, formed from its name, and its category
  // is returned as team_id.
  const ProbeReply imported = http.post(
      "/api/agency-agents/import",
      R"({"action":"import","agents":[{"name":"Content Writer","category":"marketing"},{"id":"x"},{"id":"x"}]})");
  ASSERT_EQ(imported.status, 200) << imported.body;
  EXPECT_EQ(parsed(imported)["count"], 3);
  EXPECT_EQ(parsed(http.get("/agents/content-writer"))["data"]["team_id"], "marketing");
  EXPECT_EQ(parsed(http.post("/api/agency-agents/import", ""))["message"], "JSON 解析失败: unexpected end of JSON input");

  // The import file under the working directory; the second load skips every team.
  const Json first = parsed(http.get("/api/agency-agents/load-teams"));
  // On the first load content is skipped, ops is added and w1 imported. By the second load ops is
  // known too, so both teams are skipped: 0 loaded, 2 skipped.
  EXPECT_EQ(first["teams_loaded"], 1);
  EXPECT_EQ(first["teams_skipped"], 1);
  EXPECT_EQ(first["agents_imported"], 1);
  const Json second = parsed(http.get("/api/agency-agents/load-teams"));
  EXPECT_EQ(second["teams_loaded"], 0);
  EXPECT_EQ(second["teams_skipped"], 2);
  EXPECT_EQ(parsed(http.get("/api/agency-agents/status"))["teams"], Json::array({"devteam", "content", "ops"}));

  const ProbeReply reset = http.post("/api/agency-agents/reset-teams", "");
  ASSERT_EQ(reset.status, 200) << reset.body;
  // The reset keeps the three teams in their order. The one agent counted, under ops, matches w1
  // from the import file, although A, content-writer and x were added before.
  const Json status = parsed(http.get("/api/agency-agents/status"));
  EXPECT_EQ(status["teams"], Json::array({"devteam", "content", "ops"}));
  EXPECT_EQ(status["total_agents"], 1);
  EXPECT_EQ(status["team_counts"], Json::parse(R"({"ops":1})"));

  const ProbeReply noTeams = http.post("/api/agency-agents/init-teams", R"({"teams":[]})");
  EXPECT_EQ(noTeams.status, 400);
  EXPECT_EQ(parsed(noTeams)["message"], "团队列表为空");

  // The import's plain stderr lines carry the date prefix.
  const auto lines = server.stderrLines();
  // MatchesRegex has to match the whole line, so nothing may stand before the date or after the
  // message.
  EXPECT_THAT(lines, Contains(::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ImportAgencyAgents called")));
  EXPECT_EQ(server.stop(), 0);
}

// The list is kept between requests: a row another process writes into
// the file shows in the next one all the same.
TEST(AgentRoutesE2E, TheListShowsWhatAnotherProcessWroteIntoTheFile) {
  TempServerDir dir;
  dir.installMigrations();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe http = server.probe();
  ASSERT_EQ(http.post("/agents", R"({"name":"A"})").status, 201);
  const std::string first = http.get("/agents").body;
  // Two equal reads come first, so that the list has been served before the file is changed behind
  // the server's back.
  EXPECT_EQ(http.get("/agents").body, first);

  DbSeed seed(dir.cfgDir() / "orbilune.db");
  ASSERT_TRUE(seed.exec("UPDATE agents SET name = 'Renamed'"));
  const Json renamed = parsed(http.get("/agents"))["data"];
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0]["name"], "Renamed");
  ASSERT_TRUE(seed.exec("DELETE FROM agents"));
  EXPECT_EQ(http.get("/agents").body, R"({"data":[]})");
  EXPECT_EQ(server.stop(), 0);
}

TEST(AgentRoutesE2E, LoadTeamsWithoutAnImportFileIsNotFound) {
  TempServerDir dir;
  dir.installMigrations();
  // Neither the working directory nor its parent holds an import file, so the lookup has nothing
  // to find in either.
  fs::create_directories(dir.root() / "empty" / "sub");
  ServerProcess server(dir, ServerOptions{.cwd = dir.root() / "empty" / "sub"});
  ASSERT_TRUE(server.start());
  const ProbeReply missing = server.probe().get("/api/agency-agents/load-teams");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"message":"找不到 agency_agents_import.json 文件","success":false})");
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
