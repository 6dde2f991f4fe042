// Playbook execution when the model cannot answer: no model anywhere gives
// the fixed 503 text, a vendor failure its own text as 500, and neither
// leaves a run or a usage event behind.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "internal/handler/saas_playbooks.h"
#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/model/playbook.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "internal/service/workspace/delivery/playbooks.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::handler::testing {
namespace {

namespace workspace = service::workspace;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;

// Seeds a workspace, its owner and one playbook, but registers no routes: each test first calls
// registerWith with the runtime it wants and then execute(). The services that don't depend on the
// model are members, shared by both tests.
class PlaybookExecution : public HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    const model::DateTime now = model::DateTime::nowUTC(*clock);
    model::User user{.ID = "u1", .Email = "u1@example.com", .Name = "u1", .CreatedAt = now, .UpdatedAt = now};
    ASSERT_TRUE(repos.users->Create(ctx, user));
    model::Workspace ws{.ID = "ws-1", .Name = "W", .OwnerID = "u1", .CreatedAt = now, .UpdatedAt = now};
    ASSERT_TRUE(repos.workspaces->Create(ctx, ws));
    model::WorkspaceMember member{.WorkspaceID = "ws-1", .UserID = "u1", .Role = "owner", .JoinedAt = now};
    ASSERT_TRUE(repos.workspaces->AddMember(ctx, member));
    // The session needs the stored user; its token goes into the Authorization header of
    // execute().
    auto t = access->createSession(ctx, user);
    ASSERT_TRUE(t) << t.error().message();
    token = *t;
    // The stored playbook lets the request get as far as the model, so what the tests see is a
    // model failure and not a refusal for an unknown playbook.
    auto pb = stores->of<model::Playbook>().create(ctx, "ws-1", model::Playbook{.Name = "N", .Steps = "S"});
    ASSERT_TRUE(pb) << pb.error().message();
    playbookID = pb->ID;
  }

  // The routes over the server's model as runtime holds it.
  void registerWith(std::shared_ptr<workspace::model::WorkspaceRuntime> runtime) {
    // The bindings table stays empty in these tests, so the runtime passed in decides alone
    // whether there is a model.
    auto llm = std::make_shared<const workspace::model::WorkspaceLLM>(
        workspace::model::WorkspaceLLM::Options{.bindings = repos.modelBindings, .keys = nullptr, .runtime = runtime});
    Services services(cfg);
    services.workspaceRuntime = runtime;
    services.workspaceAccess = access;
    services.records = stores;
    services.workspaceLLM = llm;
    // ModelWork is filled by position here: records, model, usage. Keep that order when its fields
    // change.
    services.playbooks =
        std::make_shared<workspace::delivery::PlaybookService>(workspace::delivery::ModelWork{stores, llm, usage});
    registerSaaSPlaybookRoutes(router, services);
  }

  // Posts the seeded playbook's ID as the owner. The server is built on the first call, so
  // registerWith must have run before it.
  platform::http::testing::Reply execute() {
    if (!server_) server_ = std::make_unique<platform::http::testing::TestServer>(router);
    return platform::http::testing::request(
        "POST", server_->url("/api/saas/workspaces/ws-1/playbook-runs/execute"),
        {"Content-Type: application/json", "Authorization: Bearer " + token},
        std::optional<std::string>(R"({"playbook_id":")" + playbookID + R"("})"));
  }

  // Counts a table's rows by reading the single column of the single row. A failed query returns
  // -1, so a check for 0 can't pass by accident.
  int64_t rows(const std::string& table) {
    auto row = db->queryRow(ctx, "SELECT COUNT(*) FROM " + table);
    EXPECT_TRUE(row);
    return row ? (*row)[0].int64() : -1;
  }

  // Members are initialized in the order they are declared, so the clock must stay above the three
  // objects that take it. These initializers also read the base fixture's db and repos, which must
  // therefore be ready before SetUp runs.
  std::shared_ptr<const platform::WallClock> clock = platform::systemClock();
  std::shared_ptr<const workspace::access::WorkspaceAccess> access =
      std::make_shared<const workspace::access::WorkspaceAccess>(
          workspace::access::WorkspaceAccess::Stores{
              .users = repos.users, .workspaces = repos.workspaces, .sessions = repos.authSessions},
          clock);
  std::shared_ptr<const repository::RecordStores> stores = std::make_shared<const repository::RecordStores>(db, clock);
  std::shared_ptr<const workspace::model::UsageRecorder> usage =
      std::make_shared<const workspace::model::UsageRecorder>(repos.usageEvents, clock);
  std::string token;
  std::string playbookID;
  std::unique_ptr<platform::http::testing::TestServer> server_;
};

// Takes the error text out of a reply without throwing: with exceptions turned off, a body that
// isn't JSON parses to a discarded value, which is no object, and the raw body is returned. So
// "oops" gives "oops", and {} gives "<no error>", which shows up plainly in a failed comparison.
std::string errorOf(const platform::http::testing::Reply& r) {
  const auto j = nlohmann::json::parse(r.body, nullptr, false);
  return j.is_object() ? j.value("error", std::string("<no error>")) : r.body;
}

TEST_F(PlaybookExecution, WithoutAnyModelItAnswers503WithTheFixedTextAndStoresNothing) {
  // Empty options mean no live settings, hence no server model either.
  registerWith(std::make_shared<workspace::model::WorkspaceRuntime>(workspace::model::WorkspaceRuntime::Options{}));
  const auto r = execute();
  EXPECT_EQ(r.status, 503) << r.body;
  // The text is spelled out here and not taken from a constant, so a change of the wording breaks
  // this test.
  EXPECT_EQ(errorOf(r),
            "AI model is not configured. Please configure an available model provider or API key in settings.");
  // The run must not be stored before the model has answered, or a failed execution would leave a
  // row here.
  EXPECT_EQ(rows("playbook_runs"), 0);
  EXPECT_EQ(rows("usage_events"), 0);
}

TEST_F(PlaybookExecution, AVendorFailureAnswers500WithItsTextAndStoresNothing) {
  FakeHttpServer vendor;
  // The vendor accepts the connection and answers 500 with an error object, so the failure arises
  // in its reply and not in reaching it.
  vendor.route("POST", "/v1/chat/completions", jsonReply(500, R"({"error":{"message":"vendor down"}})"));
  auto client = llm::NewProviderClient("openai", vendor.baseUrl(), "key", platform::Endpoints::defaults());
  ASSERT_TRUE(client) << client.error().message();
  // The live settings hold the client and a model name from the start, so this time the lookup
  // succeeds and a real request goes out to the fake vendor.
  registerWith(std::make_shared<workspace::model::WorkspaceRuntime>(workspace::model::WorkspaceRuntime::Options{
      .live = std::make_shared<llm::LiveSettings>(nullptr, llm::LiveSettings::Model{*client, "m", true}, "")}));
  const auto r = execute();
  EXPECT_EQ(r.status, 500) << r.body;
  // Only searched for, not compared whole, because the client may put its own words around the
  // vendor's text.
  EXPECT_NE(errorOf(r).find("vendor down"), std::string::npos) << r.body;
  // Shows that the request did reach the vendor, and that its 500 was not tried a second time.
  EXPECT_EQ(vendor.requests().size(), 1u);
  // As in the other test, neither table may have grown, although this time a model was called.
  EXPECT_EQ(rows("playbook_runs"), 0);
  EXPECT_EQ(rows("usage_events"), 0);
}

}  // namespace
}  // namespace orbilune::handler::testing
