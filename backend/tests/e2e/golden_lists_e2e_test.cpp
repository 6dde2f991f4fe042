// The list routes with many rows, byte for byte against
// tests/e2e/golden/lists_*.txt: row order, key order and every row's
// linked ids show. No skills list and no task templates list is served
// today; their golden answers come with their routes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/golden_answer.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

struct ListServer {
  ListServer() {
    dir.installMigrations();
    server.emplace(dir, ServerOptions{.env = {{"TZ", "UTC"}}});
  }
  std::filesystem::path db() const { return dir.cfgDir() / "orbilune.db"; }
  GoldenTranscript transcript() const { return GoldenTranscript({{dir.root().string(), "<dir>"}}); }

  TempServerDir dir;
  std::optional<ServerProcess> server;
};

std::string numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%03d", prefix, i);
  return buf;
}

TEST(GoldenListsE2E, AHundredAgentsWithTheirSkills) {
  ListServer ls;
  ASSERT_TRUE(ls.server->start());
  const HttpProbe probe = ls.server->probe();

  Json agents = Json::array();
  for (int i = 0; i < 100; ++i) {
    agents.push_back({{"id", numbered("agent", i)},
                      {"name", "Agent " + std::to_string(i)},
                      {"role_description", i % 3 ? "builds" : "reviews"},
                      {"category", i % 2 ? "ops" : "content"}});
  }
  const auto imported = probe.post("/api/agency-agents/import", Json{{"action", "import"}, {"agents", agents}}.dump());
  ASSERT_EQ(imported.status, 200) << imported.body;
  // One or two built-in tools each, in a different order from agent to agent.
  const std::vector<std::vector<std::string>> skillSets = {
      {"file_reader"}, {"web_search", "file_reader"}, {"code_executor"}, {"file_writer", "shell_command"}};
  for (int i = 0; i < 100; ++i) {
    const auto put = probe.put("/agents/" + numbered("agent", i),
                               Json{{"skills", skillSets[static_cast<std::size_t>(i) % skillSets.size()]}}.dump());
    ASSERT_EQ(put.status, 200) << put.body;
  }
  restampInRowOrder(ls.db(), "agents");

  GoldenTranscript list = ls.transcript();
  const auto listed = list.call(probe, "GET", "/agents");
  EXPECT_EQ(Json::parse(listed.body)["data"].size(), 100u);
  expectGolden("lists_agents", list);
  EXPECT_EQ(ls.server->stop(), 0);
}

TEST(GoldenListsE2E, WorkflowsExperiencesAndArtifacts) {
  ListServer ls;
  ASSERT_TRUE(ls.server->start());
  const HttpProbe probe = ls.server->probe();

  for (int i = 0; i < 5; ++i) {
    const auto made = probe.post("/api/workflows", Json{{"name", numbered("flow", i)},
                                                        {"description", "flow number " + std::to_string(i)},
                                                        {"category", i % 2 ? "development" : "testing"}}.dump());
    ASSERT_EQ(made.status, 201) << made.body;
    if (i == 3) probe.post("/api/workflows/" + Json::parse(made.body)["id"].get<std::string>() + "/activate", "");
  }
  GoldenTranscript workflows = ls.transcript();
  workflows.call(probe, "GET", "/api/workflows");
  expectGolden("lists_workflows", workflows);

  // Frequency orders the items: item i is read i times after it is made.
  for (int i = 0; i < 6; ++i) {
    const auto made = probe.post("/experiences", Json{{"content", "lesson " + std::to_string(i)},
                                                      {"type", i % 2 ? "failure" : "success"},
                                                      {"tags", {numbered("tag", i)}}}.dump());
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string id = Json::parse(made.body)["data"]["id"];
    for (int n = 0; n < i; ++n) probe.get("/experiences/" + id);
  }
  GoldenTranscript experiences = ls.transcript();
  experiences.call(probe, "GET", "/experiences");
  experiences.call(probe, "GET", "/experiences?type=failure&limit=2");
  expectGolden("lists_experiences", experiences);

  for (int i = 0; i < 5; ++i) {
    const auto made = probe.post("/api/projects/p1/artifacts",
                                 Json{{"name", numbered("artifact", i)}, {"file_path", numbered("file", i) + ".md"}}.dump());
    ASSERT_EQ(made.status, 201) << made.body;
  }
  restampInRowOrder(ls.db(), "project_artifacts");
  GoldenTranscript artifacts = ls.transcript();
  artifacts.call(probe, "GET", "/api/projects/p1/artifacts");
  expectGolden("lists_artifacts", artifacts);
  EXPECT_EQ(ls.server->stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
