// The list routes over stored rows cost the same number of statements
// whatever the number of rows: a list that read its related rows one row at
// a time would show here as a count that grows with the rows.
// (GET /agents has its own cases in agent_handler_test.cpp.)

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/config/dev_team_store.h"
#include "internal/handler/artifact.h"
#include "internal/handler/experience.h"
#include "internal/handler/experience_lib.h"
#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/handler/workflow_handler.h"
#include "internal/repository/schema.h"
#include "internal/service/artifact/artifact_service.h"
#include "internal/service/experience/experience_items.h"
#include "internal/service/experience/experience_lib_service.h"
#include "internal/service/experience/memory_store.h"
#include "internal/service/workflow/workflow_service.h"
#include "pkg/platform/logger.h"

namespace orbilune::handler {
namespace {

using Json = nlohmann::json;

// Puts the artifact, experience and workflow routes over one database, so a request runs through
// router, service and repository before its statements are counted. The services are built from
// the fixture's repos and the count is read from the fixture's db.
class ListStatementsTest : public testing::HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this check the
    // code below would go on to dereference a null db.
    if (HasFatalFailure()) return;
    // The workflow tables come from the file migrations of the source tree.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ASSERT_NE(quiet, nullptr);
    // The migrations run on the database that is already open. Their output stream has to stay
    // open until they return, so the fclose comes after.
    repository::runMigrations(*db, (dir.path() / "cfg" / "orbilune.db").string(),
                              {.out = quiet, .workingDir = ORBILUNE_BACKEND_DIR});
    std::fclose(quiet);
    const std::string base = (dir.path() / "artifacts").string();
    // deps lives until SetUp returns, while the routes registered from it are called later, from
    // the test body.
    Services deps(cfg, platform::Logger(std::make_shared<platform::LogSink>(nullptr)));
    deps.experienceItems = std::make_shared<service::experience::ExperienceItems>(
        service::experience::NewMemoryStore(repos.experiences, nullptr), repos.experiences);
    deps.experienceLib = std::make_shared<service::experience::ExperienceLibService>(repos.experienceLib);
    // The lambda copies base because the artifact service calls it after this function's locals
    // are gone.
    deps.artifacts = std::make_shared<service::artifact::ArtifactService>(
        repos.artifacts, repos.projectAgents, std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{}),
        [base] { return base; });
    deps.workflows = service::workflow::NewWorkflowService({repos.workflows, repos.workflowNodes, repos.workflowEdges,
                                                           repos.workflowInstances, repos.workflowAssignments,
                                                           repos.nodeExecutions}, platform::systemClock());
    registerArtifactRoutes(router, deps);
    registerExperienceRoutes(router, deps);
    registerExperienceLibRoutes(router, deps);
    registerWorkflowRoutes(router, deps);
  }

  // Takes 200 or 201 as success. A wrong status is recorded without stopping the test, and a body
  // that is not JSON comes back as a discarded value instead of throwing here.
  Json post(const std::string& path, const Json& body) {
    const auto r = call("POST", path, body.dump());
    EXPECT_TRUE(r.status == 200 || r.status == 201) << path << ": " << r.status << " " << r.body;
    return Json::parse(r.body, nullptr, false);
  }

  // The id of a fresh workflow (the host of nodes, edges and instances).
  std::string workflow(const std::string& name) {
    // A reply object without an id gives "", which hostOf below would take as "no host yet".
    const Json w = post("/api/workflows", {{"name", name}});
    return w.value("id", "");
  }

  struct Listing {
    int64_t statements;
    std::string body;
  };
  Listing list(const std::string& path) {
    // The counter belongs to the whole database, so the difference is this request's cost just
    // because seeding has finished and requests run one after another. A counter going from 120 to
    // 123 gives 3.
    const int64_t before = db->stats().statements;
    const auto r = call("GET", path);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return {db->stats().statements - before, r.body};
  }
};

// Adds rows [from, to) of a list and answers the path that lists them.
using Seed = std::function<std::string(int from, int to)>;

// route is the label shown in failure traces; the path requested is the one the seed returns.
struct ListCase {
  const char* route;
  Seed seed;
};

// Each case is listed with 3 rows and again with 30. One extra query per row would make the second
// count 27 higher, so equality rules that out without fixing the number of statements.
TEST_F(ListStatementsTest, EveryListCostsTheSameStatementsForThreeRowsAndForThirty) {
  std::string host;  // a workflow made once per case, holding its rows
  // Both seed calls of a case must get the same workflow; otherwise the second listing would hold
  // 27 rows instead of 30. host is captured by reference so that the loop can reset it.
  auto hostOf = [this, &host] {
    if (host.empty()) host = workflow("host");
    return host;
  };
  const std::vector<ListCase> cases = {
      {"GET /api/projects/:projectId/artifacts",
       [this](int from, int to) {
         for (int i = from; i < to; ++i) {
           post("/api/projects/p1/artifacts",
                  {{"name", "a" + std::to_string(i)}, {"file_path", "f" + std::to_string(i) + ".md"}});
         }
         return std::string("/api/projects/p1/artifacts");
       }},
      {"GET /experiences",
       [this](int from, int to) {
         for (int i = from; i < to; ++i) {
           post("/experiences", {{"content", "c" + std::to_string(i)}, {"tags", {"t", std::to_string(i)}}});
         }
         // The explicit limit leaves room for the 30 rows, whatever page size applies without it.
         return std::string("/experiences?limit=100");
       }},
      {"GET /api/experiences",
       [this](int from, int to) {
         for (int i = from; i < to; ++i) {
           post("/api/experiences", {{"title", "e" + std::to_string(i)}, {"category", "c"}, {"tags", {"x"}}});
         }
         return std::string("/api/experiences");
       }},
      {"GET /api/workflows",
       [this](int from, int to) {
         for (int i = from; i < to; ++i) {
           // Every workflow carries a node, so loading nodes workflow by workflow would raise the
           // count.
           post("/api/workflows", {{"name", "w" + std::to_string(i)}, {"nodes", {{{"name", "n"}}}}});
         }
         return std::string("/api/workflows");
       }},
      {"GET /api/workflows/:id/nodes",
       [this, &hostOf](int from, int to) {
         const std::string id = hostOf();
         for (int i = from; i < to; ++i) {
           post("/api/workflows/" + id + "/nodes", {{"name", "n" + std::to_string(i)}, {"node_type", "task"}});
         }
         return "/api/workflows/" + id + "/nodes";
       }},
      {"GET /api/workflows/:id/edges",
       [this, &hostOf](int from, int to) {
         const std::string id = hostOf();
         for (int i = from; i < to; ++i) {
           // Every edge gets its own pair of nodes, so 30 edges bring 60 nodes and no lookup can
           // be shared between edges.
           const Json a = post("/api/workflows/" + id + "/nodes", {{"name", "a"}, {"node_type", "task"}});
           const Json b = post("/api/workflows/" + id + "/nodes", {{"name", "b"}, {"node_type", "task"}});
           post("/api/workflows/" + id + "/edges", {{"source_id", a.value("id", "")}, {"target_id", b.value("id", "")}});
         }
         return "/api/workflows/" + id + "/edges";
       }},
      {"GET /api/workflows/:id/instances",
       [this, &hostOf](int from, int to) {
         const std::string id = hostOf();
         for (int i = from; i < to; ++i) {
           // Inserted directly as completed runs, so nothing is executed. The two seed ranges do
           // not overlap, which keeps the ids i0 to i29 distinct.
           auto done = db->exec(ctx,
                                  "INSERT INTO workflow_instances (id, workflow_id, project_id, name, status, "
                                  "created_at, updated_at) VALUES (?, ?, 'p1', 'run', 'completed', ?, ?)",
                                  {platform::orm::Value("i" + std::to_string(i)), platform::orm::Value(id),
                                   platform::orm::Value("2024-03-01T10:00:00Z"),
                                   platform::orm::Value("2024-03-01T10:00:00Z")});
           EXPECT_TRUE(done) << done.error().message();
         }
         return "/api/workflows/" + id + "/instances";
       }},
      {"GET /api/projects/:projectId/workflows",
       [this](int from, int to) {
         for (int i = from; i < to; ++i) {
           // A workflow per assignment makes the related rows grow with the list.
           const std::string wf = workflow("assigned" + std::to_string(i));
           post("/api/assignments", {{"workflow_id", wf}, {"project_id", "p1"}});
         }
         return std::string("/api/projects/p1/workflows");
       }},
      {"GET /api/assignments",
       [this](int from, int to) {
         for (int i = from; i < to; ++i) {
           const std::string wf = workflow("active" + std::to_string(i));
           // Project p2 keeps the p1 assignments of the previous case out of this listing.
           post("/api/assignments", {{"workflow_id", wf}, {"project_id", "p2"}});
         }
         return std::string("/api/assignments?project_id=p2");
       }},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.route);
    // Rows of earlier cases stay in the database; a fresh host keeps them out of the listings
    // under a workflow id.
    host.clear();
    const Listing few = list(c.seed(0, 3));
    const Listing many = list(c.seed(3, 30));
    EXPECT_EQ(many.statements, few.statements);
    // Two counts of zero would also be equal, so the counter must be seen to move.
    EXPECT_GT(few.statements, 0);
    // 200 more bytes for 27 rows is under 8 bytes a row, a low bar that a listing still showing
    // the first three rows would miss.
    EXPECT_GT(many.body.size(), few.body.size() + 20 * 10) << "the 27 rows added do not show";
  }
}

}  // namespace
}  // namespace orbilune::handler
