/*
 * Exercises the /agents routes over HTTP and checks the answers against the rows and skill links
 * in the repositories. An answer and the stored row can differ on purpose, for instance in the
 * skills after a create or the load after a start, so many tests look at both. Separate fixtures
 * serve the same routes with a skill read that fails, with a hundred seeded agents in a fixed time
 * zone, and with a change counter that lets the list be answered from memory. The last two also
 * measure database statements.
 */
#include "internal/handler/agent_handler.h"

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "internal/repository/agent_repository.h"
#include "pkg/platform/clock.h"

#include "internal/config/agent_templates.h"
#include "internal/handler/tests/agent_routes_fixture.h"
#include "internal/service/agents/agent_service.h"

namespace orbilune::handler::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Serves the routes with a small set of templates, each different in a way some test depends on,
// so a change to one shows in the templates list as well as in the create tests.
class AgentHandlerTest : public AgentRoutesTest {
 protected:
  void SetUp() override {
    AgentRoutesTest::SetUp();
    auto templates = std::make_shared<config::AgentTemplatesConfig>();
    templates->Templates.push_back(config::AgentTemplate{
        .Name = "Writer", .Description = "writes copy", .Skills = std::vector<std::string>{"Searcher"}});
    // Filled by position, in the order the templates list shows its keys. The angle brackets are
    // there to show the escaping in that answer.
    templates->Templates.push_back(config::AgentTemplate{"coder", "写 <代码>", std::vector<std::string>{"code_executor"},
                                                         "m1", "soul", true});
    // Leaves Skills unset, while the next template has an empty list. The templates answer must
    // show the first as null and the second as [].
    templates->Templates.push_back(config::AgentTemplate{.Name = "bare"});
    templates->Templates.push_back(config::AgentTemplate{.Name = "none", .Skills = std::vector<std::string>{}});
    Services services(cfg);
    services.agents = std::make_shared<service::agents::AgentService>(
        service::agents::AgentRepositories{.agents = repos.agents,
                                           .agentSkills = repos.agentSkills,
                                           .skills = repos.skills,
                                           .projectAgents = repos.projectAgents},
        std::move(templates));
    serve(services, &registerAgentRoutes);
  }

  // The four skill rows start-up seeds for the built-in tools.
  void seedBuiltinRows() {
    for (const char* id : {"file_reader", "code_executor", "web_search", "shell_command"}) addSkill(id);
  }

  // Reads the row through the repository, so that a test sees what is stored and not what a route
  // answers. A failed read or a missing row is recorded as a failure and gives a default agent, so
  // the caller has nothing empty to dereference.
  model::Agent storedAgent(const std::string& id) {
    auto a = repos.agents->GetByID(ctx, id);
    EXPECT_TRUE(a && *a) << id;
    return a && *a ? **a : model::Agent{};
  }

  // An agent with every field set, as a PUT finds it.
  model::Agent busyAgent() {
    // The values differ from the defaults, so a field that is reset by mistake shows. The team is
    // set directly on the row, which a create through the route would leave empty.
    model::Agent a{.ID = "a1", .Name = "Ann", .RoleDescription = "edits", .Status = "busy", .MaxLoad = 5,
                   .CurrentLoad = 2, .TeamID = "t9", .SoulID = "s9", .Persona = "calm"};
    EXPECT_TRUE(repos.agents->Create(ctx, a));
    return a;
  }
};

// The list must be [] and not null when there is nothing to show.
TEST_F(AgentHandlerTest, ListOnAnEmptyDatabaseIsAnEmptyDataList) {
  const Answer a = call("GET", "/agents");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, R"({"data":[]})");
}

// The create answer repeats the skills as they were sent, before any check for a row, while later
// reads name only links whose skill has a row. The body also shows that a max_load of 0 becomes 1
// and that an unknown key is ignored.
TEST_F(AgentHandlerTest, CreateAnswersTheSkillsAsSentWhileReadsShowOnlyLinkedRows) {
  seedBuiltinRows();
  const Answer created = call("POST", "/agents", R"({"name":"A","max_load":0,"skills":["nope"],"unknown":1})");
  ASSERT_EQ(created.status, 201) << created.body;
  // Every key, in order, with the times in RFC 3339 with an offset.
  static const std::regex item(
      R"re(\{"data":\{"id":"[0-9a-f-]{36}","name":"A","role_description":"","max_load":1,"current_load":0,)re"
      R"re("status":"offline","skills":\["nope"\],"team_id":"","soul_id":"","persona":"",)re"
      R"re("created_at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)","updated_at":"[^"]+"\}\})re");
  // regex_match must cover the whole body, so an added, missing or reordered key fails the test.
  EXPECT_TRUE(std::regex_match(created.body, item)) << created.body;
  const std::string id = created.json()["data"]["id"];

  // "nope" is linked as sent; the seeded public tools are linked beside it.
  EXPECT_EQ(linkRows(id), 5);
  for (const std::string& path : std::vector<std::string>{"/agents", "/agents/" + id}) {
    const Answer read = call("GET", path);
    ASSERT_EQ(read.status, 200) << path;
    const auto data = read.json()["data"];
    // The list route gives an array and the single route an object. The reference points into
    // data, which therefore has to stay a local of its own.
    const auto& agent = data.is_array() ? data.at(0) : data;
    // Five links but four names: "nope" has a link and no skill row.
    EXPECT_THAT(agent["skills"].get<std::vector<std::string>>(),
                UnorderedElementsAre("file_reader", "code_executor", "web_search", "shell_command"))
        << path;
  }
}

// Only a missing row skips a public tool: a read of its row that fails
// fails the create instead of answering 201 with a link short.
class AgentCreateReadFailureTest : public AgentRoutesTest {
 protected:
  // Both rows exist, so only the failing read of web_search can stop the create.
  void SetUp() override {
    AgentRoutesTest::SetUp();
    for (const char* id : {"file_reader", "web_search"}) addSkill(id);
    Services services(cfg);
    services.agents = std::make_shared<service::agents::AgentService>(
        service::agents::AgentRepositories{.agents = repos.agents,
                                           .agentSkills = repos.agentSkills,
                                           .skills = std::make_shared<SkillReadsFailing>(repos.skills, "web_search"),
                                           .projectAgents = repos.projectAgents},
        std::make_shared<config::AgentTemplatesConfig>());
    serve(services, &registerAgentRoutes);
  }
};

// The error reaches the client with the text of the failed read. The importer treats the same
// failure differently: it answers 200 and leaves the agent uncounted.
TEST_F(AgentCreateReadFailureTest, AFailedReadOfAPublicToolsRowFailsTheCreate) {
  const Answer created = call("POST", "/agents", R"({"name":"A"})");
  EXPECT_EQ(created.status, 500);
  EXPECT_EQ(created.body, R"({"error":"failed to assign public tool: disk I/O error"})");
}

// The team_id of a create is used as a project id for a link row and is not stored on the agent,
// so it comes back empty. An update, by contrast, writes team_id to the row itself.
TEST_F(AgentHandlerTest, CreateLinksTheTeamThroughAProjectAgentRowAndLeavesTheRowsTeamEmpty) {
  const Answer created = call("POST", "/agents", R"({"name":"A","team_id":"t1"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const auto data = created.json()["data"];
  EXPECT_EQ(data["team_id"], "");
  EXPECT_TRUE(data["skills"].is_null());  // no skills key was sent
  const std::string id = data["id"];
  // A lookup that fails counts as not linked, so it cannot pass for a link.
  EXPECT_EQ(repos.projectAgents->IsAgentInProject(ctx, "t1", id).value_or(false), true);
  EXPECT_EQ(storedAgent(id).TeamID, "");
}

// The template fills in the role description only when the request has none, but its skills are
// linked in both cases. A name in other case or an unknown one is no error: the agent is created
// with neither. No built-in tool has a row here, so the links are exactly the template's.
TEST_F(AgentHandlerTest, OnlyATemplateOfTheExactNameGivesItsDescriptionAndSkills) {
  addSkill("Searcher");
  struct Case {
    std::string body;
    std::string role;
    std::vector<std::string> skills;
  };
  const Case cases[] = {
      {R"({"name":"A","template":"Writer"})", "writes copy", {"Searcher"}},
      {R"({"name":"A","template":"Writer","role_description":"mine"})", "mine", {"Searcher"}},
      {R"({"name":"A","template":"writer"})", "", {}},
      {R"({"name":"A","template":"Nobody"})", "", {}},
  };
  for (const Case& c : cases) {
    const Answer created = call("POST", "/agents", c.body);
    ASSERT_EQ(created.status, 201) << c.body << created.body;
    const auto data = created.json()["data"];
    EXPECT_EQ(data["role_description"], c.role) << c.body;
    EXPECT_EQ(linkedSkills(data["id"]), c.skills) << c.body;
  }
}

TEST_F(AgentHandlerTest, TemplatesListTheirFieldNamesAsKeysAndTellNoSkillsFromAnEmptyList) {
  const Answer a = call("GET", "/agents/templates");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body,
            R"({"data":[{"Name":"Writer","Description":"writes copy","Skills":["Searcher"],"DefaultModel":"",)"
            R"("TemplateSoul":"","SelfOptimization":false},)"
            R"({"Name":"coder","Description":"写 \u003c代码\u003e","Skills":["code_executor"],)"
            R"("DefaultModel":"m1","TemplateSoul":"soul","SelfOptimization":true},)"
            R"({"Name":"bare","Description":"","Skills":null,"DefaultModel":"","TemplateSoul":"",)"
            R"("SelfOptimization":false},)"
            R"({"Name":"none","Description":"","Skills":[],"DefaultModel":"","TemplateSoul":"",)"
            R"("SelfOptimization":false}]})");
}

TEST_F(AgentHandlerTest, CreateRefusesBodiesWithoutAName) {
  struct Case {
    std::string body;
    std::string error;
  };
  // An empty body is treated like {} and fails for the missing name, not as bad JSON. Broken JSON
  // and values of the wrong type, also in public_tools, share the other message.
  const Case cases[] = {
      {"", "name is required"},
      {"{}", "name is required"},
      {R"({"name":""})", "name is required"},
      {R"({"name":"A")", "invalid request body"},
      {R"({"name":5})", "invalid request body"},
      {R"({"name":"A","public_tools":"x"})", "invalid request body"},
  };
  for (const Case& c : cases) {
    const Answer a = call("POST", "/agents", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.body, R"({"error":")" + c.error + R"("})") << c.body;
  }
  // None of the refused requests may leave a row behind.
  EXPECT_EQ(repos.agents->List(ctx, "").value().size(), 0u);
}

// An absent field, a max_load of 0 and a null skills list mean "leave it". Team and soul are the
// exception: they are written on every update, so a client that wants to keep them must send them
// again.
TEST_F(AgentHandlerTest, AnEmptyUpdateKeepsTheRowButClearsTeamAndSoulAndLeavesTheLinks) {
  const model::Agent before = busyAgent();
  addSkill("web_search");
  ASSERT_TRUE(repos.agentSkills->Assign(ctx, "a1", "web_search", {}));
  // The second body meets the row the first one left. The kept fields must then still equal the
  // original, so both rounds compare with the same copy.
  for (const char* body : {"{}", R"({"max_load":0,"skills":null})"}) {
    const Answer a = call("PUT", "/agents/a1", body);
    ASSERT_EQ(a.status, 200) << body << a.body;
    // The answer shows skills as null when no list was sent, although the link is still there, as
    // the check of linkedSkills below proves.
    EXPECT_TRUE(a.json()["data"]["skills"].is_null()) << body;
    const model::Agent after = storedAgent("a1");
    EXPECT_EQ(after.Name, before.Name);
    EXPECT_EQ(after.RoleDescription, before.RoleDescription);
    EXPECT_EQ(after.Status, before.Status);
    EXPECT_EQ(after.MaxLoad, before.MaxLoad);
    EXPECT_EQ(after.CurrentLoad, before.CurrentLoad);
    EXPECT_EQ(after.Persona, before.Persona);
    EXPECT_EQ(after.TeamID, "");
    EXPECT_EQ(after.SoulID, "");
    EXPECT_EQ(linkedSkills("a1"), std::vector<std::string>{"web_search"});
  }
}

// The list sent replaces the old links: file_reader goes, web_search comes, and "nope" is dropped
// for want of a row. A create would have linked it. The status is taken as any text.
TEST_F(AgentHandlerTest, UpdateChangesWhatItIsGivenAndASkillsListReplacesTheLinks) {
  busyAgent();
  addSkill("web_search");
  addSkill("file_reader");
  ASSERT_TRUE(repos.agentSkills->Assign(ctx, "a1", "file_reader", {}));

  const Answer changed =
      call("PUT", "/agents/a1",
           R"({"name":"Bo","status":"anything","max_load":3,"team_id":"t2","soul_id":"s2","skills":["nope","web_search"]})");
  ASSERT_EQ(changed.status, 200) << changed.body;
  const auto data = changed.json()["data"];
  EXPECT_EQ(data["name"], "Bo");
  EXPECT_EQ(data["status"], "anything");
  EXPECT_EQ(data["max_load"], 3);
  EXPECT_EQ(data["team_id"], "t2");
  EXPECT_EQ(data["soul_id"], "s2");
  EXPECT_EQ(data["skills"], nlohmann::json::array({"web_search"}));  // names without a row are dropped
  EXPECT_EQ(linkedSkills("a1"), std::vector<std::string>{"web_search"});

  // An empty list is a real value here and removes the links, where an absent or null one keeps
  // them.
  const Answer cleared = call("PUT", "/agents/a1", R"({"skills":[]})");
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_TRUE(cleared.json()["data"]["skills"].is_null());
  EXPECT_THAT(linkedSkills("a1"), IsEmpty());
  // linkRows also counts links without a skill row, so 0 shows that "nope" left nothing behind
  // either.
  EXPECT_EQ(linkRows("a1"), 0);
}

// The same missing agent gives 400 for a body that does not decode and 404 for one that does,
// which fixes the order of the two steps.
TEST_F(AgentHandlerTest, AMalformedUpdateIsRefusedBeforeTheAgentIsLookedUp) {
  struct Case {
    std::string path;
    std::string body;
    long status;
    std::string error;
  };
  const Case cases[] = {
      {"/agents/missing", "{", 400, "invalid request body"},
      {"/agents/missing", R"({"skills":"web_search"})", 400, "invalid request body"},
      {"/agents/missing", "{}", 404, "agent not found"},
  };
  for (const Case& c : cases) {
    const Answer a = call("PUT", c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.body;
    EXPECT_EQ(a.body, R"({"error":")" + c.error + R"("})") << c.body;
  }
  // Any agent lookup would give 404 here, so the 400 comes from the content type. The agency
  // import route, in contrast, reads a text/plain body.
  EXPECT_EQ(call("PUT", "/agents/missing", "{}", {"Content-Type: text/plain"}).status, 400);
}

// The link row outlives the agent, so an agent created later under the same id would find it
// again.
TEST_F(AgentHandlerTest, DeleteRemovesOnlyTheRowAndASecondDeleteIsNotFound) {
  busyAgent();
  ASSERT_TRUE(repos.agentSkills->Assign(ctx, "a1", "nope", {}));
  const Answer first = call("DELETE", "/agents/a1");
  EXPECT_EQ(first.status, 204);
  EXPECT_EQ(first.body, "");
  EXPECT_EQ(linkRows("a1"), 1);
  const Answer second = call("DELETE", "/agents/a1");
  EXPECT_EQ(second.status, 404);
  EXPECT_EQ(second.body, R"({"error":"agent not found"})");
  const std::pair<const char*, const char*> gone[] = {
      {"GET", "/agents/a1"}, {"PUT", "/agents/a1"}, {"POST", "/agents/a1/heartbeat"}, {"POST", "/agents/a1/start"}};
  for (const auto& [method, path] : gone) {
    // The body is {} so that the PUT gets past decoding and reaches the lookup.
    const Answer a = call(method, path, "{}");
    EXPECT_EQ(a.status, 404) << method << " " << path;
    EXPECT_EQ(a.body, R"({"error":"agent not found"})") << method << " " << path;
  }
}

// A heartbeat sets the status to online and leaves the load at 2. A start sets the stored load to
// 0 but answers the row as it was read before the change, so the answer still says 2.
TEST_F(AgentHandlerTest, HeartbeatKeepsTheLoadWhileStartClearsItAndAnswersTheRowAsRead) {
  const model::Agent before = busyAgent();
  const Answer beat = call("POST", "/agents/a1/heartbeat");
  EXPECT_EQ(beat.status, 200);
  EXPECT_EQ(beat.body, R"({"status":"ok"})");
  EXPECT_EQ(storedAgent("a1").Status, "online");
  EXPECT_EQ(storedAgent("a1").CurrentLoad, 2);

  // Taken after the heartbeat, since that request wrote the row too; the start's answer carries
  // the updated_at of this state.
  const model::Agent beforeStart = storedAgent("a1");
  const Answer start = call("POST", "/agents/a1/start");
  ASSERT_EQ(start.status, 200) << start.body;
  const auto data = start.json()["data"];
  EXPECT_EQ(data["status"], "online");
  EXPECT_EQ(data["current_load"], 2);
  EXPECT_TRUE(data["skills"].is_null());
  EXPECT_EQ(data["updated_at"], beforeStart.UpdatedAt.local().rfc3339());
  EXPECT_EQ(storedAgent("a1").CurrentLoad, 0);
  EXPECT_EQ(storedAgent("a1").Status, "online");
}

// A list large enough that a query per agent would show: 100 agents a
// minute apart, their skill links made out of order, some naming no skill
// row, every tenth agent with none.
class AgentListTest : public AgentHandlerTest {
 protected:
  // The zone is set before the base set-up and put back only after the base tear-down, so every
  // answer is made within it. In this notation the minus sign means east, so the offset shown is
  // +08:00. The old value is copied because the pointer from getenv may not survive setenv.
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) oldZone_ = old;
    ::setenv("TZ", "XST-8", 1);  // east of UTC: the times show their local offset
    ::tzset();
    AgentHandlerTest::SetUp();
  }
  // A variable that was not set before is removed again, not left empty, so later tests in the
  // process see the same zone as without this one.
  void TearDown() override {
    AgentHandlerTest::TearDown();
    if (oldZone_) ::setenv("TZ", oldZone_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

  // The recorded answer depends on every formula in here, on the start time and on the zone, so a
  // change to one of them needs a new golden file.
  void seedHundredAgents() {
    for (const char* id : {"s7", "s2", "s9", "s0", "s5", "s3", "s8", "s1", "s6", "s4"}) addSkill(id);
    auto clock = std::make_shared<platform::FakeClock>(std::chrono::system_clock::time_point{} +
                                                       std::chrono::seconds(1709287200));
    // Writes to the same database the server reads, but takes its times from the fake clock, so
    // the recorded times are the same in each run.
    auto agents = repository::NewAgentRepository(db, clock);
    for (int i = 0; i < 100; ++i) {
      // For i = 8 this gives role 1, offline, a max_load of 4, a load of 0, team-0, and neither
      // soul nor persona.
      model::Agent a{.ID = "agent-" + std::to_string(i), .Name = "Agent " + std::to_string(i),
                     .RoleDescription = "role " + std::to_string(i % 7), .Status = i % 3 ? "offline" : "online",
                     .MaxLoad = 1 + i % 5, .CurrentLoad = i % 2, .TeamID = i % 4 ? "" : "team-" + std::to_string(i % 8),
                     .SoulID = i % 6 ? "" : "soul", .Persona = i % 5 ? "" : "calm"};
      ASSERT_TRUE(agents->Create(ctx, a));
      clock->advance(std::chrono::minutes(1));
      // Comes after the clock has moved, so agents without links are also a minute apart.
      if (i % 10 == 0) continue;
      // For i = 7 the links are s9, s2, s5 and s8, in that order. The step of 3 gives no skill
      // twice within the at most four rounds.
      for (int k = 0; k <= i % 4; ++k) {
        const std::string skill = "s" + std::to_string((i * 7 + k * 3) % 10);
        ASSERT_TRUE(repos.agentSkills->Assign(ctx, a.ID, skill, {}));
      }
      if (i % 9 == 0) {
        ASSERT_TRUE(repos.agentSkills->Assign(ctx, a.ID, "ghost", {}));
      }
    }
  }

  // Read in binary mode because the comparison is by byte. A file that cannot be opened gives an
  // empty text, so the test fails at the comparison.
  static std::string golden() {
    std::ifstream in(std::string(ORBILUNE_BACKEND_DIR) + "/internal/handler/tests/golden/agents_list_100.json",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  // Empty when TZ was not set, which tear-down must tell from a value that was.
  std::optional<std::string> oldZone_;
};

TEST_F(AgentListTest, AHundredAgentsAnswerTheRecordedBytes) {
  seedHundredAgents();
  const Answer a = call("GET", "/agents");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body, golden());
}

TEST_F(AgentListTest, TheListRunsTwoStatementsWhateverTheNumberOfAgents) {
  // The agents, then every agent's links.
  auto statementsOfOneList = [&] {
    // The counter runs for the whole database, so only the difference around the one request says
    // what that request cost.
    const int64_t before = db->stats().statements;
    EXPECT_EQ(call("GET", "/agents").status, 200);
    return db->stats().statements - before;
  };
  // Measured on the empty database first: the query for the links runs even when there are no
  // agents.
  EXPECT_EQ(statementsOfOneList(), 2);
  seedHundredAgents();
  EXPECT_EQ(statementsOfOneList(), 2);
}

// With the database's change counter the list is read once and then
// answered from memory until a commit, whoever makes it.
class KeptAgentListTest : public AgentRoutesTest {
 protected:
  void SetUp() override {
    AgentRoutesTest::SetUp();
    Services services(cfg);
    // This is what turns on the kept list: the other fixtures set no dataVersion. The lambda holds
    // its own copy of the database handle, not a reference to the fixture.
    services.dataVersion = [db = db](const platform::Context& c) { return db->changeCounter(c); };
    services.agents = std::make_shared<service::agents::AgentService>(
        service::agents::AgentRepositories{.agents = repos.agents,
                                           .agentSkills = repos.agentSkills,
                                           .skills = repos.skills,
                                           .projectAgents = repos.projectAgents},
        std::make_shared<config::AgentTemplatesConfig>());
    serve(services, &registerAgentRoutes);
  }

  // The body of a GET /agents, and the statements it ran.
  std::pair<std::string, int64_t> list() {
    // Statements that read the change counter are included, so even an answer from memory costs
    // one.
    const int64_t before = db->stats().statements;
    const Answer a = call("GET", "/agents");
    EXPECT_EQ(a.status, 200) << a.body;
    return {a.body, db->stats().statements - before};
  }

  // A write by a connection of its own, as another process makes one.
  void writeAside(const std::string& sql) {
    // Opens the database file a second time, so the commit does not pass through the server's own
    // connection and only the change counter can reveal it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db->path().c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  }
};

TEST_F(KeptAgentListTest, AnUnchangedDatabaseAnswersTheKeptBodyAndAnyCommitIsSeen) {
  addSkill("s1");
  ASSERT_EQ(call("POST", "/agents", R"({"name":"Ann","skills":["s1"]})").status, 201);
  const auto [first, firstStatements] = list();
  EXPECT_GT(firstStatements, 2);  // the counter around the two reads
  const auto [again, againStatements] = list();
  EXPECT_EQ(again, first);
  EXPECT_EQ(againStatements, 1);  // the counter alone

  // The body changes although no route was called, and more than one statement shows that the list
  // was read again.
  writeAside("UPDATE agents SET name = 'Bea'");
  const auto [renamed, renamedStatements] = list();
  EXPECT_NE(renamed.find(R"("name":"Bea")"), std::string::npos) << renamed;
  EXPECT_GT(renamedStatements, 1);

  writeAside("DELETE FROM agent_skills");
  EXPECT_NE(list().first.find(R"("skills":[])"), std::string::npos);

  ASSERT_EQ(call("POST", "/agents", R"({"name":"Cid"})").status, 201);
  const auto [two, twoStatements] = list();
  EXPECT_NE(two.find(R"("name":"Cid")"), std::string::npos) << two;
  // Compares body and cost together: after the server's own write the new list is kept in turn,
  // and a repeat needs the counter alone.
  EXPECT_EQ(list(), std::make_pair(two, int64_t{1}));
}

}  // namespace
}  // namespace orbilune::handler::testing
