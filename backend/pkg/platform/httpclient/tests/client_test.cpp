#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pkg/platform/background.h"
#include "pkg/platform/httpclient/client.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::platform::httpclient {
namespace {

using namespace std::chrono_literals;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;

TEST(Client, SendsMethodHeadersAndBodyAndReadsAnyStatus) {
  struct Case {
    const char* method;
    std::string body;
    std::string contentType;  // empty: none set by the caller
    int status;
  };
  const Case cases[] = {
      {"GET", "", "", 200},
      {"POST", R"({"a":1})", "application/json", 201},
      {"POST", "raw", "", 200},  // no form content type sneaks in
      {"PUT", "x", "text/plain", 200},
      {"PATCH", "{}", "application/json", 200},
      {"DELETE", "", "", 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    FakeHttpServer server;
    FakeReply reply = jsonReply(c.status, R"({"ok":true})");
    reply.headers.emplace_back("X-Reply", "yes");
    server.route(c.method, "/v1/items", reply);

    Request req;
    req.method = c.method;
    req.url = server.baseUrl() + "/v1/items?q=1";
    req.headers = {{"Authorization", "Bearer k"}};
    if (!c.contentType.empty()) req.headers.emplace_back("Content-Type", c.contentType);
    req.body = c.body;
    auto res = defaultClient().send(Context::Background(), req);
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, R"({"ok":true})");
    EXPECT_EQ(res->header("x-reply"), "yes");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].target, "/v1/items?q=1");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer k");
    EXPECT_EQ(seen[0].body, c.body);
    EXPECT_EQ(seen[0].header("Content-Type"),
              c.contentType.empty() ? std::nullopt : std::optional<std::string>(c.contentType));
  }
}

TEST(Client, FollowsRedirectsButOnlyToHttp) {
  FakeHttpServer server;
  server.route("GET", "/old", FakeReply{302, {{"Location", "/new"}}, ""});
  server.route("GET", "/new", jsonReply(200, "moved here"));
  server.route("GET", "/escape", FakeReply{302, {{"Location", "file:///etc/hostname"}}, ""});

  auto moved = defaultClient().send(Context::Background(), {"GET", server.baseUrl() + "/old", {}, ""});
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "moved here");

  for (const std::string& url : {server.baseUrl() + "/escape", std::string("file:///etc/hostname"),
                                std::string("ftp://127.0.0.1/x")}) {
    SCOPED_TRACE(url);
    auto res = defaultClient().send(Context::Background(), {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    EXPECT_NE(res.error().message().find("rotocol"), std::string::npos) << res.error().message();
  }
}

TEST(Client, StreamDeliversChunksAsTheyArrive) {
  FakeHttpServer server;
  server.route("POST", "/stream", orbilune::testing::sseReply({"one", "two", "three"}, 20ms));

  std::vector<std::string> chunks;
  int statusSeen = 0;
  auto res = defaultClient().stream(Context::Background(), {"POST", server.baseUrl() + "/stream", {}, "{}"},
                                    [&](const Response& head, std::string_view chunk) -> Result<void> {
                                      statusSeen = head.status;
                                      chunks.emplace_back(chunk);
                                      return {};
                                    });
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(statusSeen, 200);
  EXPECT_EQ(res->header("Content-Type"), "text/event-stream");
  EXPECT_TRUE(res->body.empty());
  std::string all;
  for (const auto& c : chunks) all += c;
  EXPECT_EQ(all, "data: one\n\ndata: two\n\ndata: three\n\n");
  EXPECT_GE(chunks.size(), 2u);  // the gaps split the body

  // A handler's error stops the transfer and comes back unchanged.
  const Error stop("enough");
  auto aborted = defaultClient().stream(Context::Background(), {"POST", server.baseUrl() + "/stream", {}, "{}"},
                                        [&](const Response&, std::string_view) -> Result<void> { return fail(stop); });
  ASSERT_FALSE(aborted);
  EXPECT_TRUE(aborted.error().sameAs(stop));
}

TEST(Client, ContextEndAndTimeOutStopASlowReply) {
  FakeHttpServer server;
  server.route("GET", "/slow", orbilune::testing::slowReply(30s, jsonReply(200, "{}")));
  const std::string url = server.baseUrl() + "/slow";

  {
    auto [ctx, cancel] = WithCancel(Context::Background());
    Task canceller = spawn(Context::Background(), [&, cancel = cancel](Context) {
      server.waitForRequests(1, 20s);
      cancel();
    });
    const auto started = Clock::now();
    auto res = defaultClient().send(ctx, {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    EXPECT_LT(Clock::now() - started, 20s);
    EXPECT_TRUE(is(res.error(), ErrCanceled()));
    EXPECT_EQ(res.error().message(), "Get \"" + url + "\": context canceled");
  }
  {
    auto [ctx, cancel] = WithTimeout(Context::Background(), 300ms);
    auto res = defaultClient().send(ctx, {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    EXPECT_TRUE(is(res.error(), ErrDeadlineExceeded()));
  }
  {
    const Client limited(Options{.timeout = 300ms});
    auto res = limited.send(Context::Background(), {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    EXPECT_NE(res.error().message().find("timeout"), std::string::npos) << res.error().message();
  }
}

TEST(Client, RefusedConnectionSaysSo) {
  const std::string url = "http://127.0.0.1:" + std::to_string(orbilune::testing::freeLoopbackPort()) + "/";
  auto res = defaultClient().send(Context::Background(), {"GET", url, {}, ""});
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().message().find("connection refused"), std::string::npos) << res.error().message();
}

TEST(Client, AddressPolicyIsAskedForEveryConnection) {
  FakeHttpServer allowed;
  FakeHttpServer forbidden;
  allowed.route("GET", "/ok", jsonReply(200, "fine"));
  allowed.route("GET", "/hop", FakeReply{302, {{"Location", forbidden.baseUrl() + "/ok"}}, ""});
  forbidden.route("GET", "/ok", jsonReply(200, "should not be reached"));

  std::vector<std::string> asked;
  const Client guarded(Options{.addressPolicy = [&](std::string_view ip, uint16_t port) -> Result<void> {
    asked.push_back(std::string(ip) + ":" + std::to_string(port));
    if (port == forbidden.port()) return fail("address 127.0.0.1 is not allowed");
    return {};
  }});

  auto ok = guarded.send(Context::Background(), {"GET", allowed.baseUrl() + "/ok", {}, ""});
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->body, "fine");
  EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1:" + std::to_string(allowed.port())}));

  // The redirect's target is checked too.
  auto hop = guarded.send(Context::Background(), {"GET", allowed.baseUrl() + "/hop", {}, ""});
  ASSERT_FALSE(hop);
  EXPECT_EQ(hop.error().message(), "Get \"" + allowed.baseUrl() + "/hop\": address 127.0.0.1 is not allowed");
  EXPECT_TRUE(forbidden.requests().empty());
}

}  // namespace
}  // namespace orbilune::platform::httpclient
