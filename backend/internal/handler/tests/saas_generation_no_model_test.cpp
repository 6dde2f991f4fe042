// The generation routes of the workbench when neither the workspace nor the
// server has a model: content drafts and comment replies answer 503 with the
// fixed text, lead replies 500 and service orders 502 with the error's own,
// and none stores or counts anything.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "internal/handler/saas_agent_services.h"
#include "internal/handler/saas_content_generate.h"
#include "internal/handler/saas_leads.h"
#include "internal/handler/saas_platform_comments.h"
#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/model/agent_role.h"
#include "internal/model/agent_service_offering.h"
#include "internal/model/agent_service_order.h"
#include "internal/model/brand.h"
#include "internal/model/content_plan.h"
#include "internal/model/lead.h"
#include "internal/model/platform_comment.h"
#include "internal/model/publish_job.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "internal/model/workspace_member.h"
#include "internal/model/workspace_model_binding.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/delivery/agent_service_orders.h"
#include "internal/service/workspace/delivery/content_drafts.h"
#include "internal/service/workspace/delivery/leads.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "internal/service/workspace/delivery/platform_comments.h"
#include "internal/service/workspace/model/external_agent_client.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::handler::testing {
namespace {

namespace workspace = service::workspace;

// Sets up one workspace with an owner and one record of each sort the generation routes need, so a
// request gets past sign-in and lookup and fails only at the model. The server starts with the
// first post, which leaves a test room to add rows before it.
class NoModelRoutes : public HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    const auto clock = platform::systemClock();
    Services services(cfg);
    services.workspaceAccess = std::make_shared<workspace::access::WorkspaceAccess>(
        workspace::access::WorkspaceAccess::Stores{
            .users = repos.users, .workspaces = repos.workspaces, .sessions = repos.authSessions},
        clock);
    services.records = std::make_shared<repository::RecordStores>(db, clock);
    // A runtime without a provider: no model anywhere.
    services.workspaceLLM = std::make_shared<workspace::model::WorkspaceLLM>(workspace::model::WorkspaceLLM::Options{
        .bindings = repos.modelBindings,
        .keys = nullptr,
        .runtime =
            std::make_shared<workspace::model::WorkspaceRuntime>(workspace::model::WorkspaceRuntime::Options{})});
    // One bundle serves all four services, so they share the record stores, the model lookup and
    // the usage recorder. A count of usage_events therefore covers whichever route a test calls.
    const workspace::delivery::ModelWork work{
        .records = services.records,
        .llm = services.workspaceLLM,
        .usage = std::make_shared<workspace::model::UsageRecorder>(repos.usageEvents, clock)};
    services.contentDrafts = std::make_shared<workspace::delivery::ContentDraftService>(work);
    services.leads = std::make_shared<workspace::delivery::LeadService>(work);
    services.platformComments = std::make_shared<workspace::delivery::PlatformCommentService>(work);
    // The agent client gets empty options and the role created below names no agent, so executing
    // an order ends in the same missing-model error as a lead reply.
    services.agentServiceOrders = std::make_shared<workspace::delivery::AgentServiceOrders>(
        work, std::make_shared<workspace::model::ExternalAgentClient>(workspace::model::ExternalAgentClient::Options{}));
    registerSaaSContentGenerateRoutes(router, services);
    registerSaaSLeadRoutes(router, services);
    registerSaaSPlatformCommentRoutes(router, services);
    registerSaaSAgentServiceRoutes(router, services);

    const auto now = model::DateTime::nowUTC(*clock);
    model::User user{.ID = "u1", .Email = "u1@example.com", .Name = "u1", .CreatedAt = now, .UpdatedAt = now};
    // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body, so the tests can
    // rely on every ID below being filled.
    ASSERT_TRUE(repos.users->Create(ctx, user));
    model::Workspace ws{.ID = "ws-1", .Name = "W", .OwnerID = "u1", .CreatedAt = now, .UpdatedAt = now};
    ASSERT_TRUE(repos.workspaces->Create(ctx, ws));
    // The membership is what admits the caller to the workspace's routes; it refers to the user
    // and workspace stored just before.
    model::WorkspaceMember member{.WorkspaceID = "ws-1", .UserID = "u1", .Role = "owner", .JoinedAt = now};
    ASSERT_TRUE(repos.workspaces->AddMember(ctx, member));
    // The session comes from the same access object the routes were registered with, so the token
    // is one they can look up.
    auto session = services.workspaceAccess->createSession(ctx, user);
    ASSERT_TRUE(session);
    token = *session;

    // The record stores return the stored record, and its ID is kept because later records and the
    // request bodies refer to it. The plan and the lead both hang on this brand.
    const auto brand = services.records->of<model::Brand>().create(ctx, "ws-1", model::Brand{.Name = "B"});
    ASSERT_TRUE(brand);
    brandID = brand->ID;
    const auto plan = services.records->of<model::ContentPlan>().create(
        ctx, "ws-1", model::ContentPlan{.BrandID = brandID, .Title = "T", .Platform = "xhs"});
    ASSERT_TRUE(plan);
    planID = plan->ID;
    const auto lead = services.records->of<model::Lead>().create(
        ctx, "ws-1", model::Lead{.BrandID = brandID, .Channel = "xhs", .Nickname = "N"});
    ASSERT_TRUE(lead);
    leadID = lead->ID;
    // Role, offering and order are created in this order because each needs the ID of the one
    // before.
    const auto role = services.records->of<model::AgentRole>().create(ctx, "ws-1", model::AgentRole{.Name = "R"});
    ASSERT_TRUE(role);
    const auto offering = services.records->of<model::AgentServiceOffering>().create(
        ctx, "ws-1", model::AgentServiceOffering{.RoleID = role->ID, .Name = "S"});
    ASSERT_TRUE(offering);
    // The output "before" is a marker: the execution test looks for it afterwards to show that the
    // order was not written to.
    const auto order = services.records->of<model::AgentServiceOrder>().create(
        ctx, "ws-1",
        model::AgentServiceOrder{.OfferingID = offering->ID, .RoleID = role->ID, .Request = "Q", .Output = "before"});
    ASSERT_TRUE(order);
    orderID = order->ID;
    const auto job = services.records->of<model::PublishJob>().create(
        ctx, "ws-1", model::PublishJob{.Platform = "douyin", .Title = "T"});
    ASSERT_TRUE(job);
    // The comment starts as "replied" without a suggested reply. A stored generation would disturb
    // that pair, and the comment test checks both columns.
    const auto comment = services.records->of<model::PlatformComment>().create(
        ctx, "ws-1",
        model::PlatformComment{
            .PublishJobID = job->ID, .Platform = "douyin", .Content = "c", .ReplyStatus = "replied"});
    ASSERT_TRUE(comment);
    commentID = comment->ID;
  }

  // Sends a request as the owner to a path under ws-1. The server is built on the first call,
  // after SetUp has registered the routes, and later calls in the same test reuse it.
  platform::http::testing::Reply post(const std::string& rest, const std::string& body) {
    if (!server) server = std::make_unique<platform::http::testing::TestServer>(router);
    return platform::http::testing::request(
        "POST", server->url("/api/saas/workspaces/ws-1/" + rest),
        {"Content-Type: application/json", "Authorization: Bearer " + token}, body);
  }

  // Counts a table's rows. The name is joined into the SQL as it stands, so pass fixed table names
  // only. A failed query gives -1, which can't be mistaken for the expected 0.
  int64_t rows(const std::string& table) {
    auto n = platform::orm::countRows(*db, ctx, "SELECT COUNT(*) FROM " + table, {});
    EXPECT_TRUE(n);
    return n.value_or(-1);
  }

  // Ends the server while the router it was built from and the database behind the routes still
  // exist.
  void TearDown() override { server.reset(); }

  std::unique_ptr<platform::http::testing::TestServer> server;
  std::string token, brandID, planID, leadID, orderID, commentID;
};

TEST_F(NoModelRoutes, AContentDraftAnswers503WithTheFixedTextAndStoresNothing) {
  // Both IDs belong to stored records, so the request can't be turned away for an unknown brand or
  // plan. With IDs b1 and p1 the body reads {"brand_id":"b1","plan_id":"p1"}.
  const auto r = post("content-assets/generate", R"({"brand_id":")" + brandID + R"(","plan_id":")" + planID + R"("})");
  EXPECT_EQ(r.status, 503) << r.body;
  EXPECT_EQ(r.body, nlohmann::json({{"error", std::string(kAIModelNotConfigured)}}).dump());
  // The check above uses the constant on the expected side and would follow any change to it; this
  // one pins the wording itself.
  EXPECT_EQ(kAIModelNotConfigured,
            "AI model is not configured. Please configure an available model provider or API key in settings.");
  EXPECT_EQ(rows("content_assets"), 0);
  EXPECT_EQ(rows("usage_events"), 0);
}

TEST_F(NoModelRoutes, ACommentReplyAnswers503WithTheFixedTextAndChangesNothing) {
  // persist asks for the reply to be saved, so an unchanged row shows that the failure came before
  // any write.
  const auto r = post("platform-comments/generate-reply", R"({"comment_id":")" + commentID + R"(","persist":true})");
  EXPECT_EQ(r.status, 503) << r.body;
  EXPECT_EQ(r.body, nlohmann::json({{"error", std::string(kAIModelNotConfigured)}}).dump());
  // Counts the comments still in their starting state, with NULL and an empty suggestion treated
  // alike. SetUp stores one comment, so a change to either column would bring the count from 1 to
  // 0.
  auto unchanged = platform::orm::countRows(
      *db, ctx,
      "SELECT COUNT(*) FROM platform_comments WHERE reply_status = 'replied' AND COALESCE(suggested_reply, '') = ''",
      {});
  EXPECT_EQ(unchanged.value_or(-1), 1);
  EXPECT_EQ(rows("usage_events"), 0);
}

TEST_F(NoModelRoutes, ALeadReplyAnswers500WithTheErrorAndChangesNothing) {
  const auto r = post("leads/generate-reply", R"({"lead_id":")" + leadID + R"(","persist":true})");
  // The same missing model gives another answer here than for drafts and comments: a plain 500
  // with the underlying error's text and not the fixed one.
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_EQ(r.body, R"({"error":"LLM provider is not configured"})");
  // SetUp gives the lead no notes, and the only lead must still have none.
  auto notes = platform::orm::countRows(*db, ctx, "SELECT COUNT(*) FROM leads WHERE notes IS NULL OR notes = ''", {});
  EXPECT_EQ(notes.value_or(-1), 1);
  EXPECT_EQ(rows("usage_events"), 0);
}

TEST_F(NoModelRoutes, AnOrderWithoutAnAgentAnswers502AndStaysAsItWas) {
  const auto r = post("agent-service-orders/" + orderID + "/execute", "");
  EXPECT_EQ(r.status, 502) << r.body;
  EXPECT_EQ(r.body, R"({"error":"LLM provider is not configured"})");
  // SetUp sets no status, so "queued" is what the order got when it was created. All three
  // conditions must still hold: a status moved on, a replaced output or a completion time would
  // each make the count 0.
  auto unchanged = platform::orm::countRows(
      *db, ctx, "SELECT COUNT(*) FROM agent_service_orders WHERE status = 'queued' AND output = 'before' "
                "AND (completed_at IS NULL OR completed_at = '')", {});
  EXPECT_EQ(unchanged.value_or(-1), 1);
  EXPECT_EQ(rows("usage_events"), 0);
}

TEST_F(NoModelRoutes, ASwitchedOffGatewayIsAnyOtherModelFailureForADraft) {
  const auto now = model::DateTime::nowUTC(*platform::systemClock());
  // The workspace now has a model binding, but a disabled one. That is a different state from
  // having no model, and the runtime isn't used in its place.
  model::WorkspaceModelBinding off{.ID = "bind-1", .WorkspaceID = "ws-1", .Provider = "openai", .Status = "disabled",
                                   .CreatedAt = now, .UpdatedAt = now};
  ASSERT_TRUE(repos.modelBindings->Create(ctx, off));
  // The body is the same as in the first draft test, so only the binding accounts for the change
  // from 503 with the fixed text to 500 with the error's own text.
  auto r = post("content-assets/generate", R"({"brand_id":")" + brandID + R"(","plan_id":")" + planID + R"("})");
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_EQ(r.body, R"({"error":"workspace model gateway is disabled"})");
  // A lead reply gives the same status and text, so for this failure the two routes don't differ.
  r = post("leads/generate-reply", R"({"lead_id":")" + leadID + R"("})");
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_EQ(r.body, R"({"error":"workspace model gateway is disabled"})");
  EXPECT_EQ(rows("content_assets"), 0);
  EXPECT_EQ(rows("usage_events"), 0);
}

}  // namespace
}  // namespace orbilune::handler::testing
