// The server's own routes behind its frame, reached by a peer that is not
// on this machine: only routes that declare it answer such a peer. The peer
// is told remote by the server's hook, so this runs on a machine with no
// address but loopback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/server/tests/real_routes.h"

namespace orbilune::server {
namespace {

namespace http = platform::http;

TEST(RemotePeer, TheRoutesThatAreNotRemoteReachableAnswer403) {
  const char* const paths[] = {"/health", "/agents", "/config/llm", "/ws"};
  const RealRoutes remote(true);
  const RealRoutes local(false);
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const auto refused = http::testing::request("GET", remote.url(path));
    EXPECT_EQ(refused.status, 403) << refused.body;
    EXPECT_EQ(refused.body, R"({"message":"Forbidden"})");
    // The same request from this machine reaches the route.
    const auto reached = http::testing::request("GET", local.url(path));
    EXPECT_NE(reached.status, 403) << reached.body;
    EXPECT_NE(reached.status, 404) << reached.body;
  }
}

TEST(RemotePeer, TheWorkspaceRoutesAnswerARemotePeerThemselves) {
  const RealRoutes remote(true);
  for (const char* rest : {"billing", "model-binding"}) {
    SCOPED_TRACE(rest);
    const auto r = http::testing::request("GET", remote.url(std::string("/api/saas/workspaces/w1/") + rest));
    EXPECT_EQ(r.status, 401) << r.body;
    EXPECT_EQ(r.body, R"({"message":"authentication required"})");
  }
  for (const char* rest : {"model-binding", "subscription"}) {
    SCOPED_TRACE(rest);
    const auto r = http::testing::request("PATCH", remote.url(std::string("/api/saas/workspaces/w1/") + rest),
                                          {"Content-Type: application/json"}, std::string("{}"));
    EXPECT_EQ(r.status, 401) << r.body;
  }
}

TEST(RemotePeer, TheAccountAndWorkspaceListRoutesAnswerARemotePeerButTheDesktopSessionDoesNot) {
  const RealRoutes remote(true);
  const RealRoutes local(false);
  const auto json = std::vector<std::string>{"Content-Type: application/json"};
  struct Case {
    const char* method;
    const char* path;
    long status;
    const char* body;
  };
  const Case cases[] = {
      {"POST", "/api/saas/auth/register", 400,
       R"({"error":"name, email and password with at least 8 characters are required"})"},
      {"POST", "/api/saas/auth/login", 401, R"({"error":"invalid email or password"})"},
      {"GET", "/api/saas/auth/me", 401, R"({"error":"authentication required"})"},
      {"POST", "/api/saas/auth/logout", 200, R"({"data":{"ok":true}})"},
      {"GET", "/api/saas/workspaces", 401, R"({"error":"authentication required"})"},
      {"POST", "/api/saas/workspaces", 401, R"({"error":"authentication required"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = std::string(c.method) == "GET"
                       ? http::testing::request("GET", remote.url(c.path))
                       : http::testing::request(c.method, remote.url(c.path), json, std::string("{}"));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.body, c.body);
  }
  // It names the signed-in user without a token: this machine only.
  const auto refused = http::testing::request("GET", remote.url("/api/saas/auth/desktop-session"));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"message":"Forbidden"})");
  const auto reached = http::testing::request("GET", local.url("/api/saas/auth/desktop-session"));
  EXPECT_EQ(reached.status, 200) << reached.body;
  EXPECT_EQ(reached.body, R"({"data":{"logged_in":false,"local_server":{"status":"online"}}})");
}

}  // namespace
}  // namespace orbilune::server
