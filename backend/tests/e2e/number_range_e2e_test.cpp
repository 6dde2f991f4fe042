// A number no double holds (1e400) in a body: a bad body where the route
// reads it, nothing where the route ignores the key, and never the JSON
// library's own text in an answer.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

// The id a create answered, whether at the top or under "data".
std::string idOf(const ProbeReply& r) {
  const Json j = Json::parse(r.body, nullptr, false);
  if (j.contains("data") && j["data"].is_object()) return j["data"].value("id", "");
  return j.is_object() ? j.value("id", "") : "";
}

TEST(NumberRangeE2E, AnOutOfRangeNumberIsABadBodyWhereReadAndIgnoredElsewhere) {
  TempServerDir dir;
  dir.installMigrations();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe http = server.probe();

  const ProbeReply agent = http.post("/agents", R"({"name":"base"})");
  ASSERT_EQ(agent.status, 201) << agent.body;
  const ProbeReply workflow = http.post("/api/workflows", R"({"name":"base"})");
  ASSERT_EQ(workflow.status, 201) << workflow.body;
  const std::string wf = idOf(workflow);
  const ProbeReply node = http.post("/api/workflows/" + wf + "/nodes", R"({"name":"n","node_type":"task"})");
  ASSERT_EQ(node.status, 201) << node.body;

  struct Case {
    std::string method;
    std::string path;
    std::string body;
    long status;
  };
  const std::string agentPath = "/agents/" + idOf(agent);
  const std::string nodePath = "/api/workflows/" + wf + "/nodes/" + idOf(node);
  const Case cases[] = {
      // Read as a number.
      {"POST", "/agents", R"({"name":"a","max_load":1e400})", 400},
      {"POST", "/agents", R"({"name":"a","max_load":-1e400})", 400},
      {"PUT", agentPath, R"({"max_load":1e400})", 400},
      {"POST", "/teams", R"({"name":"t","members":[{"name":"m","max_load":1e400}]})", 400},
      {"POST", "/api/workflows", R"({"name":"w","nodes":[{"name":"n","position_x":1e400}]})", 400},
      {"POST", "/api/workflows/" + wf + "/nodes", R"({"name":"n","pos_x":1e400})", 400},
      {"PUT", nodePath, R"({"timeout":1e400})", 400},
      {"POST", "/api/assignments", R"({"workflow_id":")" + wf + R"(","project_id":"p","priority":1e400})", 400},
      {"POST", "/config/llm/models", R"({"name":"m","max_tokens":1e400})", 400},
      {"PUT", "/config/llm", R"({"models":{"m":{"temperature":1e400}}})", 400},
      // Read as something else.
      {"POST", "/agents", R"({"name":1e400})", 400},
      // In a key the route ignores.
      {"POST", "/agents", R"({"name":"a","unknown":1e400})", 201},
      {"POST", "/teams", R"({"name":"t","members":[{"name":"m","rank":[1e400]}]})", 201},
  };
  for (const Case& c : cases) {
    const ProbeReply r = http.request(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body << ": " << r.body;
    EXPECT_EQ(r.body.find("json.exception"), std::string::npos) << c.method << " " << c.path << ": " << r.body;
  }

  // The import prints the decoder's fault: ours, never the library's.
  const ProbeReply imported = http.post("/api/agency-agents/import", R"({"action":1e400})");
  EXPECT_EQ(imported.status, 400) << imported.body;
  EXPECT_EQ(Json::parse(imported.body, nullptr, false)["message"], "JSON 解析失败: number out of range")
      << imported.body;
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
