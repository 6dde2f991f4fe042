/*
 * Tests the layer that installHttpFrame puts around a router, by sending real HTTP requests to a
 * server in the same process. Frame sets this up: it installs the layer, adds probe routes and
 * then starts the server, so a request meets the guards before it meets a route. What a route is
 * allowed (remote peers, its own origin check, a body limit, an error answer) is declared on the
 * route, and the tests set such routes beside plain ones. The calls counter shows whether a
 * request got as far as the counting handlers.
 */
#include "cmd/server/http_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "internal/handler/upload.h"
#include "pkg/platform/http/body_spool.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "pkg/platform/tests/file_text.h"

namespace orbilune::server {
namespace {

namespace http = platform::http;
using http::testing::Client;
using http::testing::rawExchange;
using http::testing::request;
using http::testing::TestServer;
using platform::Result;

// Returned by value, so a test can alter one field without touching the others' settings. The
// origin is deliberately not a loopback one: loopback origins pass without being listed.
FrameSettings defaults() {
  FrameSettings s;
  s.version = "1.0.1";
  s.allowedOrigins = {"https://app.example"};
  s.host = "127.0.0.1";
  return s;
}

// Where the server is to believe a connection comes from. The client runs on the same machine, so
// Remote is simulated in Frame's constructor.
enum class Peer { Loopback, Remote };

// Routes as a handler's register function declares them: what the frame has
// to know about a route sits on the route, not in the frame.
void registerPolicyRoutes(http::Router& r) {
  // Answers with the number of body bytes it received, which shows whether a body arrived whole; a
  // GET without a body gives "0".
  const http::Handler bodySize = [](http::Ctx& c) { return c.send(200, std::to_string(c.body().size())); };
  // Only GET is registered for this path. The tests use POST on it to show that the leave for
  // remote peers belongs to a method and path together, not to the path.
  r.add("GET", "/api/open/:id", bodySize).allowRemotePeers();
  // The limit is inclusive: a note of 8 bytes is answered "8", one of 9 bytes gets 413.
  r.add("POST", "/api/open/:id/notes", bodySize)
      .allowRemotePeers()
      .limitBody(8)
      .answerErrors([](const platform::Error& err, http::Ctx& c) {
        const auto* he = platform::as<http::HTTPError>(err);
        // Returning false hands the error back for the standard reply, so a 403 on this route
        // still reads "Forbidden". Returning true says the answer has been sent.
        if (!he || he->status != 413) return false;
        (void)c.sendJson(413, R"({"error":"NOTE_TOO_LONG"})");
        return true;
      });
  r.add("GET", "/api/closed", bodySize);
  r.add("GET", "/own-origin", bodySize).checksOwnOrigin();
}

// The frame plus a few routes that count their calls.
class Frame {
 public:
  explicit Frame(const FrameSettings& settings = defaults(), Peer peer = Peer::Loopback) : log_(std::tmpfile()) {
    // Goes in ahead of the routes, the same order registerRoutes describes for the server.
    installHttpFrame(router_, settings, platform::Logger(std::make_shared<platform::LogSink>(log_)));
    registerPolicyRoutes(router_);
    router_.add("POST", "/api/act", [this](http::Ctx& c) {
      ++calls;
      return c.send(200, R"({"ok":true})");
    });
    // A handler for OPTIONS exists here so that the preflight tests prove something: if a
    // preflight got through, calls would rise and the body would be "handler".
    router_.add("OPTIONS", "/api/act", [this](http::Ctx& c) {
      ++calls;
      return c.send(200, "handler");
    });
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which is not the Result a handler returns.
    router_.add("GET", "/boom", [](http::Ctx&) -> Result<void> { throw std::logic_error("boom"); });
    router_.add("GET", "/bad-alloc", [](http::Ctx&) -> Result<void> { throw std::bad_alloc(); });
    router_.add("GET", "/exhausted", [](http::Ctx& c) {
      std::string huge;
      // On a 64-bit platform 2^60 bytes is still below the longest length std::string accepts, so
      // the failure is a bad_alloc from the allocator and not a length_error.
      huge.resize(std::size_t{1} << 60);  // more than any machine has
      return c.send(200, std::to_string(huge.size()));
    });
    router_.add("GET", "/ok", [](http::Ctx& c) { return c.send(200, "{}"); });
    router_.add("POST", "/api/other", [](http::Ctx& c) { return c.send(200, std::to_string(c.body().size())); });
    // Returns a 413 from the handler itself on a route with no answer of its own, for comparison
    // with the upload route.
    router_.add("POST", "/api/too-big", [](http::Ctx&) -> Result<void> {
      return platform::fail(http::ErrRequestEntityTooLarge());
    });
    http::Route& upload = router_.add("POST", "/api/projects/:projectId/upload", [this](http::Ctx& c) -> Result<void> {
      ++calls;
      if (c.header("X-Fail-Late")) {
        (void)c.send(200, "sent");
        // The 413 sits inside another error, as a failed read would report it, and comes after a
        // reply has already gone out.
        return platform::fail(platform::Error("read upload", http::ErrRequestEntityTooLarge()));
      }
      // The body may be held in a spool or in memory, so the size is taken from whichever this
      // request has.
      return c.send(201, std::to_string(c.bodySpool() ? c.bodySpool()->size() : c.body().size()));
    });
    // The limit is given in megabytes of 1,000,000 bytes: 64 admits a body of 64,000,000 bytes and
    // refuses 64,000,001.
    EXPECT_TRUE(handler::limitUploadBody(upload, 64).has_value());
    http::ServerOptions options;
    // Makes the server see each peer as remote. For Loopback the option keeps its default, under
    // which the test client counts as local.
    if (peer == Peer::Remote) options.peerIsLocal = [](std::string_view) { return false; };
    // Started last, once the routes are in place, so no request can meet a half-filled router. The
    // optional is what allows this delay.
    server_.emplace(router_, options);
  }
  ~Frame() {
    // The server goes first because its requests may still write to the log; closing the file
    // earlier would leave them a dead pointer.
    server_.reset();
    std::fclose(log_);
  }

  std::string url(const std::string& path) const { return server_->url(path); }
  int port() const { return server_->port(); }
  std::string logText() const { return platform::testing::readAll(log_); }
  // Atomic because handlers run on the server's side while the test's own thread waits and then
  // reads it.
  std::atomic<int> calls{0};

 private:
  std::FILE* log_;
  http::Router router_;
  std::optional<TestServer> server_;
};

bool isAlnum32(const std::string& s) {
  // The parameter is unsigned char because std::isalnum is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); });
}

TEST(HttpFrame, EveryAnswerCarriesVersionRequestIdAndJsonType) {
  Frame f;
  // No route matches, so the headers checked here cannot come from a handler.
  auto first = request("GET", f.url("/nope"));
  EXPECT_EQ(first.status, 404);
  EXPECT_EQ(first.body, R"({"message":"Not Found"})");
  EXPECT_EQ(first.header("x-orbilune-version"), "1.0.1");
  EXPECT_EQ(first.header("content-type"), "application/json; charset=UTF-8");
  EXPECT_TRUE(isAlnum32(first.header("x-request-id"))) << first.header("x-request-id");

  auto second = request("GET", f.url("/nope"));
  EXPECT_NE(second.header("x-request-id"), first.header("x-request-id"));
  // An id sent by the client is kept, which lets a caller follow its request under its own id.
  EXPECT_EQ(request("GET", f.url("/nope"), {"X-Request-Id: abc"}).header("x-request-id"), "abc");
}

TEST(HttpFrame, RequestIdIsEchoedOnlyInItsSafeForm) {
  Frame f;
  // 128 characters is the longest id echoed; one more, 129, is already replaced.
  const std::string longest(128, 'a');
  for (const std::string& id : {std::string("abc"), std::string("A-b_c.9"), longest}) {
    EXPECT_EQ(request("GET", f.url("/nope"), {"X-Request-Id: " + id}).header("x-request-id"), id) << id;
  }
  // Each of these breaks the form in one way: length, quotes, markup, a space, or bytes outside
  // ASCII. The id is replaced with a generated one, never trimmed or escaped.
  for (const std::string& id : {longest + "a", std::string("\"quoted\""), std::string("<b>x</b>"),
                                std::string("a b"), std::string("caf\xc3\xa9"), std::string("\xff\xfe"),
                                std::string(60 * 1024, 'x')}) {
    const std::string echoed = request("GET", f.url("/nope"), {"X-Request-Id: " + id}).header("x-request-id");
    EXPECT_TRUE(isAlnum32(echoed)) << id.substr(0, 40) << " came back as " << echoed.substr(0, 40);
  }
}

TEST(HttpFrame, NoVersionHeaderWithoutVersion) {
  FrameSettings s = defaults();
  s.version.clear();
  Frame f(s);
  // An empty version leaves the header out altogether, which differs from sending it empty.
  EXPECT_FALSE(request("GET", f.url("/nope")).has("x-orbilune-version"));
}

TEST(HttpFrame, PreflightIsAnsweredBeforeAnyHandler) {
  Frame f;
  // One path has no route and the other has an OPTIONS handler, yet both get the same answer from
  // the frame.
  for (const char* path : {"/x", "/api/act"}) {
    auto reply = request("OPTIONS", f.url(path), {"Origin: http://localhost:5173"});
    EXPECT_EQ(reply.status, 204) << path;
    EXPECT_EQ(reply.body, "") << path;
    EXPECT_EQ(reply.header("access-control-allow-origin"), "http://localhost:5173") << path;
    EXPECT_EQ(reply.header("access-control-allow-methods"), "GET,HEAD,PUT,PATCH,POST,DELETE") << path;
    EXPECT_EQ(reply.header("access-control-allow-headers"), "Origin,Content-Type,Accept,Authorization") << path;
    EXPECT_FALSE(reply.has("content-type")) << path;
    EXPECT_FALSE(reply.has("content-length")) << path;
  }
  // Without an Origin the request is still answered 204, but the allow lists are left out.
  auto bare = request("OPTIONS", f.url("/api/act"));
  EXPECT_EQ(bare.status, 204);
  EXPECT_FALSE(bare.has("access-control-allow-methods"));
  EXPECT_EQ(f.calls, 0);
}

TEST(HttpFrame, PreflightsAreAnsweredAfterTheGuards) {
  FrameSettings publicHost = defaults();
  publicHost.host = "0.0.0.0";
  const std::string loopbackOrigin = "Origin: http://localhost:5173";
  const std::string asksPost = "Access-Control-Request-Method: POST";
  const std::string asksGet = "Access-Control-Request-Method: GET";
  struct Case {
    std::string name;
    // A reference, so the settings it names must outlive the case table; both are locals declared
    // above it.
    const FrameSettings& settings;
    Peer peer;
    std::string path;
    std::vector<std::string> headers;
    long status;
    bool allowLists;
  };
  const FrameSettings local = defaults();
  // The remote cases use publicHost because nobody counts as remote while the server listens on
  // loopback. For a remote peer the route is looked up by the method the preflight asks for: POST
  // on /api/open/7 is refused although GET is open there, and naming no method is refused as well.
  const Case cases[] = {
      {"foreign origin", local, Peer::Loopback, "/api/act", {"Origin: https://evil.example", asksPost}, 403, false},
      {"rebinding host", local, Peer::Loopback, "/api/act", {"Host: evil.example", loopbackOrigin, asksPost}, 403,
       false},
      {"remote, closed route", publicHost, Peer::Remote, "/api/closed", {loopbackOrigin, asksGet}, 403, false},
      {"remote, open path, closed method", publicHost, Peer::Remote, "/api/open/7", {loopbackOrigin, asksPost}, 403,
       false},
      {"remote, no method asked", publicHost, Peer::Remote, "/api/open/7", {loopbackOrigin}, 403, false},
      {"remote, open route", publicHost, Peer::Remote, "/api/open/7/notes", {loopbackOrigin, asksPost}, 204, true},
      {"loopback origin", local, Peer::Loopback, "/api/act", {loopbackOrigin, asksPost}, 204, true},
      {"loopback origin, unknown path", local, Peer::Loopback, "/nope", {loopbackOrigin}, 204, true},
      {"no origin", local, Peer::Loopback, "/api/act", {}, 204, false},
  };
  for (const Case& c : cases) {
    // A new server for each case gives it its own settings and a call count that starts at zero.
    Frame f(c.settings, c.peer);
    auto reply = request("OPTIONS", f.url(c.path), c.headers);
    EXPECT_EQ(reply.status, c.status) << c.name;
    // Checked apart from the status because 204 alone does not settle it: the case with no origin
    // gets 204 and no lists.
    EXPECT_EQ(reply.has("access-control-allow-methods"), c.allowLists) << c.name;
    EXPECT_EQ(reply.has("access-control-allow-headers"), c.allowLists) << c.name;
    EXPECT_EQ(f.calls, 0) << c.name;
  }
}

TEST(HttpFrame, ForeignOriginsAreRefusedBeforeHandlers) {
  Frame f;
  // A preflight meets the guards too: the 403 the request itself would get.
  auto preflight = request("OPTIONS", f.url("/api/act"), {"Origin: https://evil.example"});
  EXPECT_EQ(preflight.status, 403);
  EXPECT_FALSE(preflight.has("access-control-allow-origin"));

  // /nope and /ws have no route in this fixture, so a 403 instead of a 404 shows that the guard
  // decides first.
  for (const char* path : {"/api/act", "/nope", "/ws"}) {
    // A browser sends a text/plain POST without a preflight, so the refusal has to fall on the
    // request itself.
    auto reply = request("POST", f.url(path), {"Origin: https://evil.example", "Content-Type: text/plain"}, "{}");
    EXPECT_EQ(reply.status, 403) << path;
    EXPECT_EQ(reply.body, R"({"message":"Forbidden"})") << path;
  }
  EXPECT_EQ(f.calls, 0);

  // The first origin is on the configured list. The second is not, and passes as a loopback
  // origin.
  for (const char* origin : {"https://app.example", "http://127.0.0.1:8080"}) {
    auto reply = request("POST", f.url("/api/act"), {std::string("Origin: ") + origin}, "{}");
    EXPECT_EQ(reply.status, 200) << origin;
    EXPECT_EQ(reply.header("access-control-allow-origin"), origin);
  }
  EXPECT_EQ(f.calls, 2);
}

// The hub judges the Origin of /ws itself, by the same rule, so that it
// can log what it refuses; the Host guard still stands in front of it.
TEST(HttpFrame, RouteWithItsOwnOriginCheckPassesTheOriginGuardOnly) {
  Frame f;
  const std::string port = std::to_string(f.port());
  auto foreign = request("GET", f.url("/own-origin"), {"Origin: https://evil.example"});
  EXPECT_EQ(foreign.status, 200);
  // The route is reached, but the reply does not grant the foreign origin leave to read it.
  EXPECT_FALSE(foreign.has("access-control-allow-origin"));
  auto rebound = request("GET", f.url("/own-origin"), {"Origin: https://evil.example", "Host: evil.example:" + port});
  EXPECT_EQ(rebound.status, 403);
  // The same origin on a route without the exemption is still refused.
  EXPECT_EQ(request("GET", f.url("/api/closed"), {"Origin: https://evil.example"}).status, 403);
}

TEST(HttpFrame, HostHeaderMustNameThisServer) {
  FrameSettings s = defaults();
  s.host = "0.0.0.0";
  Frame f(s);
  const std::string port = std::to_string(f.port());
  const std::pair<std::string, long> cases[] = {
      {"evil.example:" + port, 403}, {"localhost:" + port, 404}, {"127.0.0.1:" + port, 404},
      {"[::1]:" + port, 404},        {"app.example", 404},        {"0.0.0.0:" + port, 404},
      {"localhost.evil.example", 403},
  };
  for (const auto& [host, status] : cases) {
    EXPECT_EQ(request("GET", f.url("/nope"), {"Host: " + host}).status, status) << host;
  }
}

TEST(HttpFrame, StarAdmitsEveryOriginAndHost) {
  FrameSettings s = defaults();
  s.allowedOrigins = {"*"};
  Frame f(s);
  auto reply = request("POST", f.url("/api/act"), {"Origin: https://evil.example", "Host: evil.example"}, "{}");
  EXPECT_EQ(reply.status, 200);
  // The reply names the caller's own origin and not the star.
  EXPECT_EQ(reply.header("access-control-allow-origin"), "https://evil.example");
}

TEST(HttpFrame, RemotePeersReachOnlyRoutesThatAllowThem) {
  FrameSettings publicHost = defaults();
  publicHost.host = "0.0.0.0";
  publicHost.allowedOrigins = {"*"};  // Host and Origin are not what this checks
  // Copied after the star is set, so the two settings differ in the host alone.
  FrameSettings loopbackHost = publicHost;
  loopbackHost.host = "127.0.0.1";
  struct Case {
    const FrameSettings& settings;
    Peer peer;
    const char* method;
    const char* path;
    long status;
  };
  const Case cases[] = {
      {publicHost, Peer::Remote, "GET", "/api/open/7", 200},
      {publicHost, Peer::Remote, "POST", "/api/open/7/notes", 200},
      {publicHost, Peer::Remote, "GET", "/api/closed", 403},
      {publicHost, Peer::Remote, "POST", "/api/open/7", 403},  // the path is open, the method is not
      {publicHost, Peer::Remote, "GET", "/nope", 403},
      {publicHost, Peer::Loopback, "GET", "/api/closed", 200},
      {loopbackHost, Peer::Remote, "GET", "/api/closed", 200},  // listening on loopback, nothing is remote
  };
  for (const Case& c : cases) {
    Frame f(c.settings, c.peer);
    // Only the POST cases carry a body; "{}" is 2 bytes and stays within the 8 that the notes
    // route allows.
    const auto body = std::string_view(c.method) == "POST" ? std::optional<std::string>("{}") : std::nullopt;
    auto reply = request(c.method, f.url(c.path), {}, body);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << (c.peer == Peer::Remote ? " remote" : "");
    // The unknown path is among these: a remote peer gets 403 for it, where a local one would get
    // 404.
    if (c.status == 403) {
      EXPECT_EQ(reply.body, R"({"message":"Forbidden"})");
    }
  }
}

TEST(HttpFrame, RoutesDeclareTheirBodyLimitAndErrorAnswer) {
  Frame f;
  auto tooLong = request("POST", f.url("/api/open/7/notes"), {}, std::string(9, 'n'));
  EXPECT_EQ(tooLong.status, 413);
  EXPECT_EQ(tooLong.body, R"({"error":"NOTE_TOO_LONG"})");
  // An answer written by the route still carries the frame's headers.
  EXPECT_EQ(tooLong.header("x-orbilune-version"), "1.0.1");
  EXPECT_EQ(request("POST", f.url("/api/open/7/notes"), {}, std::string(8, 'n')).body, "8");
  // Errors the route does not take get the standard reply.
  auto refused = request("POST", f.url("/api/open/7/notes"), {"Origin: https://evil.example"}, "{}");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"message":"Forbidden"})");
  // Without a limit of its own a route takes large bodies.
  EXPECT_EQ(request("POST", f.url("/api/other"), {}, std::string(1000, 'n')).body, "1000");
}

TEST(HttpFrame, ThrowingHandlerGives500AndServingGoesOn) {
  Frame f;
  Client client;
  auto boom = client.request("GET", f.url("/boom"));
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.body, R"({"message":"Internal Server Error"})");
  EXPECT_EQ(boom.header("x-orbilune-version"), "1.0.1");
  EXPECT_EQ(client.request("GET", f.url("/ok")).status, 200);
  // Both requests used one connection, so the exception did not cost the client its link.
  EXPECT_EQ(client.connects(), 1);
}

// Memory that runs out inside a handler costs that request, never the
// process: it is answered 500 and logged, and the next request is served.
TEST(HttpFrame, AnAllocationFailureGives500AndServingGoesOn) {
  Frame f;
  Client client;
  std::vector<const char*> paths{"/bad-alloc"};
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer aborts on a request this size
  // Tests a real failed allocation as well as the thrown one.
  paths.push_back("/exhausted");
#endif
  for (const char* path : paths) {
    auto failed = client.request("GET", f.url(path));
    EXPECT_EQ(failed.status, 500) << path;
    EXPECT_EQ(failed.body, R"({"message":"Internal Server Error"})") << path;
    EXPECT_EQ(client.request("GET", f.url("/ok")).status, 200) << path;
  }
  EXPECT_EQ(client.connects(), 1);
  const std::string log = f.logText();
  // The log entry carries the exception's own text, so the cause can be found although the client
  // is told only of an internal error.
  EXPECT_NE(log.find("[PANIC RECOVER] std::bad_alloc"), std::string::npos) << log;
}

TEST(HttpFrame, UploadRouteAnswersFileTooLarge) {
  Frame f;
  const std::string path = "/api/projects/p1/upload";
  // Sent raw to announce 64,000,001 bytes without sending one. The 413 therefore rests on
  // Content-Length alone, before any body is read or the handler is called.
  const std::string tooLarge = rawExchange(
      f.port(), "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 64000001\r\n\r\n");
  EXPECT_TRUE(tooLarge.starts_with("HTTP/1.1 413 ")) << tooLarge;
  EXPECT_TRUE(tooLarge.ends_with("\r\n\r\n" R"({"error":"FILE_TOO_LARGE","message":"file exceeds 64MB limit"})"))
      << tooLarge;
  EXPECT_EQ(f.calls, 0);

  auto atLimit = request("POST", f.url(path), {}, std::string(64'000'000, 'x'));
  EXPECT_EQ(atLimit.status, 201);
  EXPECT_EQ(atLimit.body, "64000000");

  // Once the handler has answered, a late 413 adds nothing.
  EXPECT_EQ(request("POST", f.url(path), {"X-Fail-Late: 1"}, "x").body, "sent");

  // Other routes keep the standard reply for a 413.
  EXPECT_EQ(request("POST", f.url("/api/too-big"), {}, "{}").body, R"({"message":"Request Entity Too Large"})");
}

// Other routes take the server's default limit and its 413, a form body
// there too: only a route that takes uploads sets a larger one.
TEST(HttpFrame, OtherRoutesTakeTheDefaultBodyLimit) {
  Frame f;
  // Taken from the server's constant, so the test follows a change of the default. The limit is
  // inclusive: exactly that many bytes pass, one more gives 413.
  const auto limit = static_cast<std::size_t>(http::kDefaultBodyLimit);
  auto fits = request("POST", f.url("/api/other"), {}, std::string(limit, 'y'));
  EXPECT_EQ(fits.status, 200);
  EXPECT_EQ(fits.body, std::to_string(limit));
  auto tooLarge = request("POST", f.url("/api/other"), {}, std::string(limit + 1, 'y'));
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_EQ(tooLarge.body, R"({"message":"Request Entity Too Large"})");
  auto form = request("POST", f.url("/api/other"), {"Content-Type: multipart/form-data; boundary=b"},
                      std::string(limit + 1, 'y'));
  EXPECT_EQ(form.status, 413);
  EXPECT_EQ(form.body, R"({"message":"Request Entity Too Large"})");
}

TEST(HttpFrame, KeepsTheConnectionAcrossRequests) {
  Frame f;
  Client client;
  // Starts with a 404 to show that an error reply leaves the connection open for the next request.
  EXPECT_EQ(client.request("GET", f.url("/nope")).status, 404);
  EXPECT_EQ(client.request("GET", f.url("/ok")).status, 200);
  EXPECT_EQ(client.connects(), 1);
}

}  // namespace
}  // namespace orbilune::server
