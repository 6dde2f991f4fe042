// Workflows through the real binary: a graph built route by route, then
// activated, assigned to a project and run to its end.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/http_probe.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// Text that is not JSON gives a discarded value instead of a parse exception.
json parsed(const std::string& body) { return json::parse(body, nullptr, false); }

// A→B→C of notify, condition and notify nodes made through the node and
// edge routes; the workflow's id.
std::string buildChain(const HttpProbe& probe) {
  // The checks in this helper are EXPECT because the fatal ASSERT macros work only in functions
  // returning void. A reply without an id leads to an empty string, which callers test for before
  // going on.
  const auto made = probe.post("/api/workflows", R"({"name":"Chain","description":"three steps"})");
  EXPECT_EQ(made.status, 201) << made.body;
  const std::string id = parsed(made.body).value("id", "");
  std::vector<std::string> nodes;
  // The ids are collected in the order A, B, C, which the edge loop relies on. B's condition is
  // the text "true", so the run goes on to C.
  for (const json& n : {json{{"name", "A"}, {"node_type", "notify"}, {"config", {{"notify_message", "start"}}}},
                        json{{"name", "B"}, {"node_type", "condition"}, {"config", {{"condition", "true"}}}},
                        json{{"name", "C"}, {"node_type", "notify"}, {"config", {{"notify_message", "done"}}}}}) {
    const auto r = probe.post("/api/workflows/" + id + "/nodes", n.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    nodes.push_back(parsed(r.body).value("id", ""));
  }
  // Links each node to the next: i = 0 joins A to B and i = 1 joins B to C. Writing i + 1 < size()
  // also avoids the unsigned wrap that size() - 1 would have on an empty list.
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    const auto r = probe.post("/api/workflows/" + id + "/edges",
                              json{{"source_id", nodes[i]}, {"target_id", nodes[i + 1]}}.dump());
    EXPECT_EQ(r.status, 201) << r.body;
  }
  return id;
}

TEST(WorkflowRoutesE2E, AGraphBuiltRouteByRouteReadsBackWholeAndIsAssigned) {
  TempServerDir dir;
  dir.installMigrations();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe probe = server.probe();

  // Asked before any workflow exists, so the ten categories do not come from stored workflows.
  EXPECT_EQ(parsed(probe.get("/api/workflows/categories").body).size(), 10u);
  const std::string id = buildChain(probe);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(probe.post("/api/workflows/" + id + "/activate", "").body, R"({"message":"workflow activated"})");

  const auto read = probe.get("/api/workflows/" + id);
  ASSERT_EQ(read.status, 200) << read.body;
  const json body = parsed(read.body);
  EXPECT_EQ(body["workflow"]["status"], "active");
  ASSERT_EQ(body["nodes"].size(), 3u);
  // Nodes come back in creation order, so index 1 is B. The field sent as node_type is called type
  // in the reply.
  EXPECT_EQ(body["nodes"][1]["type"], "condition");
  EXPECT_EQ(body["nodes"][1]["timeout"], 300);  // the column default in place of the 0 sent
  ASSERT_EQ(body["edges"].size(), 2u);
  // The first edge is the first one made, A to B, so its target is the node at index 1.
  EXPECT_EQ(body["edges"][0]["target_id"], body["nodes"][1]["id"]);
  EXPECT_EQ(parsed(probe.get("/api/workflows?status=active").body)["workflows"].size(), 1u);

  const auto assigned = probe.post("/api/assignments", json{{"workflow_id", id}, {"project_id", "proj"}}.dump());
  EXPECT_EQ(assigned.status, 201) << assigned.body;
  EXPECT_EQ(parsed(probe.get("/api/assignments?project_id=proj").body).size(), 1u);
  // An assignment's id is the workflow id, an underscore and the project id, so it can be built
  // here without reading it from the creation reply.
  EXPECT_EQ(probe.del("/api/assignments/" + id + "_proj").body, R"({"message":"assignment removed"})");
  // After the removal the project has no workflows, and the body is an empty array, not null.
  EXPECT_EQ(probe.get("/api/projects/proj/workflows").body, "[]");
  EXPECT_EQ(server.stop(), 0);
}

TEST(WorkflowRoutesE2E, AStartedChainRunsToCompletedAndKeepsItsStatusTexts) {
  TempServerDir dir;
  dir.installMigrations();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe probe = server.probe();
  const std::string id = buildChain(probe);
  ASSERT_FALSE(id.empty());

  // This has to come before the activation below: a workflow that was never activated cannot be
  // started, and the refusal arrives as a 500.
  const auto draft = probe.post("/api/workflows/" + id + "/instances", "{}");
  EXPECT_EQ(draft.status, 500);
  EXPECT_EQ(draft.body, R"({"error":"workflow is not active"})");
  probe.post("/api/workflows/" + id + "/activate", "");
  const json nodes = parsed(probe.get("/api/workflows/" + id + "/nodes").body);
  ASSERT_EQ(nodes.size(), 3u);

  const auto started = probe.post("/api/workflows/" + id + "/instances", R"({"variables":{"who":"e2e"}})");
  ASSERT_EQ(started.status, 201) << started.body;
  const json instance = parsed(started.body);
  // The reply to the start shows the instance at its first node, A.
  EXPECT_EQ(instance["current_node_id"], nodes[0]["id"]);
  const std::string path = "/api/workflows/instances/" + instance["id"].get<std::string>();

  json read;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The run may outlast the request that started it, so the status is polled every 50 ms for up to
  // ten seconds. Any status but "running" ends the wait, a missing one included, and the check
  // after the loop prints what was read.
  do {
    read = parsed(probe.get(path).body);
    if (read.value("status", "") != "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(read.value("status", ""), "completed") << read.dump();
  // A finished instance keeps pointing at the last node it ran, C.
  EXPECT_EQ(read["current_node_id"], nodes[2]["id"]);
  // Two records per node, its own and its outcome, in the order written.
  ASSERT_EQ(read["node_executions"].size(), 6u) << read.dump();
  // Integer division pairs the records with the nodes: 0 and 1 belong to A, 2 and 3 to B, 4 and 5
  // to C.
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(read["node_executions"][i]["node_id"], nodes[i / 2]["id"]) << i;
    EXPECT_EQ(read["node_executions"][i]["instance_id"], instance["id"]) << i;
  }
  EXPECT_EQ(parsed(probe.get("/api/workflows/" + id + "/instances").body).size(), 1u);

  // Resume accepts only a paused instance, so it is refused here for a completed one and again
  // below for a cancelled one.
  EXPECT_EQ(probe.post(path + "/resume", "").body, R"({"error":"instance is not paused"})");
  // Pause is not limited to running instances: this one has completed, and its status still
  // becomes "paused". Cancel then replaces that in turn.
  EXPECT_EQ(probe.post(path + "/pause", "").body, R"({"message":"instance paused"})");
  EXPECT_EQ(parsed(probe.get(path).body)["status"], "paused");
  EXPECT_EQ(probe.post(path + "/cancel", "").body, R"({"message":"instance cancelled"})");
  EXPECT_EQ(parsed(probe.get(path).body)["status"], "cancelled");
  EXPECT_EQ(probe.post(path + "/resume", "").body, R"({"error":"instance is not paused"})");
  EXPECT_EQ(probe.get("/api/workflows/instances/nope").body, R"({"error":"instance not found"})");
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
