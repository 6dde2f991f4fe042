/*
 * Runs the HTTP client over real connections to fake servers on loopback and checks both sides of
 * each exchange: the result the caller gets and the requests the server recorded. A test registers
 * its routes before sending, since the reply is looked up by method and path. Plain cases go
 * through the shared defaultClient(), while a test that needs a timeout, body cap, address policy
 * or name override builds its own Client, so no option leaks into the others. An HTTP error status
 * still counts as a result; an error means the transfer itself failed, was stopped or was refused.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pkg/platform/background.h"
#include "pkg/platform/httpclient/client.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::platform::httpclient {
namespace {

using namespace std::chrono_literals;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;
using orbilune::testing::sseReply;

// The 500 row must still give a result with its body, because the status alone never turns a reply
// into an error here.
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
    // A new server for each row keeps the request log at exactly one entry, which the size check
    // below depends on.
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
    // The reply was sent with "X-Reply", so finding it as "x-reply" shows that header lookup
    // ignores case.
    EXPECT_EQ(res->header("x-reply"), "yes");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    // The route was registered without the query, yet the recorded target must still carry "?q=1"
    // as it was sent.
    EXPECT_EQ(seen[0].target, "/v1/items?q=1");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer k");
    EXPECT_EQ(seen[0].body, c.body);
    // Without a caller's Content-Type the header must be absent altogether, not just empty, even
    // when a body is sent as in the "raw" row.
    EXPECT_EQ(seen[0].header("Content-Type"),
              c.contentType.empty() ? std::nullopt : std::optional<std::string>(c.contentType));
  }
}

TEST(Client, FollowsRedirectsButOnlyToHttp) {
  FakeHttpServer server;
  // The Location is relative, so the client has to resolve it against the URL that answered,
  // giving baseUrl() + "/new".
  server.route("GET", "/old", FakeReply{302, {{"Location", "/new"}}, ""});
  server.route("GET", "/new", jsonReply(200, "moved here"));
  server.route("GET", "/escape", FakeReply{302, {{"Location", "file:///etc/hostname"}}, ""});

  auto moved = defaultClient().send(Context::Background(), {"GET", server.baseUrl() + "/old", {}, ""});
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(moved->status, 200);
  EXPECT_EQ(moved->body, "moved here");

  // The first URL fails only at its redirect hop, the other two before any redirect, so the scheme
  // limit is checked at both places.
  for (const std::string& url : {server.baseUrl() + "/escape", std::string("file:///etc/hostname"),
                                std::string("ftp://127.0.0.1/x")}) {
    SCOPED_TRACE(url);
    auto res = defaultClient().send(Context::Background(), {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    // Leaving out the first letter lets the check match "Protocol" as well as "protocol".
    EXPECT_NE(res.error().message().find("rotocol"), std::string::npos) << res.error().message();
  }
}

TEST(Client, StreamDeliversChunksAsTheyArrive) {
  FakeHttpServer server;
  // The 20ms pauses between events give the client a chance to hand over the body in pieces
  // instead of in one go.
  server.route("POST", "/stream", orbilune::testing::sseReply({"one", "two", "three"}, 20ms));

  std::vector<std::string> chunks;
  int statusSeen = 0;
  // The handler receives the response head along with each chunk, so the status is already known
  // while the body is still arriving.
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
  // Chunks given to the handler are not collected as well: the returned response has the status
  // and headers but an empty body.
  EXPECT_TRUE(res->body.empty());
  std::string all;
  for (const auto& c : chunks) all += c;
  EXPECT_EQ(all, "data: one\n\ndata: two\n\ndata: three\n\n");
  // The bound is two and not three because neighbouring events may arrive in one read; only their
  // joined text is exact.
  EXPECT_GE(chunks.size(), 2u);  // the gaps split the body

  // A handler's error stops the transfer and comes back unchanged.
  const Error stop("enough");
  auto aborted = defaultClient().stream(Context::Background(), {"POST", server.baseUrl() + "/stream", {}, "{}"},
                                        [&](const Response&, std::string_view) -> Result<void> { return fail(stop); });
  ASSERT_FALSE(aborted);
  EXPECT_TRUE(aborted.error().sameAs(stop));
}

// Three ways to give up on a reply held back for 30s, each with its own error: a cancelled
// context, a context deadline and the client's own timeout.
TEST(Client, ContextEndAndTimeOutStopASlowReply) {
  FakeHttpServer server;
  server.route("GET", "/slow", orbilune::testing::slowReply(30s, jsonReply(200, "{}")));
  const std::string url = server.baseUrl() + "/slow";

  {
    auto [ctx, cancel] = WithCancel(Context::Background());
    // Cancelling only once the server has seen the request makes sure a transfer in progress is
    // interrupted, not one that never began. The task runs under the background context, so
    // cancelling ctx does not end the task itself.
    Task canceller = spawn(Context::Background(), [&, cancel = cancel](Context) {
      server.waitForRequests(1, 20s);
      cancel();
    });
    const auto started = Clock::now();
    auto res = defaultClient().send(ctx, {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    // The limit lies below the 30s delay, so passing it means the cancel ended the call and not
    // the reply.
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
    // Here the context has no deadline, so the limit comes from Options alone and is recognised by
    // its text instead of ErrDeadlineExceeded.
    const Client limited(Options{.timeout = 300ms});
    auto res = limited.send(Context::Background(), {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    EXPECT_NE(res.error().message().find("timeout"), std::string::npos) << res.error().message();
  }
}

TEST(Client, RefusedConnectionSaysSo) {
  const orbilune::testing::DeadEndPort deadEnd;
  const std::string url = deadEnd.url("/");
  auto res = defaultClient().send(Context::Background(), {"GET", url, {}, ""});
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().message().find("connection refused"), std::string::npos) << res.error().message();
}

TEST(Client, AddressPolicyIsAskedForEveryConnection) {
  FakeHttpServer allowed;
  FakeHttpServer forbidden;
  allowed.route("GET", "/ok", jsonReply(200, "fine"));
  allowed.route("GET", "/hop", FakeReply{302, {{"Location", forbidden.baseUrl() + "/ok"}}, ""});
  // This route would answer 200, so a client that skipped the check on the hop would visibly
  // succeed.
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
  // One request without a redirect asks the policy exactly once, with the numeric address.
  EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1:" + std::to_string(allowed.port())}));

  // The redirect's target is checked too.
  auto hop = guarded.send(Context::Background(), {"GET", allowed.baseUrl() + "/hop", {}, ""});
  ASSERT_FALSE(hop);
  // The error names the URL the caller asked for, not the redirect target, followed by the
  // policy's own text unchanged.
  EXPECT_EQ(hop.error().message(), "Get \"" + allowed.baseUrl() + "/hop\": address 127.0.0.1 is not allowed");
  EXPECT_TRUE(forbidden.requests().empty());
}

TEST(Client, ReasonComesFromTheStatusLineOrTheStandardTable) {
  struct Case {
    int status;
    std::string sentReason;  // empty: the fake's standard one
    std::string want;
  };
  const Case cases[] = {
      {200, "", "OK"},
      {404, "", "Not Found"},
      {503, "", "Service Unavailable"},
      {200, "Fine Thanks", "Fine Thanks"},
      {429, "Slow Down", "Slow Down"},
  };
  FakeHttpServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    FakeReply reply = jsonReply(c.status, "{}");
    reply.reason = c.sentReason;
    // The rows share one server and one path, so each registration has to replace the reply of the
    // row before.
    server.route("GET", "/status", reply);
    auto res = defaultClient().send(Context::Background(), {"GET", server.baseUrl() + "/status", {}, ""});
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->reason, c.want);
  }
  EXPECT_EQ(reasonPhrase(413), "Request Entity Too Large");
  EXPECT_EQ(reasonPhrase(418), "I'm a teapot");
  // A code without a standard phrase gives an empty string, not an error or a generic text.
  EXPECT_EQ(reasonPhrase(299), "");
}

TEST(Client, BodyCapFailsOrTruncatesAndStopsTheTransfer) {
  // The cap is 1048576 bytes and the body 64 times that, far more than a connection would normally
  // buffer, so the server cannot finish writing once the client hangs up.
  constexpr std::size_t kCap = 1 << 20;
  std::string big(64u << 20, 'x');
  // Marks the start of every 4096-byte block with a letter ('a' at 0, 'b' at 4096, 'a' again at
  // 106496), so a lost or repeated block shows up when the truncated body is compared.
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
  FakeHttpServer server;
  server.route("GET", "/big", FakeReply{200, {{"Content-Type", "application/octet-stream"}}, big});
  const std::string url = server.baseUrl() + "/big";

  {
    SCOPED_TRACE("fail");
    const Client capped(Options{.maxBodyBytes = kCap, .overLimit = OverLimit::Fail});
    auto res = capped.send(Context::Background(), {"GET", url, {}, ""});
    ASSERT_FALSE(res);
    EXPECT_TRUE(is(res.error(), ErrBodyTooLarge()));
    EXPECT_EQ(res.error().message(), "Get \"" + url + "\": response body larger than 1048576 bytes");
    // The client hung up: the fake could not write the whole body.
    ASSERT_TRUE(server.waitForOutcomes(1, 20s));
    const auto out = server.outcomes().back();
    EXPECT_FALSE(out.complete);
    EXPECT_LT(out.bodySent, big.size());
    EXPECT_FALSE(out.error.empty());
  }
  {
    SCOPED_TRACE("truncate");
    const Client capped(Options{.maxBodyBytes = kCap, .overLimit = OverLimit::Truncate});
    auto res = capped.send(Context::Background(), {"GET", url, {}, ""});
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->truncated);
    ASSERT_EQ(res->body.size(), kCap);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing a megabyte of text.
    EXPECT_TRUE(res->body == std::string_view(big).substr(0, kCap));
    // Outcomes add up on the shared server, so this transfer is the second one.
    ASSERT_TRUE(server.waitForOutcomes(2, 20s));
    EXPECT_FALSE(server.outcomes().back().complete);
  }

  // Only a byte past the cap cuts, in a plain or a chunked body.
  struct Edge {
    const char* name;
    FakeReply reply;
    std::size_t bodySize;
    bool truncated;
  };
  // An event adds 8 bytes of framing: kCap - 8 letters make exactly kCap bytes, and kCap - 7 make
  // kCap + 1. Both come back with kCap bytes, so only the truncated flag tells them apart.
  const Edge edges[] = {
      {"exactly the cap", FakeReply{200, {}, std::string(kCap, 'y')}, kCap, false},
      {"under the cap", jsonReply(200, "{}"), 2, false},
      {"chunked, exactly the cap", sseReply({std::string(kCap - 8, 'z')}), kCap, false},  // "data: " and "\n\n"
      {"chunked, one past the cap", sseReply({std::string(kCap - 7, 'z')}), kCap, true},
  };
  for (const auto& c : edges) {
    SCOPED_TRACE(c.name);
    server.route("GET", "/edge", c.reply);
    const Client capped(Options{.maxBodyBytes = kCap, .overLimit = OverLimit::Truncate});
    auto res = capped.send(Context::Background(), {"GET", server.baseUrl() + "/edge", {}, ""});
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->truncated, c.truncated);
    EXPECT_EQ(res->body.size(), c.bodySize);
  }

  // A stream counts the same bytes and stops at the cap as well.
  std::size_t streamed = 0;
  const Client capped(Options{.maxBodyBytes = kCap, .overLimit = OverLimit::Fail});
  auto stopped = capped.stream(Context::Background(), {"GET", url, {}, ""},
                               [&](const Response&, std::string_view chunk) -> Result<void> {
                                 streamed += chunk.size();
                                 return {};
                               });
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(is(stopped.error(), ErrBodyTooLarge()));
  // The handler gets every byte up to the cap before the call fails, so a streaming caller must
  // expect partial data ahead of ErrBodyTooLarge.
  EXPECT_EQ(streamed, kCap);
}

TEST(Client, ResolveOverrideReachesTheFakeUnderAMadeUpName) {
  FakeHttpServer server;
  server.route("GET", "/v1/models", jsonReply(200, R"({"data":[]})"));
  // The .invalid domain is reserved and never resolves in public DNS, so only this entry can lead
  // the name to the fake.
  const Client pinned(Options{.resolve = {{"api.vendor.invalid", server.port(), "127.0.0.1"}}});
  const std::string url = "http://api.vendor.invalid:" + std::to_string(server.port()) + "/v1/models";

  auto res = pinned.send(Context::Background(), {"GET", url, {}, ""});
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->body, R"({"data":[]})");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The override changes where the connection goes, not what is sent: Host keeps the name and port
  // from the URL.
  EXPECT_EQ(seen[0].header("Host"), "api.vendor.invalid:" + std::to_string(server.port()));

  // The entry is the client's own: the shared client does not know the name.
  auto unknown = defaultClient().send(Context::Background(), {"GET", url, {}, ""});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(server.requests().size(), 1u);
}

// The fake sends gzip whether or not it was asked for, so the same reply shows both the decoding
// client and the one that passes bytes through.
TEST(Client, GzipBodyIsDecodedOnlyWhenAsked) {
  const std::string text = R"({"choices":[{"text":")" + std::string(5000, 'a') + R"("}]})";
  FakeHttpServer server;
  server.route("GET", "/packed", orbilune::testing::gzipReply(200, text));
  const std::string url = server.baseUrl() + "/packed";

  const Client decoding(Options{.decodeContent = true});
  auto decoded = decoding.send(Context::Background(), {"GET", url, {}, ""});
  ASSERT_TRUE(decoded) << decoded.error().message();
  EXPECT_EQ(decoded->body, text);
  EXPECT_NE(server.requests().back().header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);

  auto raw = defaultClient().send(Context::Background(), {"GET", url, {}, ""});
  ASSERT_TRUE(raw) << raw.error().message();
  // These two bytes open every gzip stream, which shows that the body arrived still compressed.
  EXPECT_TRUE(raw->body.starts_with("\x1f\x8b"));
  EXPECT_LT(raw->body.size(), text.size());
  EXPECT_FALSE(server.requests().back().header("Accept-Encoding"));
}

}  // namespace
}  // namespace orbilune::platform::httpclient
