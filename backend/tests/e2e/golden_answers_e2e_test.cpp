// One representative call of every route family, answered by the real
// binary and compared byte for byte with tests/e2e/golden/<family>.txt
// (golden_answer.h says what is rewritten before the comparison). Data is
// seeded through the routes; only audit rows, which no route writes, and
// the stamps that order time-sorted lists are written into the database.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/golden_answer.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

// Each test builds a GoldenServer, starts it, sends calls in a fixed order through one or more
// transcripts, compares each transcript with its golden file and expects exit code 0 at the stop.
// The order of calls matters: later answers show what earlier calls stored, and UUID placeholders
// are numbered by first appearance. Calls sent through the probe alone prepare or await a state
// and stay out of the golden file. A mismatch is reported without ending the test, so the
// transcripts after it are still compared.
constexpr const char* kTeams = R"(teams:
  - id: devteam
    name: 研发团队
    members:
      - {id: coordinator, name: 协调者, role: coordinator, persona: 协调者人设, max_load: 3}
      - {id: architect, name: 架构师, role: architect, persona: 架构师人设}
  - id: content
    name: 内容团队
)";

// The model vendor and the market point at a closed port: no golden call
// reaches either unless the test starts a fake for it.
constexpr const char* kSettings =
    "llm:\n  provider: openai\n  api_key: sk-golden-123456789\n  default_model: golden-model\n"
    "  base_url: http://127.0.0.1:9/v1\n  models:\n    golden-model:\n      temperature: 0.2\n"
    "      max_tokens: 512\n      enabled: true\n"
    "sandbox:\n  workspace_dir: ws\n"
    "market:\n  clawhub_url: http://127.0.0.1:9/market\n";

// A configured directory and the process that will run on it. The constructor only prepares both;
// the test calls start() itself and so can assert on the result.
struct GoldenServer {
  explicit GoldenServer(std::string yaml = kSettings) : dir(std::move(yaml)) {
    dir.installMigrations();
    dir.writeConfigsFile("devteam.yaml", kTeams);
    // Built last, once the migrations and the team file are in place, which is why the member is
    // an optional. TZ is fixed so that times formatted as local time do not depend on the machine.
    server.emplace(dir, ServerOptions{.env = {{"TZ", "UTC"}}});
  }
  std::filesystem::path db() const { return dir.cfgDir() / "orbilune.db"; }
  // The directory pair goes after the caller's pairs. normalised() applies them in order, so a
  // longer text that contains the directory is replaced before its prefix could be.
  GoldenTranscript transcript(std::vector<std::pair<std::string, std::string>> more = {}) const {
    more.emplace_back(dir.root().string(), "<dir>");
    return GoldenTranscript(std::move(more));
  }

  // Declared before server: members are destroyed in reverse order, so the process object goes
  // while its directory still exists.
  TempServerDir dir;
  std::optional<ServerProcess> server;
};

// The string at this pointer, or "" when the body is not JSON, the path is missing or the value is
// no string. Parsing is told not to throw: a bad body gives a discarded value, in which contains()
// finds nothing.
std::string jsonField(const ProbeReply& r, const Json::json_pointer& at) {
  const Json j = Json::parse(r.body, nullptr, false);
  return j.contains(at) && j[at].is_string() ? j[at].get<std::string>() : "";
}

TEST(GoldenAnswersE2E, HealthAndTheRoutersOwnAnswers) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript health = gs.transcript();
  health.call(probe, "GET", "/health");
  expectGolden("health", health);

  GoldenTranscript path = gs.transcript();
  // An unknown path, a known path with another method, and a collection path with a trailing slash
  // and no id.
  path.call(probe, "GET", "/no/such/route");
  path.call(probe, "DELETE", "/health");
  path.call(probe, "GET", "/agents/");
  expectGolden("path", path);
  EXPECT_EQ(gs.server->stop(), 0);
}

TEST(GoldenAnswersE2E, AgentsAndTheAgencyImport) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript agency = gs.transcript();
  // Each agent leaves out different fields, so the answers show what stands in for them: agent-b
  // has no category or persona, agent-c no role_description or persona, and only agent-b names a
  // team.
  agency.call(probe, "POST", "/api/agency-agents/import",
              R"({"action":"import","agents":[)"
              R"({"id":"agent-a","name":"Alpha","role_description":"writes copy","category":"content","persona":"calm"},)"
              R"({"id":"agent-b","name":"Beta","role_description":"reviews","team_id":"devteam"},)"
              R"({"id":"agent-c","name":"Gamma","category":"ops"}]})");
  agency.call(probe, "GET", "/api/agency-agents/status");
  agency.call(probe, "POST", "/api/agency-agents/init-teams", R"({"teams":[]})");
  expectGolden("agency_import", agency);
  // Rows of one import can share a second, which would leave a time-ordered list without a fixed
  // order. Afterwards the row with rowid 2 holds 978307200 + 120, that is 2001-01-01T00:02:00Z, a
  // year normalised() leaves readable.
  restampInRowOrder(gs.db(), "agents");

  GoldenTranscript agents = gs.transcript();
  agents.call(probe, "PUT", "/agents/agent-b", R"({"name":"Beta","skills":["web_search","file_reader","nope"]})");
  agents.call(probe, "PUT", "/agents/agent-c", R"({"skills":["code_executor"],"status":"online"})");
  // Recorded between the updates and the creation of Delta: it shows both PUTs, and Delta is not
  // in it.
  agents.call(probe, "GET", "/agents");
  agents.call(probe, "POST", "/agents", R"({"name":"Delta","max_load":2,"skills":["file_reader"],"team_id":"t1"})");
  expectGolden("agents", agents);

  GoldenTranscript one = gs.transcript();
  // Reads back what the PUT in the transcript above stored for agent-b.
  one.call(probe, "GET", "/agents/agent-b");
  one.call(probe, "GET", "/agents/nope");
  one.call(probe, "POST", "/agents/agent-a/heartbeat");
  expectGolden("agents_id", one);
  EXPECT_EQ(gs.server->stop(), 0);
}

TEST(GoldenAnswersE2E, Teams) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript teams = gs.transcript();
  // The new team gets its id from the server, so the calls by id below use devteam, whose id is
  // fixed in kTeams.
  teams.call(probe, "POST", "/teams", R"({"name":"My Team","description":"golden","member_ids":["a","b"]})");
  teams.call(probe, "GET", "/teams");
  teams.call(probe, "GET", "/teams/devteam");
  teams.call(probe, "GET", "/teams/devteam/members/architect");
  teams.call(probe, "GET", "/teams/devteam/workflow");
  teams.call(probe, "GET", "/teams/nope");
  expectGolden("teams", teams);
  EXPECT_EQ(gs.server->stop(), 0);
}

// The driver's time text of now minus `ago`, in UTC.
std::string driverTimeAgo(std::chrono::seconds ago) {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - ago);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  // gmtime_r gives UTC, so the offset can be literal text. Five minutes before 10:02:30 on
  // 2031-05-06 reads "2031-05-06 09:57:30+00:00": 25 characters, which fit the buffer with their
  // terminator.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S+00:00", &tm);
  return buf;
}

TEST(GoldenAnswersE2E, AuditRows) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();
  // execSql opens the file without creating it, so this has to follow start(). au-2 and au-3 share
  // a stamp, which pins the order of equal times; au-3 has empty args and result. au-4 is the only
  // row with a current time, for the /audit/recent call.
  execSql(gs.db(),
          "INSERT INTO skill_audits (id, skill_id, agent_id, action, args, result, allowed, timestamp) VALUES "
          "('au-1','s1','agent-a','read','{\"path\":\"a.txt\"}','ok',1,'2001-02-03 04:05:05+00:00'),"
          "('au-2','s1','agent-b','write','{}','denied: outside the root',0,'2001-02-03 04:05:06+00:00'),"
          "('au-3','s1','agent-a','read','','',1,'2001-02-03 04:05:06+00:00'),"
          "('au-4','s2','agent-c','run','{\"cmd\":\"ls\"}','done',1,'" + driverTimeAgo(std::chrono::minutes(5)) + "')");

  GoldenTranscript audit = gs.transcript();
  audit.call(probe, "GET", "/audit/skills/s1");
  // Skill s1 has three rows, so a limit of 2 leaves out exactly one.
  audit.call(probe, "GET", "/audit/skills/s1?limit=2");
  audit.call(probe, "GET", "/audit/recent");
  expectGolden("audit", audit);
  EXPECT_EQ(gs.server->stop(), 0);
}

TEST(GoldenAnswersE2E, ExperienceItemsAndTheLibrary) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript items = gs.transcript();
  std::vector<std::string> ids;
  for (const char* body : {R"({"content":"cache the build","type":"success","category":"build","tags":["ci","cache"]})",
                           R"({"content":"retry flaky network calls","type":"failure","tags":[]})",
                           R"({"content":"pin the model version","category":"llm"})"}) {
    ids.push_back(jsonField(items.call(probe, "POST", "/experiences", body), Json::json_pointer("/data/id")));
  }
  // Reads count: the items list by frequency, so each gets its own.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Item 0 is read once, item 1 twice, item 2 three times. Items start at frequency 1, so they
    // stand at 2, 3 and 4 when listed, with no ties. The probe sends these reads, so they are not
    // recorded.
    for (std::size_t n = 0; n <= i; ++n) probe.get("/experiences/" + ids[i]);
  }
  items.call(probe, "GET", "/experiences");
  // This read counts too; after the list it can no longer change the recorded frequencies.
  items.call(probe, "GET", "/experiences/" + ids[0]);
  items.call(probe, "PUT", "/experiences/" + ids[1], R"({"content":"retry flaky calls twice","tags":["net"]})");
  items.call(probe, "GET", "/experiences/abc");
  expectGolden("experiences", items);

  GoldenTranscript search = gs.transcript();
  // Runs after the PUT, so the second item is searched by its new text. The task shares "cache"
  // and "the" with the first item, "the" and "model" with the third, and no word with the second.
  search.call(probe, "GET", "/experiences/search?task=cache%20the%20model");
  expectGolden("experience_search", search);

  GoldenTranscript library = gs.transcript();
  for (const char* body : {R"({"title":"lesson one","verified":true})",
                           R"({"title":"lesson two","content":"body","tags":["a","b"]})",
                           R"({"title":"lesson three"})"}) {
    library.call(probe, "POST", "/api/experiences", body);
  }
  // Must sit between the creations and the lists: the POST answers are already recorded with their
  // times as <time>, while the lists show the 2001 stamps. One transcript holds both, so an entry
  // keeps its <uuid-N> from creation to list.
  restampInRowOrder(gs.db(), "experience_lib");
  library.call(probe, "GET", "/api/experiences");
  library.call(probe, "GET", "/api/experiences?verified=true");
  expectGolden("api_experiences", library);
  EXPECT_EQ(gs.server->stop(), 0);
}

TEST(GoldenAnswersE2E, ProjectArtifacts) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript artifacts = gs.transcript();
  // The first and last artifacts name no category and the two between them do, so the list shows
  // the server's own choice beside given values. The paths vary as well: bare names and one in a
  // folder.
  artifacts.call(probe, "POST", "/api/projects/p1/artifacts", R"({"name":"report","file_path":"report.md"})");
  artifacts.call(probe, "POST", "/api/projects/p1/artifacts",
                 R"({"name":"diagram","file_path":"out/diagram.png","category":"设计稿","description":"d"})");
  artifacts.call(probe, "POST", "/api/projects/p1/artifacts", R"({"name":"photo","file_path":"a.png","category":"图片"})");
  artifacts.call(probe, "POST", "/api/projects/p1/artifacts", R"({"name":"notes","file_path":"notes.txt"})");
  restampInRowOrder(gs.db(), "project_artifacts");
  artifacts.call(probe, "GET", "/api/projects/p1/artifacts");
  artifacts.call(probe, "GET", "/api/projects/p1/artifact-output-folders");
  // Neither p2 nor this id was created here, so the call pins the answer to a delete with nothing
  // to remove.
  artifacts.call(probe, "DELETE", "/api/projects/p2/artifacts/nope");
  expectGolden("artifacts", artifacts);
  EXPECT_EQ(gs.server->stop(), 0);
}

// One listing as the fake market serves it, with capitalised keys. The name is repeated in the
// description, the front matter and the heading of the markdown, so texts from different listings
// can be told apart in the answers.
Json marketListing(const std::string& id, const std::string& name, const std::string& slug) {
  return {{"Id", id},
          {"Name", name},
          {"Description", "Converts " + name},
          {"Slug", slug},
          {"Keywords", "pdf, convert"},
          {"Version", "1.2.0"},
          {"SkillMarkdown", "---\nName: " + name + "\nDescription: d\n---\n# " + name +
                                "\n\n## Actions\n\n- convert(path): turn it\n"}};
}

TEST(GoldenAnswersE2E, TheSkillMarket) {
  // Has to be up before the settings are written, as its URL goes into them. Declared first, it
  // also outlives the server that calls it.
  FakeHttpServer market;
  const Json listings = Json::array({marketListing("m1", "pdf-tool", "clawhub/pdf-tool"),
                                     marketListing("m2", "doc-tool", "volcengine/doc-tool"),
                                     marketListing("m3", "img-tool", "someone/img-tool")});
  market.route("GET", "/v1/skills", jsonReply(200, Json{{"Skills", listings}, {"Total", 3}}.dump()));
  // Only m1 gets a detail route, because it is the only listing opened or installed below.
  market.route("GET", "/v1/skills/m1", jsonReply(200, listings[0].dump()));
  std::string yaml = kSettings;
  // The searched text must stay identical to the market URL in kSettings: if it is not found,
  // find() returns npos and replace() throws std::out_of_range.
  yaml.replace(yaml.find("http://127.0.0.1:9/market"), std::string("http://127.0.0.1:9/market").size(),
               market.baseUrl());
  GoldenServer gs(yaml);
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript calls = gs.transcript({{market.baseUrl(), "<market>"}});
  calls.call(probe, "GET", "/market/skills?q=tool");
  calls.call(probe, "GET", "/market/skills/m1");
  // Installed twice with a status call between, so both the first answer and the one for a skill
  // already installed are pinned.
  calls.call(probe, "POST", "/market/skills/m1/install");
  calls.call(probe, "GET", "/market/skills/m1/status");
  calls.call(probe, "POST", "/market/skills/m1/install");
  calls.call(probe, "GET", "/market/skills");
  expectGolden("market", calls);
  EXPECT_EQ(gs.server->stop(), 0);
}

TEST(GoldenAnswersE2E, TheCoordinatorPersona) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript soul = gs.transcript();
  // The sequence is the point: the persona before any change, the update, the stored result, a
  // body that is not JSON, then the reset.
  soul.call(probe, "GET", "/coordinator/soul");
  soul.call(probe, "PUT", "/coordinator/soul", R"({"name":"Golden","personality":"steady","traits":["a","b"]})");
  soul.call(probe, "GET", "/coordinator/soul");
  soul.call(probe, "PUT", "/coordinator/soul", "not json");
  soul.call(probe, "POST", "/coordinator/soul/reset");
  expectGolden("coordinator_soul", soul);
  EXPECT_EQ(gs.server->stop(), 0);
}

// A→B→C of notify, condition and notify nodes; the workflow's id.
std::string buildChain(GoldenTranscript& t, const HttpProbe& probe, const std::string& name) {
  // The workflow routes answer with the id at the top level, hence /id here where the experience
  // routes need /data/id.
  const std::string id = jsonField(
      t.call(probe, "POST", "/api/workflows",
             Json{{"name", name}, {"description", "three steps"}, {"category", "development"}}.dump()),
      Json::json_pointer("/id"));
  std::vector<std::string> nodes;
  // The config key follows the node type: notify_message for notify, condition for condition.
  // Nodes are created before edges because an edge names the ids the server gave them.
  for (const Json& n : {Json{{"name", "A"}, {"node_type", "notify"}, {"config", {{"notify_message", "start"}}}},
                        Json{{"name", "B"}, {"node_type", "condition"}, {"config", {{"condition", "true"}}}},
                        Json{{"name", "C"}, {"node_type", "notify"}, {"config", {{"notify_message", "done"}}}}}) {
    nodes.push_back(jsonField(t.call(probe, "POST", "/api/workflows/" + id + "/nodes", n.dump()),
                              Json::json_pointer("/id")));
  }
  // Three nodes give two edges, A to B and B to C. Writing i + 1 < size() instead of i < size() -
  // 1 avoids unsigned wrap-around on an empty list.
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    t.call(probe, "POST", "/api/workflows/" + id + "/edges",
           Json{{"source_id", nodes[i]}, {"target_id", nodes[i + 1]}}.dump());
  }
  return id;
}

TEST(GoldenAnswersE2E, WorkflowsInstancesAndAssignments) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript workflows = gs.transcript();
  const std::string id = buildChain(workflows, probe, "Chain");
  // Stops here without an id, since the later paths are built from it and would name other routes.
  ASSERT_FALSE(id.empty());
  // Has no nodes and is never activated, so the list holds it beside the activated chain.
  workflows.call(probe, "POST", "/api/workflows", R"({"name":"Second","description":"empty"})");
  workflows.call(probe, "POST", "/api/workflows/" + id + "/activate");
  workflows.call(probe, "GET", "/api/workflows");
  workflows.call(probe, "GET", "/api/workflows/" + id);
  workflows.call(probe, "GET", "/api/workflows/" + id + "/nodes");
  workflows.call(probe, "GET", "/api/workflows/" + id + "/edges");
  workflows.call(probe, "GET", "/api/workflows/categories");
  workflows.call(probe, "GET", "/api/workflows/node-types");
  workflows.call(probe, "GET", "/api/workflows/nope");
  expectGolden("workflows", workflows);

  // A new transcript counts UUIDs from 1 again, so the same workflow can carry another number here
  // than in the one before.
  GoldenTranscript instances = gs.transcript();
  const std::string instance = jsonField(
      instances.call(probe, "POST", "/api/workflows/" + id + "/instances", R"({"variables":{"who":"golden"}})"),
      Json::json_pointer("/id"));
  ASSERT_FALSE(instance.empty());
  const std::string path = "/api/workflows/instances/" + instance;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 50 ms for up to 10 s, outside the transcript because the number of polls varies.
  // Running out of time is no failure by itself: the GET below records whatever status was
  // reached, and the golden comparison shows it.
  while (std::chrono::steady_clock::now() < deadline &&
         jsonField(probe.get(path), Json::json_pointer("/status")) != "completed") {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  instances.call(probe, "GET", path);
  instances.call(probe, "GET", "/api/workflows/" + id + "/instances");
  // With the instance completed, these three pin the answers to controlling a finished run.
  instances.call(probe, "POST", path + "/pause");
  instances.call(probe, "POST", path + "/resume");
  instances.call(probe, "POST", path + "/cancel");
  instances.call(probe, "GET", "/api/workflows/instances/nope");
  expectGolden("workflow_instances", instances);

  GoldenTranscript assignments = gs.transcript();
  assignments.call(probe, "POST", "/api/assignments",
                   Json{{"workflow_id", id}, {"project_id", "proj"}, {"priority", 2}}.dump());
  assignments.call(probe, "GET", "/api/assignments?project_id=proj");
  assignments.call(probe, "GET", "/api/projects/proj/workflows");
  // An assignment is addressed by the workflow id, an underscore and the project id. The same list
  // is recorded before and after, so the removal shows.
  assignments.call(probe, "DELETE", "/api/assignments/" + id + "_proj");
  assignments.call(probe, "GET", "/api/projects/proj/workflows");
  expectGolden("assignments", assignments);
  EXPECT_EQ(gs.server->stop(), 0);
}

TEST(GoldenAnswersE2E, LanguageModelAndSandboxSettings) {
  GoldenServer gs;
  ASSERT_TRUE(gs.server->start());
  const HttpProbe probe = gs.server->probe();

  GoldenTranscript llm = gs.transcript();
  llm.call(probe, "GET", "/config/llm");
  // Differs from the configured "openai" only in case, so the answer shows how the server treats
  // the spelling.
  llm.call(probe, "PUT", "/config/llm", R"({"provider":"OpenAI"})");
  expectGolden("config_llm", llm);

  GoldenTranscript providers = gs.transcript();
  providers.call(probe, "GET", "/config/llm/providers");
  expectGolden("config_llm_providers", providers);

  GoldenTranscript sandbox = gs.transcript();
  sandbox.call(probe, "GET", "/config/sandbox");
  expectGolden("config_sandbox", sandbox);
  EXPECT_EQ(gs.server->stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
