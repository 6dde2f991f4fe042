// The frame of the workspace routes: the caller is admitted before the
// handler runs, in one statement (the session, its user and the membership
// joined), and each refusal keeps its status and body.

#include "internal/handler/saas_route.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/logger.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;
namespace workspace = service::workspace::access;

// Answers 204 and counts its calls; runs no statement of its own.
class CountingHandler {
 public:
  platform::Result<void> Call(http::Ctx& c) const {
    ++*calls;
    return c.noContent(204);
  }
  // Held through a shared pointer so that the const Call can still count: the pointer stays fixed
  // while the number behind it changes.
  std::shared_ptr<int> calls = std::make_shared<int>(0);
};

// Puts one counting handler behind two methods of the same path, GET for members and PATCH for
// model administrators, and seeds users who differ in role and workspace. The tests compare the
// handler's count and the database's statement count before and after each request.
class WorkspaceFrame : public testing::HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before its results are used.
    if (HasFatalFailure()) return;
    deps.workspaceAccess = access;
    // The short path "thing" is placed under the workspace prefix; requests go to
    // /api/saas/workspaces/w1/thing.
    addWorkspaceRoute(router, deps, handler, Access::member, "GET", "thing", &CountingHandler::Call);
    addWorkspaceRoute(router, deps, handler, Access::modelAdmin, "PATCH", "thing", &CountingHandler::Call);
    server.emplace(router);
    seed("u-owner", "w1", "owner");
    seed("u-editor", "w1", "editor");
    // An owner, but of another workspace: a high role in w2 must count for nothing in w1.
    seed("u-other", "w2", "owner");
    seed("u-gone", "w1", "admin");
  }

  void seed(const std::string& user, const std::string& ws, const std::string& role) {
    const int64_t now = orbilune::testing::k20240102;
    ASSERT_TRUE(db->exec(ctx, "INSERT INTO users (id, email, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                         {user, user + "@x.io", user, now, now}));
    // Three of the four seeds name w1. The first creates it with u-owner as its owner; OR IGNORE
    // lets the later ones leave that row as it is and not fail on the duplicate ID.
    ASSERT_TRUE(db->exec(ctx,
                         "INSERT OR IGNORE INTO workspaces (id, name, owner_id, created_at, updated_at) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {ws, ws, user, now, now}));
    ASSERT_TRUE(db->exec(ctx, "INSERT INTO workspace_members (workspace_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)",
                         {ws, user, role, now}));
    // Only the ID is needed for a session. The token is kept under the user's name so that the
    // cases can pick a caller by it.
    auto token = access->createSession(ctx, {.ID = user});
    ASSERT_TRUE(token) << token.error().message();
    tokens[user] = *token;
  }

  // Starts at the instant the rows are dated with and moves only when a test advances it. Declared
  // before access, which takes it when it is built.
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  const std::shared_ptr<const workspace::WorkspaceAccess> access = std::make_shared<const workspace::WorkspaceAccess>(
      workspace::WorkspaceAccess::Stores{
          .users = repos.users, .workspaces = repos.workspaces, .sessions = repos.authSessions},
      clock);
  Services deps{cfg, platform::Logger(std::make_shared<platform::LogSink>(nullptr))};
  const std::shared_ptr<const CountingHandler> handler = std::make_shared<const CountingHandler>();
  std::map<std::string, std::string> tokens;
  std::optional<http::testing::TestServer> server;
};

TEST_F(WorkspaceFrame, AdmitsInOneStatementAndRefusesWithTheCheckTexts) {
  // Deleted after SetUp made the session, so the token was valid once but its user can no longer
  // be found.
  ASSERT_TRUE(db->exec(ctx, "DELETE FROM users WHERE id = 'u-gone'"));
  struct Case {
    const char* name;
    std::string method;
    std::string workspace;
    std::optional<std::string> authorization;
    int status;
    std::string body;
    // The number of database statements the request may cost. Without a bearer token it is 0, as
    // there is nothing to look up; in every other case it is 1, whether the caller is admitted or
    // refused.
    int64_t statements;
  };
  const std::string unauthenticated = R"({"message":"authentication required"})";
  // The two PATCH refusals show the order of the checks: the outsider gets the workspace text and
  // only the member gets the administrator text, so membership is judged before the role.
  const Case cases[] = {
      {"no header", "GET", "w1", std::nullopt, 401, unauthenticated, 0},
      {"another scheme", "GET", "w1", "Basic " + tokens["u-owner"], 401, unauthenticated, 0},
      {"an unknown token", "GET", "w1", "Bearer nope", 401, unauthenticated, 1},
      {"a session whose user is gone", "GET", "w1", "Bearer " + tokens["u-gone"], 401, unauthenticated, 1},
      {"not a member", "GET", "w1", "Bearer " + tokens["u-other"], 403, R"({"message":"workspace access denied"})",
       1},
      {"an unknown workspace", "GET", "w9", "Bearer " + tokens["u-owner"], 403,
       R"({"message":"workspace access denied"})", 1},
      {"a member", "GET", "w1", "Bearer " + tokens["u-editor"], 204, "", 1},
      {"a member where an administrator is asked", "PATCH", "w1", "Bearer " + tokens["u-editor"], 403,
       R"({"message":"model gateway admin access required"})", 1},
      {"an outsider where an administrator is asked", "PATCH", "w1", "Bearer " + tokens["u-other"], 403,
       R"({"message":"workspace access denied"})", 1},
      {"an administrator", "PATCH", "w1", "Bearer " + tokens["u-owner"], 204, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> headers;
    if (c.authorization) headers.push_back("Authorization: " + *c.authorization);
    // Both counters run on through the whole table, so each case takes its starting values and
    // checks the difference.
    const int before = *handler->calls;
    const int64_t statements = db->stats().statements;
    const auto r = http::testing::request(c.method, server->url("/api/saas/workspaces/" + c.workspace + "/thing"),
                                          headers, c.method == "GET" ? std::nullopt : std::optional<std::string>("{}"));
    // The handler runs no statement, so the difference is the cost of admission alone.
    EXPECT_EQ(db->stats().statements - statements, c.statements);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    // A refused request must never reach the handler; an admitted one reaches it once.
    EXPECT_EQ(*handler->calls - before, c.status == 204 ? 1 : 0);
  }
}

TEST_F(WorkspaceFrame, AnExpiredSessionIsRefusedFromItsLastSecondOn) {
  const std::string token = "Bearer " + tokens["u-editor"];
  // A session lasts 720 hours, which is 30 days. One second before that it still admits.
  clock->advance(std::chrono::hours(720) - std::chrono::seconds(1));
  EXPECT_EQ(http::testing::request("GET", server->url("/api/saas/workspaces/w1/thing"), {"Authorization: " + token})
                .status,
            204);
  // Now exactly 720 hours after the session was made, and already refused: the end itself is no
  // longer part of the session. It also shows that the request a second earlier did not prolong
  // it.
  clock->advance(std::chrono::seconds(1));
  const auto r = http::testing::request("GET", server->url("/api/saas/workspaces/w1/thing"), {"Authorization: " + token});
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, R"({"message":"authentication required"})");
}

}  // namespace
}  // namespace orbilune::handler
