// The workflow definition, node, edge, catalogue, instance and assignment
// routes over a database with the workflow tables.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/handler/workflow_handler.h"
#include "internal/repository/schema.h"
#include "internal/service/workflow/workflow_service.h"
#include "pkg/platform/logger.h"

namespace orbilune::handler {
namespace {

using Json = nlohmann::json;

// Runs each test through the router over freshly migrated tables. The service handle is kept
// beside the routes because instances are walked in the background and a test has to wait for
// them, and sql sets up states that no request would produce.
class WorkflowRoutesTest : public testing::HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the set-up would go on with a database that may not be there.
    if (HasFatalFailure()) return;
    // The workflow tables come from the file migrations of the source tree.
    const std::string dbPath = (dir.path() / "cfg" / "orbilune.db").string();
    // The migration runner prints to the stream it is given. Sending that to /dev/null keeps the
    // test output readable, and the handle must stay open until the run is over.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    repository::runMigrations(*db, dbPath, {.out = quiet, .workingDir = ORBILUNE_BACKEND_DIR});
    std::fclose(quiet);
    // Listing once proves that the migrations were found and applied. A wrong source directory
    // then shows up here with a clear message and not as odd replies in the tests.
    ASSERT_TRUE(repos.workflows->List(ctx, "", "")) << "workflow tables missing";
    service = service::workflow::NewWorkflowService({repos.workflows, repos.workflowNodes, repos.workflowEdges,
                                           repos.workflowInstances, repos.workflowAssignments,
                                           repos.nodeExecutions}, platform::systemClock());
    Services deps(cfg, platform::Logger(std::make_shared<platform::LogSink>(nullptr)));
    deps.workflows = service;
    registerWorkflowRoutes(router, deps);
  }

  // Exceptions are turned off, so a body that is not JSON gives a discarded value that the
  // following checks can fail on, instead of a throw that ends the test.
  static Json parsed(const platform::http::testing::Reply& r) { return Json::parse(r.body, nullptr, false); }

  // POST /api/workflows with body; the created workflow, or null.
  Json created(const std::string& body) {
    const auto r = call("POST", "/api/workflows", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? parsed(r) : Json();
  }

  // Runs a statement past the service, for triggers, dropped tables and status values that a test
  // needs to force. A failure is reported with the database's own message.
  void sql(const std::string& statement) {
    auto done = db->exec(ctx, statement);
    ASSERT_TRUE(done) << done.error().message();
  }

  // An active workflow; nodes is a JSON list of creation entries, each edge
  // names its two nodes by their positions in it.
  std::string activeWorkflow(const std::string& name, const std::string& nodes,
                             const std::vector<std::pair<int, int>>& edges = {}) {
    // name and nodes are pasted into the JSON text without escaping, so name must be free of
    // quotes and backslashes and nodes must be a valid JSON list.
    const Json w = created(R"({"name":")" + name + R"(","nodes":)" + nodes + "}");
    const std::string id = w.value("id", "");
    // Edges are posted afterwards because the node ids are known only from the creation reply. The
    // pair {0, 1}, for example, links the first node of the list to the second.
    for (const auto& [from, to] : edges) {
      call("POST", "/api/workflows/" + id + "/edges",
           Json{{"source_id", w["nodes"][from]["id"]}, {"target_id", w["nodes"][to]["id"]}}.dump());
    }
    // Activation is needed because an instance of a draft workflow is refused.
    call("POST", "/api/workflows/" + id + "/activate");
    return id;
  }

  std::shared_ptr<service::workflow::WorkflowService> service;
};

// Repeats a whole string rather than a char, so a character of several bytes can be counted as
// one: 200 pieces of a three-byte character give 600 bytes. A count of zero gives an empty string.
std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The literal paths categories and node-types have the same shape as a workflow id path. If the id
// route took them, the answers would be a 404 for a workflow of that name instead of these fixed
// lists.
TEST_F(WorkflowRoutesTest, CataloguesAnswerBeforeTheIdRoutes) {
  const auto categories = call("GET", "/api/workflows/categories");
  EXPECT_EQ(categories.status, 200);
  EXPECT_EQ(categories.body,
            R"([{"id":"general","name":"通用"},{"id":"manufacturing","name":"制造业"},{"id":"finance","name":"金融"},)"
            R"({"id":"healthcare","name":"医疗健康"},{"id":"retail","name":"零售"},{"id":"education","name":"教育"},)"
            R"({"id":"logistics","name":"物流"},{"id":"it","name":"信息技术"},{"id":"hr","name":"人力资源"},)"
            R"({"id":"marketing","name":"市场销售"}])");

  const auto types = call("GET", "/api/workflows/node-types");
  EXPECT_EQ(types.status, 200);
  EXPECT_EQ(types.body,
            R"([{"description":"调用已生成的技能","id":"skill","name":"技能节点"},)"
            R"({"description":"创建待执行的任务","id":"task","name":"任务节点"},)"
            R"({"description":"根据条件分流","id":"condition","name":"条件分支"},)"
            R"({"description":"汇合多个分支","id":"merge","name":"合并节点"},)"
            R"({"description":"人工审批确认","id":"approval","name":"审批节点"},)"
            R"({"description":"发送通知","id":"notify","name":"通知节点"}])");

  // Other segments still reach the :id route.
  const auto missing = call("GET", "/api/workflows/nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"code":"WORKFLOW_NOT_FOUND","message":"workflow not found","details":"nope"})");
}

TEST_F(WorkflowRoutesTest, CreationRequestsThatFailTheChecksStoreNothing) {
  // One character over the limit of 200.
  const std::string tooLong = repeated("a", 201);
  struct Case {
    const char* what;
    std::string body;
    std::string answer;
  };
  // Several cases hold two mistakes to pin the order of the checks: name first, then nodes in list
  // order, then edges, and source_id before target_id. The padded name is 1 + 199 + 1 = 201
  // characters long, so length is measured with the blanks still on; trimmed to 199 it would pass.
  // The check for an empty name does ignore blanks.
  const std::vector<Case> cases = {
      {"blank name", R"({"name":" \t "})", R"({"code":"NAME_REQUIRED","message":"name is required"})"},
      {"no name", R"({"nodes":[{"name":""}]})", R"({"code":"NAME_REQUIRED","message":"name is required"})"},
      {"201 characters", R"({"name":")" + tooLong + R"("})",
       R"({"code":"NAME_TOO_LONG","message":"name must be 200 characters or less"})"},
      {"201 characters with blanks around", R"({"name":" )" + repeated("a", 199) + R"( "})",
       R"({"code":"NAME_TOO_LONG","message":"name must be 200 characters or less"})"},
      {"long category", R"({"name":"w","category":")" + repeated("c", 51) + R"("})",
       R"({"code":"VALIDATION_FAILED","message":"validation failed for category",)"
       R"("details":"category must be 50 characters or less"})"},
      {"first bad node wins", R"({"name":"w","nodes":[{"name":"ok"},{"name":" "},{"name":")" + tooLong + R"("}]})",
       R"({"code":"VALIDATION_FAILED","message":"validation failed for nodes","details":"node name is required"})"},
      {"long node name", R"({"name":"w","nodes":[{"name":")" + tooLong + R"("},{"name":""}]})",
       R"({"code":"VALIDATION_FAILED","message":"validation failed for nodes",)"
       R"("details":"node name must be 200 characters or less"})"},
      {"nodes before edges", R"({"name":"w","nodes":[{"name":""}],"edges":[{}]})",
       R"({"code":"VALIDATION_FAILED","message":"validation failed for nodes","details":"node name is required"})"},
      {"edge without either end", R"({"name":"w","edges":[{"source_id":"a","target_id":"b"},{}]})",
       R"({"code":"VALIDATION_FAILED","message":"validation failed for edges",)"
       R"("details":"edge source_id is required"})"},
      {"edge without target", R"({"name":"w","edges":[{"source_id":"a"}]})",
       R"({"code":"VALIDATION_FAILED","message":"validation failed for edges",)"
       R"("details":"edge target_id is required"})"},
      {"not JSON", "{", R"({"error":"unexpected end of JSON input"})"},
      {"name of the wrong type", R"({"name":5})",
       R"({"error":"json: cannot unmarshal number into Go struct field name of type string"})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto r = call("POST", "/api/workflows", k.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, k.answer);
  }
  // None of the refused requests may have left a workflow behind, not even those whose name was
  // valid and whose nodes or edges were wrong.
  EXPECT_EQ(call("GET", "/api/workflows").body, R"({"workflows":[]})");

  // Characters count, not bytes: 200 Chinese characters are 600 bytes.
  EXPECT_EQ(created(R"({"name":")" + repeated("流", 200) + R"("})")["name"], repeated("流", 200));
}

TEST_F(WorkflowRoutesTest, CreationFillsDefaultsAndTheReadAnswersAllThree) {
  const Json w = created(R"({"name":"Flow","description":"d","config":{"auto_start":true,
      "variables":[{"name":"file","required":true}]},
      "nodes":[{"name":"A","type":"notify","position_x":5,"config":{"notify_message":"hi","bogus":1}},
               {"name":"B"},
               {"name":"C","type":"task","timeout":60,"retry_count":1}],
      "edges":[{"source_id":"x","target_id":"y","label":"l"}]})");
  ASSERT_TRUE(w.is_object());
  EXPECT_EQ(w["category"], "general");
  EXPECT_EQ(w["version"], 1);
  EXPECT_EQ(w["status"], "draft");
  EXPECT_EQ(w["config"]["auto_start"], true);
  EXPECT_EQ(w["config"]["variables"][0]["name"], "file");
  ASSERT_EQ(w["nodes"].size(), 3u);
  // The key bogus is not part of a node's config and is dropped without an error, while the known
  // key beside it is kept.
  EXPECT_EQ(w["nodes"][0]["config"], Json::parse(R"({"notify_message":"hi"})"));
  EXPECT_EQ(w["nodes"][0]["position_x"], 5);
  // A zero becomes the default here, and a node without a type is taken.
  EXPECT_EQ(w["nodes"][0]["timeout"], 300);
  EXPECT_EQ(w["nodes"][0]["retry_count"], 3);
  EXPECT_EQ(w["nodes"][1]["type"], "");
  // Values other than zero are taken as sent, here 60 and 1 instead of the defaults 300 and 3.
  EXPECT_EQ(w["nodes"][2]["timeout"], 60);
  EXPECT_EQ(w["nodes"][2]["retry_count"], 1);
  // Edges keep the ids as sent, pointing at nothing.
  EXPECT_EQ(w["edges"][0]["source_id"], "x");
  EXPECT_EQ(w["edges"][0]["workflow_id"], w["id"]);

  const std::string id = w["id"];
  const auto read = call("GET", "/api/workflows/" + id);
  ASSERT_EQ(read.status, 200) << read.body;
  const Json body = parsed(read);
  // The read has exactly three keys: workflow, nodes and edges. The nested workflow equals the
  // creation reply, so it carries its nodes and edges as well, and both lists appear twice in the
  // body.
  EXPECT_EQ(body.size(), 3u);
  EXPECT_EQ(body["workflow"], w);
  EXPECT_EQ(body["nodes"], w["nodes"]);
  EXPECT_EQ(body["edges"], w["edges"]);
  // Parsing would lose the order of the keys, so the first nine characters of the raw text are
  // compared: edges comes before nodes and workflow.
  EXPECT_EQ(read.body.substr(0, 9), R"({"edges":)");

  // Without nodes and edges both keys are left out, while the read's lists are empty.
  const Json bare = created(R"({"name":"Bare","category":"finance"})");
  EXPECT_EQ(bare["category"], "finance");
  EXPECT_FALSE(bare.contains("nodes"));
  EXPECT_FALSE(bare.contains("edges"));
  const Json bareRead = parsed(call("GET", "/api/workflows/" + bare["id"].get<std::string>()));
  EXPECT_EQ(bareRead["nodes"], Json::array());
  EXPECT_EQ(bareRead["edges"], Json::array());
}

TEST_F(WorkflowRoutesTest, ANodeTheStoreRefusesFailsCreationAndTheEarlierRowsStay) {
  // The trigger aborts the insert of a node named bad. The request itself is valid and passes the
  // checks, so the failure comes in the middle of storing, after A and B have been written.
  sql("CREATE TRIGGER refuse_bad BEFORE INSERT ON workflow_nodes WHEN NEW.name = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'node refused'); END");
  const auto r = call("POST", "/api/workflows", R"({"name":"Half","nodes":[{"name":"A"},{"name":"B"},{"name":"bad"}]})");
  EXPECT_EQ(r.status, 500);
  const std::string error = parsed(r).value("error", "");
  // Nodes are counted from zero in the message, so the third one is node 2. Searching backwards
  // from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(error.rfind("failed to create node 2: ", 0), 0u) << r.body;
  EXPECT_NE(error.find("node refused"), std::string::npos) << r.body;

  const Json list = parsed(call("GET", "/api/workflows"))["workflows"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "Half");
  // Creation is not undone as a whole: the workflow row and its first two nodes can still be read
  // after the 500.
  EXPECT_EQ(parsed(call("GET", "/api/workflows/" + list[0]["id"].get<std::string>() + "/nodes")).size(), 2u);
}

TEST_F(WorkflowRoutesTest, ListingFiltersAndStatusRoutes) {
  const std::string a = created(R"({"name":"A","category":"it"})")["id"];
  created(R"({"name":"B","category":"hr"})");
  const std::string c = created(R"({"name":"C","category":"it"})")["id"];

  // After these two calls A is active, B is still a draft and C is archived, so each status filter
  // below has one workflow to find.
  EXPECT_EQ(call("POST", "/api/workflows/" + a + "/activate").body, R"({"message":"workflow activated"})");
  EXPECT_EQ(call("POST", "/api/workflows/" + c + "/archive").body, R"({"message":"workflow archived"})");
  // An id that matches nothing changes nothing and still answers 200.
  const auto ghost = call("POST", "/api/workflows/ghost/activate");
  EXPECT_EQ(ghost.status, 200);

  // Returns the names in the order listed. On the way it checks that list items do not carry the
  // nodes key, in contrast to the workflow inside a single read.
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    const auto r = call("GET", "/api/workflows" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    const Json body = parsed(r);
    for (const auto& w : body["workflows"]) {
      EXPECT_FALSE(w.contains("nodes"));
      out.push_back(w["name"]);
    }
    return out;
  };
  EXPECT_EQ(names(""), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(names("?category=it"), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(names("?status=draft"), (std::vector<std::string>{"B"}));
  // Both filters must hold at once: A shares the category it but is active, so C alone remains.
  EXPECT_EQ(names("?category=it&status=archived"), (std::vector<std::string>{"C"}));
  // A parameter that is present but empty filters nothing, the same as one left out.
  EXPECT_EQ(names("?category=&status="), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(WorkflowRoutesTest, UpdateReplacesTextsAlwaysAndKeepsStatusFlagsAndVariables) {
  const Json w = created(R"({"name":"Flow","description":"d","category":"it",
      "config":{"auto_start":true,"allow_parallel":true,"variables":[{"name":"v"}]}})");
  const std::string id = w["id"];
  call("POST", "/api/workflows/" + id + "/activate");

  // An empty object is a valid update. The three texts are overwritten with their empty values
  // although creation would refuse an empty name, while status and config keep what was stored.
  const auto cleared = call("PUT", "/api/workflows/" + id, "{}");
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  Json u = parsed(cleared);
  EXPECT_EQ(u["name"], "");
  EXPECT_EQ(u["description"], "");
  EXPECT_EQ(u["category"], "");
  EXPECT_EQ(u["status"], "active");
  EXPECT_EQ(u["config"]["auto_start"], true);
  EXPECT_EQ(u["config"]["allow_parallel"], true);
  EXPECT_EQ(u["config"]["variables"], w["config"]["variables"]);

  // No checks on update; flags never switch off; a new list replaces the old one.
  u = parsed(call("PUT", "/api/workflows/" + id,
                  R"({"name":" ","status":"whatever","config":{"auto_start":false,"variables":[{"name":"n"}]}})"));
  EXPECT_EQ(u["name"], " ");
  EXPECT_EQ(u["status"], "whatever");
  // The request sent false, yet the stored true remains, so a client cannot turn auto_start off
  // through this route.
  EXPECT_EQ(u["config"]["auto_start"], true);
  EXPECT_EQ(u["config"]["variables"][0]["name"], "n");
  // Two updates have gone through by now and the version is still 1: updating does not count it
  // up.
  EXPECT_EQ(u["version"], 1);

  const auto missing = call("PUT", "/api/workflows/nope", "{}");
  EXPECT_EQ(missing.status, 404);
  // This 404 has the plain error form, unlike the single read, which answers an unknown workflow
  // with a code, a message and the id as details.
  EXPECT_EQ(missing.body, R"({"error":"record not found"})");
  const auto bad = call("PUT", "/api/workflows/" + id, R"({"config":[]})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(parsed(bad).contains("error")) << bad.body;
}

TEST_F(WorkflowRoutesTest, NodeRouteChecksItsOwnKeysAndKeepsZerosAsSent) {
  const std::string wf = created(R"({"name":"W"})")["id"];
  const std::string path = "/api/workflows/" + wf + "/nodes";
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string answer;
  };
  // This route names its keys differently from the nodes inside a creation request: node_type for
  // type, and pos_x and pos_y for the positions. It also refuses a node without a type, which
  // creation accepts.
  const std::vector<Case> cases = {
      {"blank name", R"({"name":"  ","node_type":"task"})", 400,
       R"({"code":"NAME_REQUIRED","message":"name is required"})"},
      {"long name", R"({"name":")" + repeated("n", 201) + R"(","node_type":"task"})", 400,
       R"({"code":"NAME_TOO_LONG","message":"name must be 200 characters or less"})"},
      // The entry key "type" is not this route's key.
      {"no node type", R"({"name":"A","type":"task"})", 400,
       R"({"code":"INVALID_TYPE","message":"node type is required"})"},
      {"config not an object", R"({"name":"A","node_type":"task","config":"x"})", 400,
       R"({"error":"json: cannot unmarshal string into Go struct field config of type map[string]interface {}"})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto r = call("POST", path, k.body);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.body, k.answer);
  }
  // The refused requests stored no node. The list is a bare array here, not wrapped in an object
  // as the workflow list is.
  EXPECT_EQ(call("GET", path).body, "[]");

  const auto made = call("POST", path,
                         R"({"name":"A","node_type":"condition","pos_x":7,"pos_y":8,
                             "config":{"condition":"{{score}} >= 60","on_error":5,"extra":true}})");
  ASSERT_EQ(made.status, 201) << made.body;
  const Json node = parsed(made);
  EXPECT_EQ(node["type"], "condition");
  // The value goes in as pos_x and comes back as position_x, so a reply cannot be sent back to
  // this route unchanged.
  EXPECT_EQ(node["position_x"], 7);
  EXPECT_EQ(node["position_y"], 8);
  EXPECT_EQ(node["workflow_id"], wf);
  // Unknown keys and values of the wrong type are dropped, not refused.
  EXPECT_EQ(node["config"], Json::parse(R"({"condition":"{{score}} >= 60"})"));
  // The reply keeps the zeros as sent; the stored row takes the column defaults.
  EXPECT_EQ(node["timeout"], 0);
  EXPECT_EQ(node["retry_count"], 0);
  const Json stored = parsed(call("GET", path));
  ASSERT_EQ(stored.size(), 1u);
  // The same node now reads 300 and 3 where the creation reply said 0 and 0, so the reply is not a
  // copy of what was stored.
  EXPECT_EQ(stored[0]["timeout"], 300);
  EXPECT_EQ(stored[0]["retry_count"], 3);

  // The node route does not check that the workflow exists.
  EXPECT_EQ(call("POST", "/api/workflows/ghost/nodes", R"({"name":"G","node_type":"task"})").status, 201);
}

TEST_F(WorkflowRoutesTest, NodeUpdateAndDeletion) {
  const Json w = created(R"({"name":"W","nodes":[{"name":"A","type":"task","position_x":3,
      "config":{"task_prompt":"p"},"timeout":20,"retry_count":2},{"name":"B","type":"notify"}]})");
  const std::string wf = w["id"];
  const std::string a = w["nodes"][0]["id"];
  const std::string b = w["nodes"][1]["id"];

  // An empty name keeps the stored one; absent numbers become 0; type and position stay.
  auto r = call("PUT", "/api/workflows/" + wf + "/nodes/" + a, R"({"name":"","type":"skill","position_x":9})");
  ASSERT_EQ(r.status, 200) << r.body;
  Json n = parsed(r);
  EXPECT_EQ(n["name"], "A");
  EXPECT_EQ(n["type"], "task");
  EXPECT_EQ(n["position_x"], 3);
  EXPECT_EQ(n["config"]["task_prompt"], "p");
  EXPECT_EQ(n["timeout"], 0);
  EXPECT_EQ(n["retry_count"], 0);

  // A config object replaces the whole stored one.
  n = parsed(call("PUT", "/api/workflows/" + wf + "/nodes/" + a,
                  R"({"name":"A2","config":{"notify_type":"log"},"timeout":5,"retry_count":1})"));
  EXPECT_EQ(n["name"], "A2");
  // The task_prompt kept by the previous update is gone: the new config is not merged into the old
  // one.
  EXPECT_EQ(n["config"], Json::parse(R"({"notify_type":"log"})"));
  EXPECT_EQ(n["timeout"], 5);

  const auto missing = call("PUT", "/api/workflows/" + wf + "/nodes/nope", "{}");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"record not found"})");
  // A timeout of the wrong type is refused as a bad request, while unknown keys such as type above
  // are passed over in silence.
  EXPECT_EQ(call("PUT", "/api/workflows/" + wf + "/nodes/" + a, R"({"timeout":"x"})").status, 400);

  // Deleting B takes the edges that touch it, in this workflow only.
  const std::string other = created(R"({"name":"Other"})")["id"];
  // The edges a to b and b to a both touch B and must go. The one from a to z stays because B is
  // at neither end, and the last one stays because it belongs to the other workflow although it
  // names B. The explicit strings give all four tuples one type, which the braced list needs.
  for (const auto& [flow, from, to] : {std::tuple{wf, a, b}, std::tuple{wf, b, a}, std::tuple{wf, a, std::string("z")},
                                       std::tuple{other, b, std::string("z")}}) {
    ASSERT_EQ(call("POST", "/api/workflows/" + flow + "/edges",
                   Json{{"source_id", from}, {"target_id", to}}.dump())
                  .status,
              201);
  }
  EXPECT_EQ(call("DELETE", "/api/workflows/" + wf + "/nodes/" + b).body, R"({"message":"node deleted"})");
  const Json left = parsed(call("GET", "/api/workflows/" + wf + "/edges"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["target_id"], "z");
  EXPECT_EQ(parsed(call("GET", "/api/workflows/" + other + "/edges")).size(), 1u);
  EXPECT_EQ(parsed(call("GET", "/api/workflows/" + wf + "/nodes")).size(), 1u);
  // Deleting the same node again answers as before: a missing row is not an error.
  EXPECT_EQ(call("DELETE", "/api/workflows/" + wf + "/nodes/" + b).status, 200);
}

TEST_F(WorkflowRoutesTest, EdgeRouteChecksAndDeletion) {
  const std::string wf = created(R"({"name":"W"})")["id"];
  const std::string path = "/api/workflows/" + wf + "/edges";
  struct Case {
    const char* body;
    const char* details;
  };
  // An empty object lacks both ends but is reported for source_id, which is checked first. The
  // last case has both ends and is refused because they are equal.
  for (const Case& k : {Case{"{}", "edge source_id is required"}, Case{R"({"target_id":"b"})", "edge source_id is required"},
                        Case{R"({"source_id":"a"})", "edge target_id is required"},
                        Case{R"({"source_id":"a","target_id":"a"})", "edge cannot connect a node to itself"}}) {
    SCOPED_TRACE(k.body);
    const auto r = call("POST", path, k.body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, std::string(R"({"code":"VALIDATION_FAILED","message":"validation failed for edges","details":")") +
                          k.details + R"("})");
  }
  // A number for source_id fails while the body is being read, before the checks on the edge
  // itself.
  EXPECT_EQ(call("POST", path, R"({"source_id":5})").status, 400);

  const auto made = call("POST", path, R"({"source_id":"a","target_id":"b","condition":"x == 1"})");
  ASSERT_EQ(made.status, 201) << made.body;
  const Json edge = parsed(made);
  EXPECT_EQ(edge["condition"], "x == 1");
  // A label that was not sent is left out of the reply instead of being shown as an empty text.
  EXPECT_FALSE(edge.contains("label"));
  // The same pair may be linked twice.
  EXPECT_EQ(call("POST", path, R"({"source_id":"a","target_id":"b"})").status, 201);
  EXPECT_EQ(parsed(call("GET", path)).size(), 2u);

  // The path's workflow id plays no part in the deletion.
  EXPECT_EQ(call("DELETE", "/api/workflows/any/edges/" + edge["id"].get<std::string>()).body,
            R"({"message":"edge deleted"})");
  // One of the two links between a and b is left, so deletion goes by the edge's own id and not by
  // its ends.
  EXPECT_EQ(parsed(call("GET", path)).size(), 1u);
  EXPECT_EQ(call("DELETE", "/api/workflows/any/edges/nope").status, 200);
}

TEST_F(WorkflowRoutesTest, DeletingAWorkflowTakesItsNodesEdgesAndAssignments) {
  const Json w = created(R"({"name":"W","nodes":[{"name":"A"}],"edges":[{"source_id":"a","target_id":"b"}]})");
  const std::string wf = w["id"];
  // The assignment is made through its own route, since it ties the workflow to a project and is
  // not part of the workflow's body.
  ASSERT_EQ(call("POST", "/api/assignments", Json{{"workflow_id", wf}, {"project_id", "p"}}.dump()).status, 201);

  EXPECT_EQ(call("DELETE", "/api/workflows/" + wf).body, R"({"message":"workflow deleted"})");
  EXPECT_EQ(call("GET", "/api/workflows/" + wf).status, 404);
  // The lists of a deleted workflow are empty arrays with no 404, so these checks show that the
  // rows are gone and not merely that their parent is. The project's list does the same for the
  // assignment.
  EXPECT_EQ(call("GET", "/api/workflows/" + wf + "/nodes").body, "[]");
  EXPECT_EQ(call("GET", "/api/workflows/" + wf + "/edges").body, "[]");
  EXPECT_EQ(call("GET", "/api/projects/p/workflows").body, "[]");
  EXPECT_EQ(call("DELETE", "/api/workflows/" + wf).status, 200);
}

TEST_F(WorkflowRoutesTest, AssignmentsAreMadeOncePerPairListedAndRemovedByTheirKey) {
  // Expects 201 for a repeated pair too: the route does not signal that the assignment was there
  // before.
  auto assign = [&](const std::string& body) {
    const auto r = call("POST", "/api/assignments", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return parsed(r);
  };
  const Json first = assign(R"({"workflow_id":"w1","project_id":"p_1","priority":1})");
  EXPECT_EQ(first["is_active"], true);
  const Json again = assign(R"({"workflow_id":"w1","project_id":"p_1","priority":9})");
  // The second request gets the first assignment back with its old priority 1; the 9 it sent is
  // ignored and no second row is made.
  EXPECT_EQ(again["id"], first["id"]);
  EXPECT_EQ(again["priority"], 1);
  assign(R"({"workflow_id":"w2","project_id":"p_1","priority":5})");
  const std::string w3 = assign(R"({"workflow_id":"w3","project_id":"p_1","priority":7})")["id"];
  assign(R"({"workflow_id":"w4"})");
  // The row w3 is switched off directly in the table. With priority 7 it would come first in the
  // filtered list if inactive rows were included there.
  sql("UPDATE workflow_assignments SET is_active = 0 WHERE id = '" + w3 + "'");

  auto workflows = [&](const std::string& path) {
    const auto r = call("GET", path);
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> out;
    for (const auto& a : parsed(r)) out.push_back(a["workflow_id"]);
    return out;
  };
  // Active assignments by falling priority: w2 with 5, then w1 with 1. The project's own list in
  // the next check also has the inactive w3 and puts w1 first, so the two routes do not share a
  // filter or an order.
  EXPECT_EQ(workflows("/api/assignments?project_id=p_1"), (std::vector<std::string>{"w2", "w1"}));
  EXPECT_EQ(workflows("/api/projects/p_1/workflows"), (std::vector<std::string>{"w1", "w2", "w3"}));
  // Without a project_id the route does not list everything: it gives the assignment that was made
  // without a project.
  EXPECT_EQ(workflows("/api/assignments"), (std::vector<std::string>{"w4"}));
  EXPECT_EQ(workflows("/api/assignments?project_id=nobody"), (std::vector<std::string>{}));

  // A key without an underscore cannot be split into a workflow and a project, so it is refused
  // before the store is asked.
  const auto bad = call("DELETE", "/api/assignments/w1");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"({"error":"invalid assignment id"})");
  // The key splits at its first underscore: the project id keeps its own.
  EXPECT_EQ(call("DELETE", "/api/assignments/w1_p_1").body, R"({"message":"assignment removed"})");
  EXPECT_EQ(call("DELETE", "/api/assignments/w1_p_1").status, 200);
  EXPECT_EQ(call("DELETE", "/api/assignments/w9_p_1").status, 200);
  EXPECT_EQ(workflows("/api/projects/p_1/workflows"), (std::vector<std::string>{"w2", "w3"}));
  EXPECT_EQ(call("POST", "/api/assignments", R"({"priority":"high"})").status, 400);
}

TEST_F(WorkflowRoutesTest, StorageFailuresAnswer500WithTheStoresText) {
  // The workflow is made while the tables still exist; everything after the drops has to fail in
  // the store.
  const std::string wf = created(R"({"name":"W"})")["id"];
  for (const char* table : {"workflow_edges", "workflow_nodes", "workflow_assignments", "workflows",
                            "workflow_node_executions", "workflow_instances"}) {
    sql(std::string("DROP TABLE ") + table);
  }
  struct Case {
    const char* method;
    std::string path;
    std::string body;
  };
  const std::string base = "/api/workflows/" + wf;
  // The bodies are valid, so each request gets past the checks and reaches a missing table. The
  // two reads of a single workflow and a single instance are not in this list because they answer
  // differently and are checked after the loop.
  const std::vector<Case> cases = {
      {"GET", "/api/workflows", ""},
      {"POST", "/api/workflows", R"({"name":"X"})"},
      {"PUT", base, "{}"},
      {"DELETE", base, ""},
      {"POST", base + "/activate", ""},
      {"POST", base + "/archive", ""},
      {"GET", base + "/nodes", ""},
      {"POST", base + "/nodes", R"({"name":"A","node_type":"task"})"},
      {"PUT", base + "/nodes/n", "{}"},
      {"DELETE", base + "/nodes/n", ""},
      {"GET", base + "/edges", ""},
      {"POST", base + "/edges", R"({"source_id":"a","target_id":"b"})"},
      {"DELETE", base + "/edges/e", ""},
      {"POST", base + "/instances", ""},
      {"GET", base + "/instances", ""},
      {"POST", "/api/workflows/instances/i/pause", ""},
      {"POST", "/api/workflows/instances/i/resume", ""},
      {"POST", "/api/workflows/instances/i/cancel", ""},
      {"POST", "/api/assignments", R"({"workflow_id":"w","project_id":"p"})"},
      {"GET", "/api/assignments?project_id=p", ""},
      {"GET", "/api/projects/p/workflows", ""},
      {"DELETE", "/api/assignments/w_p", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.method) + " " + k.path);
    const auto r = call(k.method, k.path, k.body);
    EXPECT_EQ(r.status, 500);
    const Json body = parsed(r);
    // The error must be the one key in the body. Stopping here on a mismatch also protects the
    // next line, which reads that key from a constant object.
    ASSERT_TRUE(body.is_object() && body.size() == 1 && body.contains("error")) << r.body;
    EXPECT_NE(body["error"].get<std::string>().find("no such table"), std::string::npos) << r.body;
  }
  // A read that fails for any reason is the not-found answer.
  EXPECT_EQ(call("GET", base).status, 404);
  EXPECT_EQ(call("GET", "/api/workflows/instances/i").body, R"({"error":"instance not found"})");
}

TEST_F(WorkflowRoutesTest, StartingChecksTheWorkflowAndAnswersTheInstanceAsItsWalkBegins) {
  const auto missing = call("POST", "/api/workflows/nope/instances", "");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"workflow not found: record not found"})");
  const std::string draft = created(R"({"name":"D"})")["id"];
  // A draft exists but may not be started. That is answered with 500 rather than a 4xx status, and
  // the list that follows shows that no instance was stored for it.
  const auto inactive = call("POST", "/api/workflows/" + draft + "/instances", "{}");
  EXPECT_EQ(inactive.status, 500);
  EXPECT_EQ(inactive.body, R"({"error":"workflow is not active"})");
  EXPECT_EQ(call("GET", "/api/workflows/" + draft + "/instances").body, "[]");

  // B is listed first but the edge runs from A to B. If the walk simply began with the first node
  // of the list, it would begin at the wrong one and the check on current_node_id would fail.
  const Json w = created(R"({"name":"W","nodes":[{"name":"B","type":"notify"},{"name":"A","type":"notify"}],
      "edges":[]})");
  const std::string wf = w["id"];
  const std::string a = w["nodes"][1]["id"];
  const std::string b = w["nodes"][0]["id"];
  ASSERT_EQ(call("POST", "/api/workflows/" + wf + "/edges", Json{{"source_id", a}, {"target_id", b}}.dump()).status,
            201);
  call("POST", "/api/workflows/" + wf + "/activate");
  // Variables must be an object, so a list is refused. The count of two instances at the end of
  // the test also shows that this request started nothing.
  EXPECT_EQ(call("POST", "/api/workflows/" + wf + "/instances", R"({"variables":[1]})").status, 400);

  const auto started = call("POST", "/api/workflows/" + wf + "/instances", "");
  ASSERT_EQ(started.status, 201) << started.body;
  const Json i = parsed(started);
  EXPECT_EQ(i["status"], "running");
  EXPECT_EQ(i["workflow_id"], wf);
  // The start node is the first one no edge points at.
  EXPECT_EQ(i["current_node_id"], a);
  EXPECT_TRUE(i.contains("started_at"));
  EXPECT_FALSE(i.contains("project_id"));
  // Variables that were not given appear as null, while a missing project_id leaves its key out
  // altogether.
  ASSERT_TRUE(i.contains("variables"));
  EXPECT_TRUE(i["variables"].is_null());
  // The name is built from the workflow's name and a time to the minute. The service runs on the
  // system clock here, so the pattern checks the form and not the value.
  EXPECT_TRUE(std::regex_match(i["name"].get<std::string>(), std::regex(R"(W - \d{4}-\d\d-\d\d \d\d:\d\d)")))
      << i["name"];

  const Json withProject =
      parsed(call("POST", "/api/workflows/" + wf + "/instances", R"({"project_id":"p","variables":{"file":"main.c"}})"));
  EXPECT_EQ(withProject["project_id"], "p");
  EXPECT_EQ(withProject["variables"], Json::parse(R"({"file":"main.c"})"));

  const std::string empty = activeWorkflow("Empty", "[]");
  const Json none = parsed(call("POST", "/api/workflows/" + empty + "/instances", "{}"));
  // Without nodes there is nothing to enter, so the reply says running but has neither a current
  // node nor a start time.
  EXPECT_EQ(none["status"], "running");
  EXPECT_FALSE(none.contains("current_node_id"));
  EXPECT_FALSE(none.contains("started_at"));

  // The walks run apart from the requests that start them. Reading before they have ended could
  // still show running, so each test that looks at a final state waits here first.
  service->WaitForWalks();
  const auto read = call("GET", "/api/workflows/instances/" + i["id"].get<std::string>());
  ASSERT_EQ(read.status, 200) << read.body;
  const Json done = parsed(read);
  EXPECT_EQ(done["status"], "completed");
  EXPECT_EQ(done["current_node_id"], b);
  // Four records for two nodes: the first belongs to A and the last to B, which confirms that the
  // walk followed the edge.
  ASSERT_EQ(done["node_executions"].size(), 4u);
  EXPECT_EQ(done["node_executions"][0]["node_id"], a);
  EXPECT_EQ(done["node_executions"][3]["node_id"], b);
  EXPECT_EQ(parsed(call("GET", "/api/workflows/" + wf + "/instances")).size(), 2u);
}

TEST_F(WorkflowRoutesTest, TheInstanceListStopsAtFifty) {
  const std::string wf = activeWorkflow("Many", "[]");
  // One more than the list returns. A workflow without nodes keeps these 51 runs short.
  for (int n = 0; n < 51; ++n) ASSERT_EQ(call("POST", "/api/workflows/" + wf + "/instances", "").status, 201);
  service->WaitForWalks();
  const Json list = parsed(call("GET", "/api/workflows/" + wf + "/instances"));
  ASSERT_EQ(list.size(), 50u);
  // Even an instance with no nodes ends as completed once its walk is over.
  EXPECT_EQ(list[0]["status"], "completed");
}

TEST_F(WorkflowRoutesTest, PauseCancelAndResumeAnswerTheirTexts) {
  const std::string wf = activeWorkflow("P", R"([{"name":"A","type":"notify"}])");
  const std::string id = parsed(call("POST", "/api/workflows/" + wf + "/instances", ""))["id"];
  service->WaitForWalks();
  const std::string path = "/api/workflows/instances/" + id;
  // Reads the status through the route on each call, so every check sees what is stored at that
  // moment.
  auto status = [&] { return parsed(call("GET", path))["status"]; };
  ASSERT_EQ(status(), "completed");

  // Neither a finished nor a running instance can be resumed.
  EXPECT_EQ(call("POST", path + "/resume").body, R"({"error":"instance is not paused"})");
  // The walk is over, so a status of running set by hand stays as it is. A real running instance
  // could finish between the request and the check.
  sql("UPDATE workflow_instances SET status = 'running' WHERE id = '" + id + "'");
  const auto running = call("POST", path + "/resume");
  EXPECT_EQ(running.status, 500);
  EXPECT_EQ(running.body, R"({"error":"instance is not paused"})");
  EXPECT_EQ(status(), "running");
  // Pause and cancel take any instance, a finished one included.
  EXPECT_EQ(call("POST", path + "/pause").body, R"({"message":"instance paused"})");
  EXPECT_EQ(status(), "paused");
  // Resuming sets off a new walk, so the status has to be waited for again before it is compared.
  EXPECT_EQ(call("POST", path + "/resume").body, R"({"message":"instance resumed"})");
  service->WaitForWalks();
  EXPECT_EQ(status(), "completed");
  EXPECT_EQ(call("POST", path + "/cancel").body, R"({"message":"instance cancelled"})");
  EXPECT_EQ(status(), "cancelled");
  // Cancelling is final as far as resume goes: after it the instance counts as not paused, just as
  // a completed one does.
  EXPECT_EQ(call("POST", path + "/resume").body, R"({"error":"instance is not paused"})");

  // Unknown ids: pause and cancel change nothing, resume and read fail.
  EXPECT_EQ(call("POST", "/api/workflows/instances/nope/pause").status, 200);
  EXPECT_EQ(call("POST", "/api/workflows/instances/nope/cancel").status, 200);
  // Resume has to read the instance to learn its status, so an unknown id is noticed there, while
  // pause and cancel answer 200 without having changed a row.
  const auto resumed = call("POST", "/api/workflows/instances/nope/resume");
  EXPECT_EQ(resumed.status, 404);
  EXPECT_EQ(resumed.body, R"({"error":"record not found"})");
  const auto unknown = call("GET", "/api/workflows/instances/nope");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"instance not found"})");
  // The literal segment wins over a workflow id: this is no node list.
  EXPECT_EQ(call("GET", "/api/workflows/instances/nodes").body, R"({"error":"instance not found"})");
}

}  // namespace
}  // namespace orbilune::handler
