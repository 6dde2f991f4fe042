// The client against the real orbilune-server: a 401 on any route signs
// the app out, other answers leave it signed in, and the server accepts the
// Host header of the app's "localhost" address.
#include <gtest/gtest.h>

#include "app/providers/app_providers.h"
#include "app/services/tests/live_server_test.h"
#include "app/testing/wait.h"
#include "tests/harness/dead_end_port.h"

namespace orbilune::app {
namespace {

using services::ApiCall;
using services::ApiError;

ApiCall::Outcome await(const ApiCall& call) {
  std::optional<ApiCall::Outcome> got;
  call.then([&](const ApiCall::Outcome& o) { got = o; });
  if (!testing::spinUntil([&] { return got.has_value(); }, std::chrono::seconds(20))) {
    // ADD_FAILURE marks the test as failed without leaving the function; the fatal assertions
    // cannot be used in one that returns a value.
    ADD_FAILURE() << "no outcome within 20 s";
    return std::unexpected(ApiError{});
  }
  return *got;
}

class LiveServer : public LiveServerTest {
 protected:
  services::ApiService& api() { return providers_.read(providers::apiServiceProvider); }
  services::AuthNotifier& auth() { return providers_.read(providers::authProvider); }

  // Sets the state locally without asking the server. The token is made up, so a route that checks
  // it has to answer 401.
  void signIn() {
    auth().setSession({"not-a-session", {"u1", "User", "u@example.com"}, {"w1", "Workspace", "starter"}});
  }

  // After a 401: signed out, and the next request carries no Authorization.
  void expectSignedOut(const ApiCall::Outcome& r) {
    // error() may be read only on a failed outcome, so this check comes first and ends the helper.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, 401);
    EXPECT_TRUE(r.error().text().contains("401")) << r.error().text().toStdString();
    EXPECT_EQ(auth().state(), services::AuthState{});
    bool hasAuthorization = false;
    // Reads the headers the client would add to its next request, so no second call to the server
    // is needed.
    for (const auto& [name, value] : api().defaultHeaders()) {
      hasAuthorization |= name.compare("Authorization", Qt::CaseInsensitive) == 0;
    }
    EXPECT_FALSE(hasAuthorization);
  }
};

TEST_F(LiveServer, SessionRouteWithABadTokenSignsOut) {
  signIn();
  const auto r = await(api().get("/api/saas/auth/me"));
  // A missing route says nothing about how a bad token is handled, so the test is skipped. A
  // success or another status still goes on to expectSignedOut() and fails there.
  if (!r && r.error().status == 404) {
    GTEST_SKIP() << "GET /api/saas/auth/me is not served by this server yet (404)";
  }
  expectSignedOut(r);
  EXPECT_EQ(r.error().body, core::Json::parse(R"({"error":"authentication required"})"));
}

TEST_F(LiveServer, WorkspaceRouteWithABadTokenSignsOut) {
  signIn();
  const auto r = await(api().get("/api/saas/workspaces/w1/billing"));
  expectSignedOut(r);
  // This route puts its text under "message" where the session route uses "error", so signing out
  // has to depend on the status and not on the body.
  EXPECT_EQ(r.error().body, core::Json::parse(R"({"message":"authentication required"})"));
}

TEST_F(LiveServer, OtherAnswersLeaveTheSignInAlone) {
  signIn();
  const auto health = await(api().get("/health"));
  ASSERT_TRUE(health) << health.error().text().toStdString();  // Host: localhost:<port> is admitted
  EXPECT_EQ(health->status, 200);

  // A failed call that is not a 401: token and workspace have to survive it.
  const auto missing = await(api().get("/api/no-such-route"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().status, 404);
  EXPECT_TRUE(missing.error().text().contains("404"));
  EXPECT_EQ(auth().state().token, QString("not-a-session"));
  EXPECT_TRUE(auth().state().hasWorkspace());
}

TEST(LiveConnection, RefusedPortIsAConnectionFailure) {
  // Declared first, so it outlives the providers and the call.
  orbilune::testing::DeadEndPort dead;
  core::AppProviders providers;
  const QString url = QStringLiteral("http://127.0.0.1:%1").arg(dead.port());
  providers.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
    return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
  });
  const auto r = await(providers.read(providers::apiServiceProvider).get("/health"));
  ASSERT_FALSE(r);
  // A refused connection has its own kind, apart from the connect timeout, and like it carries no
  // reply.
  EXPECT_EQ(r.error().kind, ApiError::Kind::ConnectionFailure);
  EXPECT_FALSE(r.error().hasReply());
}

}  // namespace
}  // namespace orbilune::app
