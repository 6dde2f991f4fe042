// Health, the skill market, project artifacts, the audit log and the
// coordinator persona through the real binary.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// One market entry with the capitalised keys the fake market answers with. The name appears both
// as a field and in the front matter of the markdown; the id also ends the slug.
json listing(const std::string& id, const std::string& name) {
  return {{"Id", id},
          {"Name", name},
          {"Description", "Converts PDF files"},
          {"Slug", "clawhub/" + id},
          {"SkillMarkdown", "---\nName: " + name + "\nDescription: d\n---\n# " + name +
                                "\n\n## Actions\n\n- convert(path): turn it\n"}};
}

TEST(MarketRoutesE2E, HealthAnswersAndAMarketSkillInstallsOnce) {
  FakeHttpServer market;
  // The inner braces around listing() make an array of one entry, which is what data[0] reads
  // further down.
  market.route("GET", "/v1/skills",
               jsonReply(200, json{{"Skills", {listing("m1", "pdf-tool")}}, {"Total", 1}}.dump()));
  // The fake market has to exist first, because its address goes into the configuration. The "/v1"
  // added here completes the path of the route above.
  TempServerDir dir("market:\n  clawhub_url: " + market.baseUrl() + "/v1\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe probe = server.probe();

  const auto health = probe.get("/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"ok"})");

  const auto search = probe.get("/market/skills?limit=0&offset=-3");
  ASSERT_EQ(search.status, 200) << search.body;
  ASSERT_FALSE(market.requests().empty());
  // A limit of 0 becomes 20 and a negative offset becomes 0 before the market is asked, and a
  // missing search term is sent as an empty q.
  EXPECT_EQ(market.requests().back().query, "q=&limit=20&offset=0");
  EXPECT_EQ(json::parse(search.body)["data"][0]["is_installed"], false);

  const auto first = probe.post("/market/skills/m1/install", "");
  ASSERT_EQ(first.status, 201) << first.body;
  const std::string skillID = json::parse(first.body)["data"]["skill_id"];
  const auto second = probe.post("/market/skills/m1/install", "");
  EXPECT_EQ(second.status, 409);
  // Inside the raw string the backslashes are literal and form the JSON escapes around the name.
  // The delimiter x is needed because the text ends its parenthesis right before a quote.
  EXPECT_EQ(second.body, R"x({"error":"skill \"pdf-tool\" is already installed (id=)x" + skillID + R"x()"})x");

  const auto listed = json::parse(probe.get("/market/skills").body)["data"][0];
  EXPECT_EQ(listed["is_installed"], true);
  // The market entry now carries the local id, the same one the 409 message gave.
  EXPECT_EQ(listed["installed_id"], skillID);
  EXPECT_EQ(server.stop(), 0);
}

TEST(ArtifactRoutesE2E, ARegistrationLandsUnderTheServersHomeAndDeletesOnlyThroughItsProject) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe probe = server.probe();
  const std::filesystem::path base = dir.root() / "orbilune_artifacts";

  // No report.md has been written, yet the registration succeeds: the size is given as 0, the
  // relative path is placed below the project's directory, and that directory is created.
  const auto created = probe.post("/api/projects/p1/artifacts", R"({"name":"r","file_path":"report.md"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const auto data = json::parse(created.body)["data"];
  EXPECT_EQ(data["category"], "其他");
  EXPECT_EQ(data["file_path"], (base / "p1" / "report.md").string());
  EXPECT_EQ(data["file_size"], 0);
  EXPECT_TRUE(std::filesystem::is_directory(base / "p1"));

  // The escape decodes to "..", which would put the file one level above the artifact base. That
  // is the path checked after the refusal.
  const auto parent = probe.post("/api/projects/%2E%2E/artifacts", R"({"name":"r","file_path":"report.md"})");
  EXPECT_EQ(parent.status, 400) << parent.body;
  EXPECT_FALSE(std::filesystem::exists(dir.root() / "report.md"));

  const std::string id = data["id"];
  // The first delete goes through the wrong project and must leave the artifact alone, which the
  // 204 after it confirms. The third finds nothing any more.
  EXPECT_EQ(probe.del("/api/projects/p2/artifacts/" + id).status, 404);
  EXPECT_EQ(probe.del("/api/projects/p1/artifacts/" + id).status, 204);
  EXPECT_EQ(probe.del("/api/projects/p1/artifacts/" + id).status, 404);
  EXPECT_EQ(probe.get("/api/projects/p3/artifact-output-folders").body, R"({"folders":[]})");
  EXPECT_EQ(server.stop(), 0);
}

TEST(PersonaAndAuditRoutesE2E, ThePersonaIsStoredAndResetAndAnUnusedSkillHasNoAuditRows) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe probe = server.probe();

  EXPECT_EQ(json::parse(probe.get("/coordinator/soul").body)["isCustom"], false);
  const auto put = probe.put("/coordinator/soul", R"({"name":""})");
  ASSERT_EQ(put.status, 200) << put.body;
  const auto custom = json::parse(probe.get("/coordinator/soul").body);
  EXPECT_EQ(custom["isCustom"], true);
  EXPECT_EQ(custom["data"]["name"], "我的协调者");
  EXPECT_EQ(json::parse(probe.post("/coordinator/soul/reset", "").body)["data"]["name"], "默认协调者");
  // The reset also clears the custom flag, so the state is the same as before the first put.
  EXPECT_EQ(json::parse(probe.get("/coordinator/soul").body)["isCustom"], false);
  EXPECT_EQ(probe.put("/coordinator/soul", "not json").body, R"({"error":"invalid request"})");

  // A limit that is not a number is tolerated, and a skill without records gives an empty list
  // rather than 404.
  EXPECT_EQ(probe.get("/audit/skills/x?limit=abc").body, R"({"data":[]})");
  EXPECT_EQ(probe.get("/audit/recent").body, R"({"data":[]})");
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
