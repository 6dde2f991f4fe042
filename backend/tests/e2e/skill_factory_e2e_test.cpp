// The skill factory and skill test routes through the running server, with
// a fake chat vendor as the skill writer, the critic and the test writer.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/db_view.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

// There is no newline at the end because writerReply adds the one before the closing fence. The
// tests compare the stored definition with this text exactly.
constexpr const char* kWeatherYaml =
    "name: weather-report\n"
    "description: Reports the weather\n"
    "actions:\n"
    "  - name: fetchWeather\n"
    "    handler: web_search";

// The critic's branch of vendorReply looks for this skill's name, so renaming it here alone would
// get it approved.
constexpr const char* kRejectedYaml =
    "name: rejected-report\n"
    "description: Reports nothing\n"
    "actions:\n"
    "  - name: fetchNothing\n"
    "    handler: web_search";

// The writer's reply: a YAML block and a file list.
std::string writerReply(const std::string& yaml) {
  // The sentence in front makes the server pick the blocks out of running text. The file entry
  // names no language, yet the approved skill is expected to show "go" for it.
  return "Here it is.\n```yaml\n" + yaml +
         "\n```\n```json\n[{\"filename\": \"actions/fetch.go\", \"content\": \"package main\"}]\n```";
}

// One case for any action of any skill, harmless and flagged so.
constexpr const char* kCases =
    R"([{"name":"reads a missing file","action_name":"read","input_args":{"path":"missing.txt"},)"
    R"("expected_result":null,"is_dangerous":false}])";

// Tells the three prompts apart: the critic by its reviewer line (it
// approves all but the rejected skill), the test writer by its role line,
// the writer by the description it was given.
FakeReply vendorReply(const RecordedRequest& req) {
  // The prompts are told apart by text in the raw request body. The critic's marker is not ASCII,
  // so it matches only while the server sends it as plain UTF-8 and not as JSON escapes.
  const std::string& b = req.body;
  std::string content;
  if (b.find("审查员") != std::string::npos) {
    // The critic answers with a JSON list of issues: an empty one approves, and ["x"] comes back
    // as the review's issues.
    content = b.find("rejected-report") != std::string::npos ? R"(["x"])" : "[]";
  } else if (b.find("QA engineer") != std::string::npos) {
    content = kCases;
  } else {
    // The writer is the fallback, so a prompt that loses its marker would get a skill definition
    // for an answer. Only the description "reject me" leads to the rejected skill.
    content = writerReply(b.find("reject me") != std::string::npos ? kRejectedYaml : kWeatherYaml);
  }
  return jsonReply(200, chatCompletion(content));
}

std::size_t criticCalls(const FakeHttpServer& vendor) {
  std::size_t n = 0;
  // The comparison adds 1 for a critic request and 0 for the others.
  for (const auto& r : vendor.requests()) n += r.body.find("审查员") != std::string::npos;
  return n;
}

class SkillFactoryE2E : public ::testing::Test {
 protected:
  // The order matters: the vendor's address goes into the settings, its route and the migrations
  // are put in place, and only then is the server built and started. A constructor cannot use
  // ASSERT, so the result is kept in started_ for each test to check first.
  SkillFactoryE2E()
      : dir_("llm:\n  provider: openai\n  api_key: sk-x\n  default_model: m\n  base_url: " + vendor_.baseUrl() + "\n") {
    vendor_.route("POST", kChatPath, [](const RecordedRequest& r) { return vendorReply(r); });
    dir_.installMigrations();
    server_.emplace(dir_);
    started_ = server_->start();
  }

  ProbeReply get(const std::string& path) const { return server_->probe().get(path); }
  ProbeReply post(const std::string& path, const std::string& body) const {
    return server_->probe().post(path, body);
  }
  // Building the body as JSON takes care of escaping the description.
  ProbeReply generate(const std::string& description) const {
    return post("/skill-factory/generate", Json{{"description", description}}.dump());
  }
  // The factory's status and list replies have their fields at the top level and are read with
  // body(); replies wrapped in "data" go through data().
  int64_t registeredTools() const { return body(get("/skill-factory/status"))["registered_tools"].get<int64_t>(); }
  bool listedBySkills(const std::string& id) const {
    for (const Json& item : data(get("/skills"))) {
      if (item["id"] == id) return true;
    }
    return false;
  }
  // Each call opens a new view, so a count taken after a request is not read through one opened
  // before it.
  DbView db() const { return DbView(dir_.cfgDir() / "orbilune.db"); }

  FakeHttpServer vendor_;  // up before the server reads its settings
  // Members are destroyed in reverse, so the server goes first, then its directory, and the vendor
  // last.
  TempServerDir dir_;
  std::optional<ServerProcess> server_;
  bool started_ = false;
};

TEST_F(SkillFactoryE2E, AnApprovedSkillIsStoredRegisteredListedAndCounted) {
  ASSERT_TRUE(started_);
  const Json before = body(get("/skill-factory/status"));
  EXPECT_EQ(before["status"], "running");
  EXPECT_EQ(before["generator_enabled"], true);
  EXPECT_EQ(before["critic_enabled"], true);
  // Later counts are compared with this number, so a new built-in tool does not break the test.
  const int64_t tools = before["registered_tools"].get<int64_t>();
  EXPECT_EQ(tools, static_cast<int64_t>(data(get("/skills")).size()));  // the built-in tools are counted

  const ProbeReply r = generate("weather");
  ASSERT_EQ(r.status, 200) << r.body;
  const Json d = data(r);
  EXPECT_EQ(d["name"], "weather-report");
  EXPECT_EQ(d["description"], "Reports the weather");
  // The definition must come back byte for byte as the writer sent it, without its fence.
  EXPECT_EQ(d["yaml_content"], kWeatherYaml);
  EXPECT_EQ(d["files"], Json::parse(R"([{"path":"actions/fetch.go","content":"package main","language":"go"}])"));
  // Without findings, warnings and issues are null, not empty arrays.
  EXPECT_EQ(d["review"], Json::parse(R"({"status":"approved","warnings":null,"issues":null,
                                         "message":"Skill passed all checks"})"));
  const std::string id = d["id"];
  // The id becomes part of the paths below, so a malformed one ends the test here.
  ASSERT_EQ(id.size(), 36u);

  EXPECT_TRUE(listedBySkills(id));
  EXPECT_EQ(registeredTools(), tools + 1);
  const Json list = body(get("/skill-factory/skills"));
  ASSERT_EQ(list["total"].get<std::size_t>(), list["items"].size()) << list.dump();
  // The loop checks nothing if the skill is absent from the list, so the flag turns that into a
  // failure.
  bool found = false;
  for (const Json& item : list["items"]) {
    if (item["id"] != id) continue;
    found = true;
    EXPECT_EQ(item["definition"], kWeatherYaml);  // a JSON string, not spliced YAML
    EXPECT_EQ(item["enabled"], true);
  }
  EXPECT_TRUE(found) << list.dump();

  // Registered without actions: the test writer has nothing to write for.
  const ProbeReply cases = post("/skills/" + id + "/test/generate", "{}");
  ASSERT_EQ(cases.status, 200) << cases.body;
  // Generating nothing answers null, while the list of stored cases is an empty array. Clients
  // have to handle both.
  EXPECT_EQ(body(cases), Json::parse(R"({"data":null})"));
  EXPECT_EQ(body(get("/skills/" + id + "/test/cases")), Json::parse(R"({"data":[]})"));
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(SkillFactoryE2E, ARejectedSkillAndADuplicateNameAreNeitherStoredNorRegistered) {
  ASSERT_TRUE(started_);
  const int64_t tools = registeredTools();

  const ProbeReply rejected = generate("reject me");
  // A rejection is a normal answer with status 200. Only the review inside it says that the skill
  // was turned down.
  ASSERT_EQ(rejected.status, 200) << rejected.body;
  const Json d = data(rejected);
  EXPECT_EQ(d["review"], Json::parse(R"({"status":"needs_revision","warnings":null,"issues":["x"],
                                         "message":"Skill requires revision"})"));
  // The reply carries an id even for a rejected skill, but that id must lead nowhere.
  EXPECT_FALSE(listedBySkills(d["id"]));
  EXPECT_EQ(db().column("SELECT COUNT(*) FROM skills WHERE name = 'rejected-report'"),
            std::vector<std::string>{"0"});

  // The vendor sends the same definition both times, so the second call fails on the name that the
  // first one stored.
  ASSERT_EQ(generate("weather").status, 200);
  const ProbeReply twice = generate("weather");
  EXPECT_EQ(twice.status, 500) << twice.body;
  // Only the prefix is fixed; the text behind it tells the cause.
  EXPECT_TRUE(errorOf(twice).starts_with("failed to save skill: ")) << twice.body;
  // Exactly one more than before: the failed save must not leave a tool registered without its
  // row.
  EXPECT_EQ(registeredTools(), tools + 1);
  EXPECT_EQ(db().column("SELECT COUNT(*) FROM skills WHERE name = 'weather-report'"), std::vector<std::string>{"1"});
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(SkillFactoryE2E, TheRequestIsCheckedBeforeAnyModelIsAsked) {
  ASSERT_TRUE(started_);
  // An empty body and "{}" both count as a missing description, while [1] is valid JSON of the
  // wrong shape and counts as a bad body.
  const struct {
    const char* path;
    const char* body;
    long status;
    const char* error;
  } cases[] = {
      {"/skill-factory/generate", "", 400, "description is required"},
      {"/skill-factory/generate", "{}", 400, "description is required"},
      {"/skill-factory/generate", "[1]", 400, "invalid request body"},
      {"/skill-factory/review/any", "not json", 400, "invalid request body"},
  };
  for (const auto& c : cases) {
    const ProbeReply r = post(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body << ": " << r.body;
    EXPECT_EQ(errorOf(r), c.error) << c.path << " " << c.body;
  }
  // One check after the loop covers all the cases: none of them may have reached the vendor.
  EXPECT_TRUE(vendor_.requests().empty());
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(SkillFactoryE2E, AReviewOfYamlThatDoesNotReadFailsWithoutAskingTheCritic) {
  ASSERT_TRUE(started_);
  // The open bracket makes the YAML unreadable, though the request itself is valid. The answer is
  // therefore 200 with a failed review, not 400.
  const ProbeReply broken = post("/skill-factory/review/abc", Json{{"yaml_content", "name: [unclosed"}}.dump());
  ASSERT_EQ(broken.status, 200) << broken.body;
  const Json b = body(broken);
  EXPECT_EQ(b["id"], "abc");
  EXPECT_EQ(b["passes"], false);
  // Exactly one issue, which also makes the index below valid.
  ASSERT_EQ(b["issues"].size(), 1u) << b.dump();
  EXPECT_TRUE(b["issues"][0].get<std::string>().starts_with("failed to parse SKILL.md YAML: ")) << b.dump();
  EXPECT_EQ(b["review"]["status"], "needs_revision");
  EXPECT_EQ(b["review"]["issues"], b["issues"]);
  EXPECT_EQ(criticCalls(vendor_), 0u);

  // A definition that reads is reviewed, for any id, and stored nowhere.
  const ProbeReply good = post("/skill-factory/review/anything",
                               Json{{"yaml_content", kWeatherYaml}, {"code", {{"a.go", "package main"}}}}.dump());
  ASSERT_EQ(good.status, 200) << good.body;
  EXPECT_EQ(body(good), Json::parse(R"({"id":"anything","passes":true,"issues":null,
      "review":{"status":"approved","warnings":null,"issues":null,"message":"Skill passed all checks"}})"));
  // The count goes from 0 to 1, so the reviewed definition was really put to the critic.
  EXPECT_EQ(criticCalls(vendor_), 1u);
  EXPECT_EQ(db().column("SELECT COUNT(*) FROM skills WHERE name = 'weather-report'"), std::vector<std::string>{"0"});
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(SkillFactoryE2E, ARunChecksTheRegistryThenTheBody) {
  ASSERT_TRUE(started_);
  // The skill is looked up before the body is read: "nope" with "not json" gives 404, and the same
  // body for file_reader gives 400. A readable body without cases, or with an empty list, has its
  // own message, while a case name that is a number makes the body invalid.
  const struct {
    const char* skill;
    const char* body;
    long status;
    const char* error;
  } cases[] = {
      {"nope", R"({"cases":[]})", 404, "skill not found"},
      {"nope", "not json", 404, "skill not found"},
      {"file_reader", R"({"cases":[]})", 400, "cases are required"},
      {"file_reader", "{}", 400, "cases are required"},
      {"file_reader", "not json", 400, "invalid request body"},
      {"file_reader", R"({"cases":[{"name":1}]})", 400, "invalid request body"},
  };
  for (const auto& c : cases) {
    const ProbeReply r = post(std::string("/skills/") + c.skill + "/test/run", c.body);
    EXPECT_EQ(r.status, c.status) << c.skill << " " << c.body << ": " << r.body;
    EXPECT_EQ(errorOf(r), c.error) << c.skill << " " << c.body;
  }
  // The other test routes look the skill up in the same way, the two reads below included.
  for (const char* path : {"/skills/nope/test/generate", "/skills/nope/test/regression"}) {
    EXPECT_EQ(errorOf(post(path, "{}")), "skill not found") << path;
  }
  EXPECT_EQ(errorOf(get("/skills/nope/test/cases")), "skill not found");
  EXPECT_EQ(errorOf(get("/skills/nope/test/report")), "skill not found");
  EXPECT_TRUE(vendor_.requests().empty());
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(SkillFactoryE2E, DangerousCasesAndCasesForProgramRunningToolsAreSkipped) {
  ASSERT_TRUE(started_);
  // The first case is skipped for its flag alone, since reading a file is otherwise allowed; the
  // other two are skipped for their tool. The second needs the delimiter j because its code
  // contains a bracket followed by a quote, which would end a plain raw string.
  const struct {
    const char* skill;
    const char* testCase;
  } cases[] = {
      {"file_reader", R"({"name":"wipe","action_name":"read","input_args":{"path":"a"},"is_dangerous":true})"},
      // Not flagged, but the tool runs whatever code it is given.
      {"code_executor",
       R"j({"name":"hello","action_name":"execute","input_args":{"language":"python","code":"print(1)"}})j"},
      {"shell_command", R"({"name":"list","action_name":"run","input_args":{"command":"ls"}})"},
  };
  for (const auto& c : cases) {
    const ProbeReply r =
        post(std::string("/skills/") + c.skill + "/test/run", std::string(R"({"cases":[)") + c.testCase + "]}");
    ASSERT_EQ(r.status, 200) << c.skill << ": " << r.body;
    const Json report = data(r);
    // A skipped case still counts in the total, but neither as passed nor as a separate kind of
    // error: total 1, skipped 1, passed 0.
    EXPECT_EQ(report["total"], 1) << report.dump();
    EXPECT_EQ(report["skipped"], 1) << report.dump();
    EXPECT_EQ(report["passed"], 0) << report.dump();
    ASSERT_EQ(report["results"].size(), 1u);
    EXPECT_EQ(report["results"][0]["status"], "skipped");
    EXPECT_EQ(report["results"][0]["error"], "skipped: dangerous operation");
  }
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(SkillFactoryE2E, ARegressionWithoutStoredCasesIsAnEmptyReportThatIsNotStored) {
  ASSERT_TRUE(started_);
  // A regression needs no body; a version is optional.
  const ProbeReply r = post("/skills/file_reader/test/regression", "");
  ASSERT_EQ(r.status, 200) << r.body;
  Json report = data(r);
  // The time differs on every run, so it is checked for being there and then removed before the
  // whole report is compared.
  EXPECT_FALSE(report["generated_at"].get<std::string>().empty());
  report.erase("generated_at");
  EXPECT_EQ(report, Json::parse(R"({"id":"","skill_id":"file_reader","total":0,"passed":0,"failed":0,
                                    "skipped":0,"results":[],"coverage":0})"));
  // The empty id above fits this: the report exists only in that reply, so asking for the latest
  // one gives 404 and the table stays empty.
  const ProbeReply stored = get("/skills/file_reader/test/report");
  EXPECT_EQ(stored.status, 404);
  EXPECT_EQ(errorOf(stored), "no test report found");
  EXPECT_EQ(db().column("SELECT COUNT(*) FROM skill_test_reports"), std::vector<std::string>{"0"});
  EXPECT_EQ(server_->stop(), 0);
}

TEST_F(SkillFactoryE2E, ARegressionOverGeneratedCasesStoresAReportTaggedWithItsVersion) {
  ASSERT_TRUE(started_);
  const ProbeReply generated = post("/skills/file_reader/test/generate", "{}");
  ASSERT_EQ(generated.status, 200) << generated.body;
  const Json cases = data(generated);
  // One case per action of the tool (read and list_dir), in action order.
  ASSERT_EQ(cases.size(), 2u) << cases.dump();
  EXPECT_EQ(cases[0]["name"], "reads a missing file");

  const Json stored = data(get("/skills/file_reader/test/cases"));
  ASSERT_EQ(stored.size(), 2u) << stored.dump();
  EXPECT_EQ(stored[0]["skill_id"], "file_reader");
  // The writer sent the arguments as an object, but a stored case holds them as JSON text, so they
  // are compared with a string.
  EXPECT_EQ(stored[0]["input_args"], R"({"path":"missing.txt"})");

  const ProbeReply r = post("/skills/file_reader/test/regression", R"({"version":"v2"})");
  ASSERT_EQ(r.status, 200) << r.body;
  const Json report = data(r);
  // Only the total is checked, so the test does not depend on how reading a missing file turns
  // out.
  EXPECT_EQ(report["total"], 2);
  // The version is stored with the report but left out of the reply, so the query below is needed
  // to see it.
  EXPECT_FALSE(report.contains("version"));
  const std::string reportID = report["id"];
  // Id and version are joined because column() reads a single column. The newest report comes
  // first, with the id deciding between equal times.
  EXPECT_EQ(db().column("SELECT id || ' ' || version FROM skill_test_reports ORDER BY generated_at DESC, id LIMIT 1"),
            std::vector<std::string>{reportID + " v2"});

  const ProbeReply latest = get("/skills/file_reader/test/report");
  ASSERT_EQ(latest.status, 200) << latest.body;
  // The report read back must be the stored one, so it shows the same total as the run.
  EXPECT_EQ(data(latest)["total"], 2);
  EXPECT_EQ(data(latest)["skill_id"], "file_reader");
  EXPECT_EQ(server_->stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
