/*
 * Drives the agency-agents routes over HTTP and then reads the repositories and the team store
 * directly, so that an answer is checked together with the state it left behind. The main fixture
 * shares one team store with the importer and starts it with two teams, so totals of listed teams
 * begin at two. Import files are written into the test's own directory, found by path or relative
 * to the importer's working directory. The tests at the end need no fixture: one calls the log
 * line function alone, the other runs an importer that has no team store.
 */
#include "internal/handler/agency_agents_import_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/config/dev_team_store.h"
#include "internal/handler/tests/agent_routes_fixture.h"
#include "internal/service/agents/agency_agents_import.h"

namespace orbilune::handler::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class AgencyImportTest : public AgentRoutesTest {
 protected:
  // The base set-up must run first: dir, repos and cfg, used below, are inherited from it.
  void SetUp() override {
    AgentRoutesTest::SetUp();
    config::DevTeamsConfig start;
    start.Teams.push_back(config::DevTeam{.ID = "devteam", .Name = "Dev"});
    // The order of the two teams matters: teamIDs() is compared as an ordered list, and the action
    // test cuts the list back to its first two entries between cases.
    start.Teams.push_back(config::DevTeam{.ID = "sales", .Name = "Sales"});
    teams = std::make_shared<config::DevTeamStore>(std::move(start));
    // The import file is looked for under <dir>/work, so ../tmp is <dir>/tmp.
    workDir = dir.mkdir("work");
    Services services(cfg);
    services.agencyImport = std::make_shared<service::agents::AgencyAgentsImporter>(repos.agents, repos.agentSkills,
                                                                                    repos.skills, teams, workDir);
    serve(services, &registerAgencyAgentsImportRoutes);
  }

  // Copies the ids out while the store's read callback runs, so nothing refers to the list
  // afterwards. Order and duplicates are kept, which the reset-teams test relies on when it
  // expects devteam twice.
  std::vector<std::string> teamIDs() const {
    return teams->withRead([](const config::DevTeamsConfig& list) {
      std::vector<std::string> ids;
      for (const auto& t : list.Teams) ids.push_back(t.ID);
      return ids;
    });
  }

  // A failed read is recorded as a test failure and gives an empty list, so a test that expects no
  // agents cannot pass because the read went wrong.
  std::vector<std::string> agentIDs() {
    std::vector<std::string> ids;
    const auto agents = repos.agents->List(ctx, "");
    EXPECT_TRUE(agents);
    for (const auto& a : agents.value_or(std::vector<model::Agent>{})) ids.push_back(a.ID);
    return ids;
  }

  // Writes the row through the repository, not through a route, so the agent has exactly the given
  // team and gets no skill links. The ASSERT inside ends only this helper; the calling test runs
  // on.
  void addAgent(const std::string& id, const std::string& team) {
    model::Agent a{.ID = id, .Name = id, .Status = "offline", .MaxLoad = 1, .TeamID = team};
    ASSERT_TRUE(repos.agents->Create(ctx, a));
  }

  Answer import(const std::string& body) { return call("POST", "/api/agency-agents/import", body); }

  // The same store the importer holds, so a test sees the effect of a request on the teams at once
  // and can also put the list back itself.
  std::shared_ptr<config::DevTeamStore> teams;
  std::filesystem::path workDir;
};

// The count is of items handled, not of rows made: the first item creates x, the second finds it
// and still counts, which gives 2 with one row. The row keeps the name "X", so the later item does
// not overwrite it. The skill "unrelated" is seeded to show that having a row is not enough to be
// linked.
TEST_F(AgencyImportTest, TwoItemsOfOneIdCreateOneAgentWithThePublicToolsAndCountTwo) {
  for (const char* id : {"file_reader", "api_caller", "unrelated"}) addSkill(id);
  const Answer a = import(R"({"action":"import","agents":[{"id":"x","name":"X"},{"id":"x","name":"Again"}]})");
  ASSERT_EQ(a.status, 200) << a.body;
  // Compared as text, so the key order is part of what is checked.
  EXPECT_EQ(a.body, R"({"success":true,"message":"成功导入 2 个智能体","count":2,"details":{"agents_imported":2}})");
  EXPECT_EQ(agentIDs(), std::vector<std::string>{"x"});
  const auto x = repos.agents->GetByID(ctx, "x").value().value();
  EXPECT_EQ(x.Name, "X");
  EXPECT_EQ(x.MaxLoad, 1);
  EXPECT_EQ(x.Status, "offline");
  EXPECT_THAT(linkedSkills("x"), UnorderedElementsAre("file_reader", "api_caller"));
}

// A public tool's row that cannot be read is no missing row: the agent made
// a link short does not count as imported.
class AgencyImportReadFailureTest : public AgentRoutesTest {
 protected:
  // Both rows exist, and only the read of api_caller is made to fail. A missing row would be
  // skipped without harm, so the test needs a row that is there but cannot be read.
  void SetUp() override {
    AgentRoutesTest::SetUp();
    for (const char* id : {"file_reader", "api_caller"}) addSkill(id);
    Services services(cfg);
    services.agencyImport = std::make_shared<service::agents::AgencyAgentsImporter>(
        repos.agents, repos.agentSkills, std::make_shared<SkillReadsFailing>(repos.skills, "api_caller"),
        std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{}), dir.mkdir("work"));
    serve(services, &registerAgencyAgentsImportRoutes);
  }
};

// The request as a whole still answers 200; the failure shows only in the count, which stays at 0
// for the one item sent.
TEST_F(AgencyImportReadFailureTest, AFailedReadOfAPublicToolsRowLeavesTheAgentUncounted) {
  const Answer a = call("POST", "/api/agency-agents/import", R"({"action":"import","agents":[{"id":"x","name":"X"}]})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json()["details"], nlohmann::json::parse(R"({"agents_imported":0})"));
}

// Each item takes one path. "Content Writer" has no id, so it becomes content-writer, and its
// category serves as team. "both" has a team_id, which wins over the category. "keeps" already has
// a team and stays in it, while "joins" has an empty one and takes "ops". No action is sent, and
// the items are imported all the same.
TEST_F(AgencyImportTest, IdsComeFromNamesAndOnlyAnAgentWithoutATeamTakesTheItemsTeam) {
  addAgent("keeps", "own");
  addAgent("joins", "");
  const Answer a = import(R"({"agents":[
      {"name":"Content Writer","category":"marketing"},
      {"id":"both","team_id":"t","category":"c"},
      {"id":"keeps","team_id":"other"},
      {"id":"joins","category":"ops"}]})");
  ASSERT_EQ(a.status, 200) << a.body;
  // The two agents that existed before count as well as the two new ones.
  EXPECT_EQ(a.json()["count"], 4);
  const std::pair<const char*, const char*> want[] = {
      {"content-writer", "marketing"}, {"both", "t"}, {"keeps", "own"}, {"joins", "ops"}};
  for (const auto& [id, team] : want) {
    // The outer value is the result of the read, the inner optional the row; the assertion below
    // must come before the row is used.
    const auto agent = repos.agents->GetByID(ctx, id).value();
    ASSERT_TRUE(agent) << id;
    EXPECT_EQ(agent->TeamID, team) << id;
  }
  EXPECT_EQ(repos.agents->GetByID(ctx, "content-writer").value()->Name, "Content Writer");
}

// reset_all spares no team, not even devteam, unlike the reset-teams route, which keeps that one.
TEST_F(AgencyImportTest, ResetAllEmptiesAgentsAndTeamsBeforeImporting) {
  addAgent("old", "sales");
  const Answer a = import(R"({"reset_all":true,"agents":[{"id":"new"}]})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json()["details"],
            nlohmann::json::parse(R"({"cleared_agents":0,"cleared_teams":0,"agents_imported":1})"));
  EXPECT_EQ(agentIDs(), std::vector<std::string>{"new"});
  EXPECT_THAT(teamIDs(), IsEmpty());
}

// The words are matched exactly: "clear" removes the agents, "Clear" removes nothing. Neither
// "clear" nor "reset" touches the teams already listed. The message names a number of teams for
// init-teams even when none were sent, and in the cases that send a teams list.
TEST_F(AgencyImportTest, TheActionWordsDecideWhatIsClearedAndWhetherTeamsAreCounted) {
  struct Case {
    std::string body;
    std::string message;
    std::vector<std::string> agents;
    std::vector<std::string> teams;
  };
  // In the second case "sales" is already listed, the first "ops" is added and the second "ops" is
  // then found, so three entries create 1 team.
  const Case cases[] = {
      {R"({"action":"init-teams"})", "成功导入 0 个智能体，创建 0 个团队", {"old"}, {"devteam", "sales"}},
      {R"({"action":"import","teams":[{"id":"sales"},{"id":"ops"},{"id":"ops"}]})",
       "成功导入 0 个智能体，创建 1 个团队", {"old"}, {"devteam", "sales", "ops"}},
      {R"({"action":"Clear"})", "成功导入 0 个智能体", {"old"}, {"devteam", "sales"}},
      {R"({"action":"clear"})", "成功导入 0 个智能体", {}, {"devteam", "sales"}},
      {R"({"action":"reset","teams":[{"id":"ops"}]})", "成功导入 0 个智能体，创建 1 个团队", {}, {"devteam", "sales", "ops"}},
  };
  for (const Case& c : cases) {
    // Drops what an earlier case appended. This gives back devteam and sales only because new
    // teams go to the end and no case here removes one; a case that clears teams would need a full
    // refill.
    teams->withWrite([](config::DevTeamsConfig& list) {
      list.Teams.resize(2);
      return 0;
    });
    // The result is not checked, because "old" is absent in the first round and after a case that
    // cleared the agents. Deleting first lets addAgent create the id again.
    repos.agents->Delete(ctx, "old");
    addAgent("old", "");
    const Answer a = import(c.body);
    ASSERT_EQ(a.status, 200) << c.body << a.body;
    EXPECT_EQ(a.json()["message"], c.message) << c.body;
    EXPECT_EQ(agentIDs(), c.agents) << c.body;
    EXPECT_EQ(teamIDs(), c.teams) << c.body;
  }
}

// An empty body is refused like a cut-off one, with the same text, while a value of the wrong type
// is answered with the name of its field.
TEST_F(AgencyImportTest, ABodyThatDoesNotDecodeIsRefusedWithTheDecodersText) {
  struct Case {
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {"", "JSON 解析失败: unexpected end of JSON input"},
      {"{", "JSON 解析失败: unexpected end of JSON input"},
      {R"({"reset_all":"yes"})",
       "JSON 解析失败: json: cannot unmarshal string into Go struct field reset_all of type bool"},
  };
  for (const Case& c : cases) {
    const Answer a = import(c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    // The list of pairs becomes a JSON object here, since each pair starts with a string.
    // Comparing parsed values leaves the key order out of the check.
    EXPECT_EQ(a.json(), nlohmann::json({{"success", false}, {"message", c.message}, {"count", 0}})) << c.body;
  }
  // The raw body is read whatever its content type says.
  const Answer plain = call("POST", "/api/agency-agents/import", R"({"agents":[{"id":"p"}]})", {"Content-Type: text/plain"});
  EXPECT_EQ(plain.status, 200) << plain.body;
}

// The first file asks for "clear" and yet "old" survives beside f1. The second adds reset_all, and
// then both earlier agents and the teams are gone before f2 is made.
TEST_F(AgencyImportTest, AnImportFilesActionNeverTakesEffectButItsResetAllDoes) {
  addAgent("old", "");
  const auto clearFile = dir.write("clear.json", R"({"action":"clear","agents":[{"id":"f1"}]})");
  // The path is put into the JSON text as it is, so it must hold no quote or backslash.
  const Answer kept = call("POST", "/api/agency-agents/import-file", R"({"file_path":")" + clearFile.string() + "\"}");
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(kept.json()["details"], nlohmann::json::parse(R"({"agents_imported":1})"));
  EXPECT_THAT(agentIDs(), UnorderedElementsAre("old", "f1"));

  const auto resetFile = dir.write("reset.json", R"({"action":"clear","reset_all":true,"agents":[{"id":"f2"}]})");
  const Answer reset = call("POST", "/api/agency-agents/import-file", R"({"file_path":")" + resetFile.string() + "\"}");
  ASSERT_EQ(reset.status, 200) << reset.body;
  EXPECT_EQ(agentIDs(), std::vector<std::string>{"f2"});
  EXPECT_THAT(teamIDs(), IsEmpty());
}

TEST_F(AgencyImportTest, ImportFileRefusalsNameWhatWentWrong) {
  // Valid JSON of the wrong shape, so the refusal is about the type and not about the syntax.
  const auto bad = dir.write("bad.json", "[1]");
  struct Case {
    std::string body;
    std::string message;
  };
  // The cases follow the stages of the route: decoding the request, checking the path, reading the
  // file and decoding its content. Each stage has its own text, but status 400 and count 0 are the
  // same throughout.
  const Case cases[] = {
      {R"({"file_path":5})", "请求格式错误"},
      {"{}", "文件路径为空"},
      {R"({"file_path":")" + (dir.path() / "none.json").string() + "\"}",
       "无法读取文件: open " + (dir.path() / "none.json").string() + ": no such file or directory"},
      {R"({"file_path":")" + bad.string() + "\"}",
       "JSON 解析失败: json: cannot unmarshal array into Go value of type handler.AgencyAgentsImportRequest"},
  };
  for (const Case& c : cases) {
    const Answer a = call("POST", "/api/agency-agents/import-file", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.json(), nlohmann::json({{"success", false}, {"message", c.message}, {"count", 0}})) << c.body;
  }
}

// "sales" is listed already and "ops" is not, so one team is created and the total goes from 2 to
// 3.
TEST_F(AgencyImportTest, InitTeamsAddsOnlyUnlistedIdsAndRefusesAnEmptyList) {
  const Answer added = call("POST", "/api/agency-agents/init-teams", R"({"teams":[{"id":"sales"},{"id":"ops","name":"Ops"}]})");
  ASSERT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(added.body, R"({"message":"成功创建 1 个团队","success":true,"teams_created":1,"total_teams":3})");
  EXPECT_EQ(teamIDs(), (std::vector<std::string>{"devteam", "sales", "ops"}));

  // Depends on the request before it, which added "ops"; a repeated id is no error and creates
  // nothing.
  const Answer again = call("POST", "/api/agency-agents/init-teams", R"({"teams":[{"id":"ops"}]})");
  EXPECT_EQ(again.json()["teams_created"], 0);

  const Answer empty = call("POST", "/api/agency-agents/init-teams", R"({"teams":[]})");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.body, R"({"success":false,"message":"团队列表为空","count":0})");
  // An object in place of the list fails to decode and gets another message than the empty list,
  // which decodes and is refused afterwards.
  const Answer badBody = call("POST", "/api/agency-agents/init-teams", R"({"teams":{}})");
  EXPECT_EQ(badBody.status, 400);
  EXPECT_THAT(badBody.json()["message"].get<std::string>(), ::testing::StartsWith("请求格式错误: "));
}

// An agent without a team counts in the total only: a and b give sales 2, and c brings the total
// to 3. A team without agents, such as devteam, has no entry in team_counts but is still listed.
TEST_F(AgencyImportTest, StatusCountsAgentsByTeamAndListsTheTeams) {
  const Answer empty = call("GET", "/api/agency-agents/status");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, R"({"team_counts":{},"teams":["devteam","sales"],"total_agents":0})");
  addAgent("a", "sales");
  addAgent("b", "sales");
  addAgent("c", "");
  EXPECT_EQ(call("GET", "/api/agency-agents/status").body,
            R"({"team_counts":{"sales":2},"teams":["devteam","sales"],"total_agents":3})");
}

TEST_F(AgencyImportTest, LoadTeamsNeedsTheFileAndASecondLoadSkipsEveryTeam) {
  const Answer missing = call("GET", "/api/agency-agents/load-teams");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"message":"找不到 agency_agents_import.json 文件","success":false})");

  // One directory up from the working directory is the last candidate.
  addSkill("web_search");
  dir.write("tmp/agency_agents_import.json",
            R"({"teams":[{"id":"sales"},{"id":"ops"}],"agents":[{"id":"w1","category":"ops"}]})");
  // "sales" is skipped and "ops" loaded, so the total is 3. The agent w1 takes its category as
  // team, as in the import route.
  const Answer first = call("GET", "/api/agency-agents/load-teams");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.body,
            R"({"agents_imported":1,"message":"成功加载 1 个团队，导入 1 个智能体（跳过 1 个已存在的团队）",)"
            R"("success":true,"teams_loaded":1,"teams_skipped":1,"total_teams":3})");
  EXPECT_EQ(repos.agents->GetByID(ctx, "w1").value()->TeamID, "ops");
  // web_search is the only public tool with a row in this test, so it is the only link.
  EXPECT_EQ(linkedSkills("w1"), std::vector<std::string>{"web_search"});

  // The file is unchanged, so both teams are skipped. w1 exists by now and is not counted, whereas
  // the import route counts an agent it finds.
  const Answer second = call("GET", "/api/agency-agents/load-teams");
  EXPECT_EQ(second.body,
            R"({"agents_imported":0,"message":"成功加载 0 个团队，导入 0 个智能体（跳过 2 个已存在的团队）",)"
            R"("success":true,"teams_loaded":0,"teams_skipped":2,"total_teams":3})");

  // The id exactly as written: none is made from the name here.
  dir.write("tmp/agency_agents_import.json", R"({"agents":[{"name":"Content Writer"}]})");
  EXPECT_EQ(call("GET", "/api/agency-agents/load-teams").json()["agents_imported"], 1);
  EXPECT_FALSE(repos.agents->GetByID(ctx, "content-writer").value().has_value());

  // The working directory's own tmp/ comes first.
  dir.write("work/tmp/agency_agents_import.json", "not json");
  // The readable file one directory up is still there: a nearer file that does not parse is
  // refused, not passed over for the next candidate.
  const Answer broken = call("GET", "/api/agency-agents/load-teams");
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(broken.json()["success"], false);
  EXPECT_THAT(broken.json()["message"].get<std::string>(), ::testing::StartsWith("JSON 解析失败: invalid character"));
}

TEST_F(AgencyImportTest, ResetTeamsKeepsDevteamAndReplacesEveryOtherTeamAndAllAgents) {
  addAgent("old", "sales");
  // The link is made before either the agent or the skill has a row, which the link table accepts.
  // It stands for one left over from an earlier agent of the same id.
  ASSERT_TRUE(repos.agentSkills->Assign(ctx, "f1", "web_search", {}));
  addSkill("web_search");
  dir.write("work/tmp/agency_agents_import.json",
            R"({"teams":[{"id":"devteam"},{"id":"ops"}],"agents":[{"id":"f1"},{"id":"f1"}]})");
  const Answer a = call("POST", "/api/agency-agents/reset-teams");
  ASSERT_EQ(a.status, 200) << a.body;
  // The kept devteam and the two entries of the file make a total of 3, while teams_loaded counts
  // only the file's two. The second f1 finds the first and is not counted.
  EXPECT_EQ(a.body, R"({"agents_imported":1,"message":"成功重置：加载 2 个团队，导入 1 个智能体",)"
                    R"("success":true,"teams_loaded":2,"total_teams":3})");
  EXPECT_EQ(teamIDs(), (std::vector<std::string>{"devteam", "devteam", "ops"}));
  EXPECT_EQ(agentIDs(), std::vector<std::string>{"f1"});
  // The old link of a re-created id is found again.
  EXPECT_EQ(linkedSkills("f1"), std::vector<std::string>{"web_search"});
}

// The body's log line keeps its first 1 KiB, never splits a character,
// and says how long the body was.
TEST(AgencyImportLog, TheBodysLineHoldsItsFirstKibibyteAndItsLength) {
  const std::string han = "\xe6\xb5\x8b";  // one character of three bytes
  // In the case of 1022 letters and one three-byte character the body has 1025 bytes. A cut at
  // 1024 would leave two bytes of the character, so the shown part ends at 1022, while the length
  // given is still 1025.
  const struct {
    std::string body;
    std::string shown;
  } cases[] = {
      {"", ""},
      {R"({"agents":[]})", R"({"agents":[]})"},
      {std::string(1024, 'a'), std::string(1024, 'a')},
      {std::string(1025, 'a'), std::string(1024, 'a')},
      {std::string(1022, 'a') + han, std::string(1022, 'a')},
      {std::string(32u << 20, '{'), std::string(1024, '{')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(requestBodyLogLine(c.body), "Request body: " + c.shown + " (" + std::to_string(c.body.size()) + " bytes)")
        << c.body.size();
  }
}

// With a null team store the importer's own team methods answer 0, while the two routes that read
// the import file refuse with 500.
TEST(AgencyImportWithoutTeams, FileRoutesRefuseAndTeamRoutesAddNothing) {
  orbilune::testing::TempDir dir;
  auto db = repository::openDB((dir.path() / "orbilune.db").string()).value();
  ASSERT_TRUE(repository::autoMigrate(*db));
  const auto repos = repository::makeRepositories(db, platform::systemClock());
  const service::agents::AgencyAgentsImporter importer(repos.agents, repos.agentSkills, repos.skills, nullptr,
                                                       dir.path());
  EXPECT_EQ(importer.initTeams({service::agents::TeamImportItem{.ID = "t"}}), 0);
  EXPECT_EQ(importer.teamCount(), 0u);

  const config::Config cfg = config::Default();
  http::Router router;
  Services services(cfg);
  services.agencyImport =
      std::make_shared<service::agents::AgencyAgentsImporter>(repos.agents, repos.agentSkills, repos.skills, nullptr);
  registerAgencyAgentsImportRoutes(router, services);
  http::testing::TestServer server(router);
  for (const char* method : {"GET", "POST"}) {
    // The method is compared as a std::string because two char pointers would be compared by
    // address.
    const std::string path = std::string("/api/agency-agents/") + (method == std::string("GET") ? "load-teams" : "reset-teams");
    const auto reply = http::testing::request(method, server.url(path));
    EXPECT_EQ(reply.status, 500) << path;
    EXPECT_EQ(reply.body, R"({"message":"团队配置未初始化","success":false})") << path;
  }
}

}  // namespace
}  // namespace orbilune::handler::testing
