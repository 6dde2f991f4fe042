/*
 * Drives a live HTTP server over loopback sockets and checks what comes back on the wire. Each
 * server test builds a Router, starts a server on it and sends requests through a helper client,
 * or as raw bytes where framing, pipelining or a half-sent request matters. Handlers and guards
 * run on the server's threads, so they report through captured atomics, promises or mutex-guarded
 * data, and the test reads those after a reply or a wait. The two descriptor and memory exhaustion
 * cases run in child processes, because they lower process-wide limits and report through an exit
 * code.
 */
#include "pkg/platform/http/server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/core.hpp>

#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/recover.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "pkg/platform/http/ws_upgrade.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::platform::http {
namespace {

using testing::afterHeader;
using testing::Client;
using testing::occurrences;
using testing::RawConn;
using testing::rawExchange;
using testing::readAll;
using testing::Reply;
using testing::request;
using testing::TestServer;

Handler echoBody() {
  return [](Ctx& c) { return c.send(200, c.body()); };
}

// No handler produces the 404 or the 405, yet both carry X-Step. Middleware must therefore wrap
// the whole dispatch and not just matched routes, or headers set there would be lost on the
// router's own refusals.
TEST(Server, GlobalMiddlewareWrapsTheRoutersOwnAnswers) {
  Router r;
  r.use([](Ctx& c, const Next& next) {
    c.setHeader("X-Step", "outer");
    return next(c);
  });
  r.add("GET", "/known", [](Ctx& c) { return c.send(200, "hi"); });
  TestServer s(r);

  auto notFound = request("GET", s.url("/nope"));
  EXPECT_EQ(notFound.status, 404);
  EXPECT_EQ(notFound.body, R"({"message":"Not Found"})");
  EXPECT_EQ(notFound.header("x-step"), "outer");
  EXPECT_EQ(notFound.header("content-type"), "application/json; charset=UTF-8");

  auto notAllowed = request("POST", s.url("/known"), {}, "{}");
  EXPECT_EQ(notAllowed.status, 405);
  EXPECT_EQ(notAllowed.body, R"({"message":"Method Not Allowed"})");
  EXPECT_EQ(notAllowed.header("x-step"), "outer");
}

TEST(Server, HeadRepliesCarryNoBody) {
  Router r;
  r.add("GET", "/only-get", [](Ctx& c) { return c.send(200, "body"); });
  r.add("HEAD", "/head", [](Ctx& c) { return c.send(200, "abc"); });
  TestServer s(r);

  // A GET route does not serve HEAD implicitly: the method counts as not allowed. The raw exchange
  // shows the exact bytes, so a body wrongly sent after the header would be seen.
  const std::string refused =
      rawExchange(s.port(), "HEAD /only-get HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 405 Method Not Allowed\r\n")) << refused;
  EXPECT_EQ(afterHeader(refused), "");

  const std::string served = rawExchange(s.port(), "HEAD /head HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(served.starts_with("HTTP/1.1 200 OK\r\n")) << served;
  // The length describes the body the handler produced, 3 for "abc", although none of those bytes
  // follow the header.
  EXPECT_NE(served.find("Content-Length: 3\r\n"), std::string::npos) << served;
  EXPECT_EQ(afterHeader(served), "");
}

TEST(Server, HandlerSeesTheRequest) {
  Router r;
  r.add("GET", "/items/:name", [](Ctx& c) {
    std::string out;
    out += std::string(c.param("name")) + "|";
    out += c.query("q").value_or("-") + "|" + c.query("missing").value_or("-") + "|";
    out += std::string(c.header("x-custom").value_or("-")) + "|";
    out += std::string(c.pattern()) + "|" + std::string(c.path()) + "|";
    out += std::string(c.remoteAddr()) + (c.isLoopback() ? "|loopback" : "|remote");
    return c.send(200, out);
  });
  TestServer s(r);

  // The parameter is decoded (a%2Fb becomes a/b) after the route is matched, so the escaped slash
  // does not split the segment, while path() keeps the raw form. In the query + becomes a space
  // and %21 becomes !, and the first of the two q values wins.
  auto reply = request("GET", s.url("/items/a%2Fb?q=x+y%21&q=second"), {"X-Custom: V"});
  EXPECT_EQ(reply.body, "a/b|x y!|-|V|/items/:name|/items/a%2Fb|127.0.0.1|loopback");
}

TEST(Server, ErrorsReachTheErrorHandler) {
  Router r;
  // The HTTP error sits inside a plain one. The expected reply is its 409 and its message "lead
  // exists", so the lookup goes through the wrapper and the outer text "save lead" stays out of
  // the answer.
  r.add("GET", "/wrapped", [](Ctx&) -> Result<void> {
    return fail(Error("save lead", httpError(409, "lead exists")));
  });
  r.add("GET", "/plain", [](Ctx&) -> Result<void> { return fail("disk full"); });
  r.add("GET", "/committed", [](Ctx& c) -> Result<void> {
    (void)c.send(201, "partial");
    // The 201 has already been sent when this error is returned, so the error cannot change the
    // status or add to the body.
    return fail("late failure");
  });
  // Success without any send still has to give the client an answer: 200 with an empty body.
  r.add("GET", "/silent", [](Ctx&) -> Result<void> { return {}; });
  // A route's own answer sees its errors first and may pass them on.
  const ErrorAnswer conflictsOnly = [](const Error& err, Ctx& c) {
    const HTTPError* he = as<HTTPError>(err);
    // Returning false leaves the error to the default answer. The "disk full" error of /own-passes
    // carries no HTTPError and so ends as the generic 500, without its text reaching the client.
    if (!he || he->status != 409) return false;
    (void)c.send(409, "own answer");
    return true;
  };
  r.add("GET", "/own", [](Ctx&) -> Result<void> { return fail(httpError(409, "lead exists")); })
      .answerErrors(conflictsOnly);
  r.add("GET", "/own-passes", [](Ctx&) -> Result<void> { return fail("disk full"); }).answerErrors(conflictsOnly);
  TestServer s(r);

  struct Case {
    const char* path;
    long status;
    const char* body;
  };
  for (const Case& c : {Case{"/wrapped", 409, R"({"message":"lead exists"})"},
                        Case{"/plain", 500, R"({"message":"Internal Server Error"})"},
                        Case{"/committed", 201, "partial"}, Case{"/silent", 200, ""},
                        Case{"/own", 409, "own answer"},
                        Case{"/own-passes", 500, R"({"message":"Internal Server Error"})"}}) {
    auto reply = request("GET", s.url(c.path));
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(reply.body, c.body) << c.path;
  }
}

TEST(Server, RecoveryTurnsExceptionsInto500AndServingGoesOn) {
  std::FILE* logFile = std::tmpfile();
  ASSERT_NE(logFile, nullptr);
  Router r;
  r.use(recoverer(Logger(std::make_shared<LogSink>(logFile))));
  r.add("GET", "/boom", [](Ctx&) -> Result<void> { throw std::runtime_error("kaboom"); });
  r.add("GET", "/fine", [](Ctx& c) { return c.send(200, "fine"); });
  TestServer s(r);

  // One client is used for both requests so that connects() can show the connection survived the
  // exception: a server that dropped it would force a second connect.
  Client client;
  auto boom = client.request("GET", s.url("/boom"));
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.body, R"({"message":"Internal Server Error"})");
  EXPECT_EQ(client.request("GET", s.url("/fine")).body, "fine");
  EXPECT_EQ(client.connects(), 1);

  const std::string log = readAll(logFile);
  std::fclose(logFile);
  EXPECT_NE(log.find(R"("level":"error")"), std::string::npos) << log;
  EXPECT_NE(log.find("[PANIC RECOVER] kaboom"), std::string::npos) << log;
  // The match is 9 characters long, so stack + 9 is the first character of the trace. The search
  // from there for "," finds the end of the value and the start of the next field. If no field
  // followed, npos would make the difference huge and the size check would fail.
  const auto stack = log.find(R"("stack":")");
  ASSERT_NE(stack, std::string::npos) << log;
  // The trace field stays within 4 KB (JSON escaping may add a little).
  EXPECT_LT(log.find("\",\"", stack + 9) - stack, 4096u + 512u);
}

TEST(Server, GuardRefusalsNeverReachTheHandler) {
  std::atomic<int> calls{0};
  std::string seenPattern;
  Router r;
  r.guard([&](const Ctx& c) -> Result<void> {
    if (c.header("X-Block")) {
      // The pattern is already known when a guard runs, so routing comes before guards. The string
      // is written on a server thread and read by the test after the reply has arrived.
      seenPattern = std::string(c.pattern());
      return fail(httpError(403, "Forbidden"));
    }
    return {};
  });
  r.add("POST", "/act/:id", [&](Ctx& c) {
    ++calls;
    return c.send(200, "done");
  });
  TestServer s(r);

  auto refused = request("POST", s.url("/act/1"), {"X-Block: 1"}, "{}");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"message":"Forbidden"})");
  EXPECT_EQ(seenPattern, "/act/:id");
  EXPECT_EQ(calls, 0);
  // The same request without the blocking header gets through, which shows that the earlier zero
  // count came from the guard and not from a route that fails to match.
  EXPECT_EQ(request("POST", s.url("/act/1"), {}, "{}").body, "done");
  EXPECT_EQ(calls, 1);
}

TEST(Server, AThrowingGuardCostsOnlyItsConnection) {
  std::FILE* logFile = std::tmpfile();
  ASSERT_NE(logFile, nullptr);
  Router r;
  // No recoverer is installed here, so the exception reaches the server itself. It is logged and
  // the connection is closed without a reply.
  r.guard([](const Ctx& c) -> Result<void> {
    if (c.header("X-Throw")) throw std::runtime_error("guard broke");
    return {};
  });
  r.add("GET", "/fine", [](Ctx& c) { return c.send(200, "fine"); });
  ServerOptions options;
  options.logger = Logger(std::make_shared<LogSink>(logFile));
  TestServer s(r, options);

  RawConn conn;
  ASSERT_TRUE(conn.connect(s.port()));
  ASSERT_TRUE(conn.send("GET /fine HTTP/1.1\r\nHost: x\r\nX-Throw: 1\r\n\r\n"));
  // An empty read means the connection ended without even an error status. The request did not ask
  // for a close, so the end comes from the server.
  EXPECT_EQ(conn.readAll(), "");
  EXPECT_EQ(request("GET", s.url("/fine")).body, "fine");
  const std::string log = readAll(logFile);
  std::fclose(logFile);
  EXPECT_NE(log.find("guard broke"), std::string::npos) << log;
}

TEST(Server, BodyLimits) {
  std::atomic<int> calls{0};
  Router r;
  // The route's limit of 10 replaces the server's 20 for /up, while /any below falls back to 20.
  r.add("POST", "/up", [&](Ctx& c) {
    ++calls;
    return c.send(200, c.body());
  }).limitBody(10);
  r.add("POST", "/any", echoBody());
  ServerOptions options;
  options.bodyLimit = 20;
  TestServer s(r, options);

  // Declared too large: refused before a byte of the body is sent.
  const std::string declared =
      rawExchange(s.port(), "POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n");
  EXPECT_TRUE(declared.starts_with("HTTP/1.1 413 ")) << declared;
  EXPECT_NE(declared.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(afterHeader(declared), R"({"message":"Request Entity Too Large"})");

  // No declared length: the reader stops at the limit.
  const std::string chunked = rawExchange(
      s.port(), "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nb\r\nhello world\r\n0\r\n\r\n");
  // The chunk size b is hexadecimal for 11, the length of "hello world" and one past the limit of
  // 10. The count of zero after it covers both refusals: neither body reached the handler.
  EXPECT_TRUE(chunked.starts_with("HTTP/1.1 413 ")) << chunked;
  EXPECT_EQ(calls, 0);

  // The limits are inclusive: 10 of 10 and 20 of 20 bytes pass, and the 21st is refused.
  EXPECT_EQ(request("POST", s.url("/up"), {}, std::string(10, 'u')).body, std::string(10, 'u'));
  EXPECT_EQ(request("POST", s.url("/any"), {}, std::string(20, 'a')).body, std::string(20, 'a'));
  EXPECT_EQ(request("POST", s.url("/any"), {}, std::string(21, 'a')).status, 413);
}

// A route without a limit of its own takes the server's default; a form
// body there carries files and takes the form limit.
TEST(Server, DefaultBodyLimitsByContentType) {
  Router r;
  // Answers with the size alone, so megabytes of body are not echoed back and a truncated body
  // would still show.
  r.add("POST", "/any", [](Ctx& c) { return c.send(200, std::to_string(c.body().size())); });
  ServerOptions options;
  options.formBodyLimit = 3 << 20;
  TestServer s(r, options);
  // The JSON rows follow the constant, but the text/plain row assumes that it is below 2 << 20
  // (2097152): raising the default to that size or more would turn the expected 413 into a 200.
  // The mixed-case row checks that the media type is compared without regard to case.
  const auto limit = static_cast<std::size_t>(kDefaultBodyLimit);
  struct Case {
    const char* contentType;
    std::size_t size;
    long status;
  };
  for (const Case& c : {
           Case{"Content-Type: application/json", limit, 200},
           Case{"Content-Type: application/json", limit + 1, 413},
           Case{"Content-Type: text/plain", 2 << 20, 413},
           Case{"Content-Type: multipart/form-data; boundary=b", 2 << 20, 200},
           Case{"Content-Type: Multipart/Form-Data; boundary=b", 3 << 20, 200},
           Case{"Content-Type: multipart/form-data; boundary=b", (3 << 20) + 1, 413},
       }) {
    const Reply reply = request("POST", s.url("/any"), {c.contentType}, std::string(c.size, 'b'));
    EXPECT_EQ(reply.status, c.status) << c.contentType << " " << c.size;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, std::to_string(c.size)) << c.contentType;
    } else {
      EXPECT_EQ(reply.body, R"({"message":"Request Entity Too Large"})") << c.contentType;
    }
  }
}

// A route on a pool of its own: its threads and queue are its bound, one
// past it gets the pool's busy refusal through the route's own error answer
// with Retry-After, and the shared pool's routes answer meanwhile.
TEST(Server, ARoutesOwnPoolIsBoundedAndLeavesTheSharedPoolFree) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> running{0};
  Router r;
  r.add("GET", "/slow", [&](Ctx& c) {
     ++running;
     std::unique_lock lk(mu);
     cv.wait(lk, [&] { return release; });
     return c.send(200, "slow");
   })
      .runOn("outside")
      .answerErrors([](const Error& err, Ctx& c) {
        (void)c.send(as<HTTPError>(err)->status, "busy: " + err.message());
        return true;
      });
  r.add("GET", "/ping", [](Ctx& c) { return c.send(200, "pong"); });
  ServerOptions options;
  // With a single shared worker, two /slow handlers could not run at once if they were on the
  // shared pool, and /ping could not answer if one of them held that worker.
  options.workerThreads = 1;
  // Two threads and one waiting place admit three requests, so the fourth is the first to be
  // refused.
  options.pools = {{.name = "outside", .threads = 2, .waiting = 1, .busy = httpError(503, "try later"),
                    .retryAfter = "7"}};
  TestServer s(r, options);
  auto releaseAll = [&] {
    {
      std::lock_guard lk(mu);
      release = true;
    }
    cv.notify_all();
  };
  // Declared before the release guard on purpose. Locals are destroyed in reverse order, and the
  // destructor of a future from std::async blocks until its task ends, so the handlers have to be
  // released first or an early return would hang.
  std::vector<std::future<Reply>> held;
  // Released on every way out, before the held replies are waited for.
  const std::shared_ptr<void> releaseOnExit(nullptr, [&](void*) { releaseAll(); });
  for (int i = 0; i < 3; ++i) held.push_back(std::async(std::launch::async, [&] { return request("GET", s.url("/slow")); }));
  ASSERT_TRUE(orbilune::testing::waitFor([&] { return running.load() == 2; }, "two slow requests running"));
  // The third waits in the queue; it is not running and not refused. The
  // fourth finds the pool full.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The wait above proves only that two requests run. The pause gives the third time to take the
  // waiting place, which this request could otherwise occupy and then block.
  const Reply refused = request("GET", s.url("/slow"));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body, "busy: try later");
  EXPECT_EQ(refused.header("retry-after"), "7");
  EXPECT_EQ(request("GET", s.url("/ping")).body, "pong");
  // Still two: the queued request has not started and the refused one did not enter the handler.
  EXPECT_EQ(running.load(), 2);
  releaseAll();
  for (auto& f : held) {
    ASSERT_TRUE(orbilune::testing::arrives(f, "a held reply"));
    EXPECT_EQ(f.get().body, "slow");
  }
  // The release flag stays set, so this handler returns at once. It shows that the pool admits
  // requests again after having been full.
  EXPECT_EQ(request("GET", s.url("/slow")).body, "slow");
}

TEST(Server, RefusalsDecidedBeforeTheBodyAnswerWithoutReadingIt) {
  std::atomic<int> calls{0};
  Router r;
  r.guard([](const Ctx& c) -> Result<void> {
    if (c.header("X-Block")) return fail(httpError(403, "Forbidden"));
    return {};
  });
  r.add("POST", "/act", [&](Ctx& c) {
    ++calls;
    return c.send(200, "done");
  });
  TestServer s(r);

  // The body is never sent: a server waiting for it lets the read time out.
  struct Case {
    // The fixed part of a request header. The loop adds the Host line and the blank line that ends
    // it, so the server has a complete header and no body.
    const char* head;
    const char* status;
  };
  for (const Case& c : {
           Case{"POST /act HTTP/1.1\r\nX-Block: 1\r\nContent-Length: 100000000\r\n", "403"},
           Case{"POST /act HTTP/1.1\r\nX-Block: 1\r\nExpect: 100-continue\r\nContent-Length: 100000000\r\n", "403"},
           Case{"POST /nope HTTP/1.1\r\nContent-Length: 100000000\r\n", "404"},
           Case{"PUT /act HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", "405"},
       }) {
    RawConn conn;
    ASSERT_TRUE(conn.connect(s.port()));
    ASSERT_TRUE(conn.send(std::string(c.head) + "Host: x\r\n\r\n"));
    const std::string reply = conn.readAll();
    EXPECT_TRUE(reply.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << c.head << reply;
    // The announced body was not read, so the connection cannot be reused: bytes arriving later
    // would be taken for the next request.
    EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << c.head << reply;
  }
  // A request that passes the guard reaches the handler, and the count of 1 shows that none of the
  // refused ones did.
  EXPECT_EQ(request("POST", s.url("/act"), {}, "{}").body, "done");
  EXPECT_EQ(calls, 1);
}

TEST(Server, RefusalsWhoseBodyArrivedWithTheHeaderKeepTheConnection) {
  Router r;
  r.add("GET", "/known", [](Ctx& c) { return c.send(200, "hi"); });
  TestServer s(r);
  const std::string next = "GET /known HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  // The first body is 14 bytes and looks like the start of a request line. If the server left it
  // unread, it would run into the following request and spoil its parsing. The second does the
  // same check for chunked framing, including the final zero chunk.
  for (const char* refused : {
           "POST /nope HTTP/1.1\r\nHost: x\r\nContent-Length: 14\r\n\r\nGET /nope HTTP",
           "POST /nope HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       }) {
    // Both requests go out together, so the refused body is already there when the 404 is decided.
    // The close asked for by the second request ends the exchange.
    const std::string reply = rawExchange(s.port(), refused + next);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 404 ")) << reply;
    const auto second = reply.find("HTTP/1.1 200 OK\r\n");
    ASSERT_NE(second, std::string::npos) << reply;
    EXPECT_EQ(afterHeader(reply.substr(second)), "hi");
  }
}

// The accept loop under descriptor exhaustion, in a child process whose
// limit the test may lower: it backs off instead of spinning, serves once a
// descriptor is free again, and stops while backing off.
int acceptsAgainOnceDescriptorsAreBack() {
  std::FILE* logFile = std::tmpfile();
  const int spareSource = ::open("/dev/null", O_RDONLY);
  // Failed steps return nonzero codes, so the child's exit status points at the step that went
  // wrong. Zero is the success the parent expects.
  if (!logFile || spareSource < 0) return 2;
  Router r;
  r.add("GET", "/ping", [](Ctx& c) { return c.send(200, "pong"); });
  ServerOptions options;
  options.ioThreads = 1;
  options.workerThreads = 1;
  options.logger = Logger(std::make_shared<LogSink>(logFile));
  Server server(r, options);
  if (!server.listen("127.0.0.1", 0)) return 3;
  server.start();
  // Created before the descriptors run out, because connect is called below when no new one can be
  // opened.
  RawConn first, second;

  rlimit lim{};
  ::getrlimit(RLIMIT_NOFILE, &lim);
  // A low cap keeps the filling loop short. The minimum avoids raising a soft limit that is
  // already below 256.
  lim.rlim_cur = std::min<rlim_t>(lim.rlim_cur, 256);
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return 4;
  std::vector<int> spares;
  for (int fd; (fd = ::dup(spareSource)) >= 0;) spares.push_back(fd);
  // The loop ends on any dup failure, so errno has to confirm that the descriptor limit was the
  // cause. At least one spare is needed to close later.
  if (errno != EMFILE || spares.empty()) return 5;

  // This succeeds although the server cannot accept: the kernel completes the handshake and keeps
  // the connection in the listen backlog.
  if (!first.connect(server.port())) return 6;
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  // At least one failure proves that the shortage was reached, and at most 50 in 1.2 seconds
  // proves that the loop waits between attempts, since a spinning one would log far more.
  const std::size_t failures = occurrences(readAll(logFile), "accept failed");
  if (failures == 0 || failures > 50) {
    std::fprintf(stderr, "%zu accept failures logged in 1.2 s\n", failures);
    return 7;
  }

  // Half a header, then a pause: the accepts that fail meanwhile must not
  // shed the connection they just took.
  if (!first.send("GET /ping HTTP/1.1\r\n")) return 8;
  ::close(spares.back());
  spares.pop_back();
  // The single freed descriptor goes to the waiting connection at the next retry. The pause covers
  // that retry and lets further accepts fail while the request is still incomplete.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (!first.send("Host: x\r\nConnection: close\r\n\r\n")) return 8;
  const std::string reply = first.readAll();
  if (!reply.starts_with("HTTP/1.1 200 ")) {
    std::fprintf(stderr, "reply: %s\n", reply.c_str());
    return 9;
  }

  // The closed connection freed the descriptor; take it back and stop
  // while the next accept waits.
  for (int fd; (fd = ::dup(spareSource)) >= 0;) spares.push_back(fd);
  if (!second.connect(server.port())) return 10;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Has to return although the accept loop is waiting to retry and a connection is still in the
  // backlog. A hang here would keep the child from reaching its zero exit.
  server.stop();
  return 0;
}

TEST(ServerDeathTest, AcceptBacksOffWhileDescriptorsRunOut) {
  // This style runs the test binary again for the child instead of continuing from a plain fork,
  // so the child does not inherit a process whose other threads have vanished.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, so the lowered limit ends with it and the other tests keep
  // theirs.
  EXPECT_EXIT(std::_Exit(acceptsAgainOnceDescriptorsAreBack()), ::testing::ExitedWithCode(0), "");
}

// Address space in use, from /proc.
std::size_t addressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the 7 characters of the label. stoull passes over the leading blanks and stops at the
    // unit, and the kernel's figure is in kB: "VmSize: 10240 kB" gives 10485760.
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Requests that ask for more memory than is left, in a child process with a
// small address-space limit: neither a declared length nor a body that
// outgrows memory may end the process, and the next request is served.
int servesOnWhenBodiesExhaustMemory() {
  mallopt(M_ARENA_MAX, 1);  // one arena, reserved before the limit, for every thread
  std::FILE* logFile = std::tmpfile();
  if (!logFile) return 2;
  Router r;
  r.add("POST", "/any", echoBody());
  r.add("GET", "/ping", [](Ctx& c) { return c.send(200, "pong"); });
  ServerOptions options;
  options.ioThreads = 2;
  options.workerThreads = 2;
  options.bodyLimit = int64_t{256} << 20;  // admits both bodies: memory runs out first
  options.logger = Logger(std::make_shared<LogSink>(logFile));
  Server server(r, options);
  if (!server.listen("127.0.0.1", 0)) return 3;
  server.start();
  RawConn declared, streamed, after;
  // Allocated before the limit is lowered, so the test's own data does not compete for the little
  // memory left.
  const std::string chunk(1024 * 1024, 'b');
  const std::string bigHead = "POST /any HTTP/1.1\r\nHost: x\r\nContent-Length: ";

  // Measured after the server has started, so its thread stacks and buffers are already counted
  // and the 64 MiB added below is room for what comes next.
  const std::size_t used = addressSpaceBytes();
  if (used == 0) return 4;
  rlimit lim{};
  ::getrlimit(RLIMIT_AS, &lim);
  lim.rlim_cur = used + std::size_t{64} * 1024 * 1024;
  if (::setrlimit(RLIMIT_AS, &lim) != 0) return 5;

  // 268435456 is exactly the 256 MiB body limit, so the length is admitted and it is memory that
  // fails, not the size check.
  if (!declared.connect(server.port()) || !declared.send(bigHead + "268435456\r\n\r\n")) return 6;
  if (!streamed.connect(server.port()) || !streamed.send(bigHead + "209715200\r\n\r\n")) return 7;
  // 200 chunks of 1 MiB make up the declared 209715200 bytes. A failed send only ends the loop:
  // the server may drop the connection once memory is gone.
  for (int i = 0; i < 200 && streamed.send(chunk); ++i) {
  }

  if (!after.connect(server.port()) ||
      !after.send("GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")) {
    return 8;
  }
  const std::string reply = after.readAll();
  if (!reply.starts_with("HTTP/1.1 200 ") || afterHeader(reply) != "pong") {
    std::fprintf(stderr, "reply: %s\n", reply.c_str());
    return 9;
  }
  const std::string log = readAll(logFile);
  // A good reply alone could mean that memory was never short. The log line proves that the
  // exhausted path was taken.
  if (log.find("out of memory reading a request body") == std::string::npos) {
    std::fprintf(stderr, "log: %s\n", log.c_str());
    return 10;
  }
  server.stop();
  return 0;
}

TEST(ServerDeathTest, OversizedBodiesCannotExhaustMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit does not fit the sanitizer's shadow memory";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(servesOnWhenBodiesExhaustMemory()), ::testing::ExitedWithCode(0), "");
}

TEST(Server, KeepsConnectionsAlive) {
  Router r;
  r.add("GET", "/a", [](Ctx& c) { return c.send(200, "a"); });
  TestServer s(r);
  Client client;
  EXPECT_EQ(client.request("GET", s.url("/a")).body, "a");
  EXPECT_EQ(client.request("GET", s.url("/nope")).status, 404);
  EXPECT_EQ(client.request("GET", s.url("/a")).body, "a");
  // The 404 in the middle must not cost the connection either, so all three requests share one.
  EXPECT_EQ(client.connects(), 1);
}

TEST(Server, BlockedHandlersDoNotHoldTheIoThread) {
  std::promise<void> started, release;
  auto releaseFuture = release.get_future().share();
  Router r;
  r.add("GET", "/block", [&](Ctx& c) {
    started.set_value();
    releaseFuture.wait();
    return c.send(200, "released");
  });
  ServerOptions options;
  // With one I/O thread, a handler blocking it would leave the second request without an answer.
  options.ioThreads = 1;
  TestServer s(r, options);

  std::thread slow([&] { EXPECT_EQ(request("GET", s.url("/block")).body, "released"); });
  // Waits until the handler is running, so the request below is certainly sent while it blocks.
  orbilune::testing::stopOnHang(orbilune::testing::arrives(started.get_future(), "the /block request in its handler"));
  EXPECT_EQ(request("GET", s.url("/nope")).status, 404);
  // Must come before the join: the client thread ends only when the blocked handler has answered.
  release.set_value();
  slow.join();
}

// Guards run on the I/O thread that read the request; a route's handler
// runs there only when the route is marked inline.
TEST(Server, InlineRoutesRunOnTheIoThreadAndOthersOnAWorker) {
  std::mutex mu;
  std::thread::id ioThread;
  std::map<std::string, std::thread::id> handlerThread;
  Router r;
  r.guard([&](const Ctx&) -> Result<void> {
    std::lock_guard lk(mu);
    // Recorded again on each request. With a single I/O thread configured below, it is the thread
    // to compare with the handler's.
    ioThread = std::this_thread::get_id();
    return {};
  });
  auto recordThread = [&](Ctx& c) {
    {
      std::lock_guard lk(mu);
      handlerThread[std::string(c.path())] = std::this_thread::get_id();
    }
    return c.send(200, "ok");
  };
  r.add("GET", "/inline", recordThread).runInline();
  r.add("GET", "/pooled", recordThread);
  EXPECT_TRUE(r.match("GET", "/inline").route->runsInline());
  EXPECT_FALSE(r.match("GET", "/pooled").route->runsInline());
  ServerOptions options;
  options.ioThreads = 1;
  TestServer s(r, options);

  for (const std::string path : {"/inline", "/pooled"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(request("GET", s.url(path)).body, "ok");
    std::lock_guard lk(mu);
    ASSERT_EQ(handlerThread.count(path), 1u);
    // Equal for the inline route and different for the pooled one, so a server that ran both the
    // same way would fail one of the two passes.
    EXPECT_EQ(handlerThread[path] == ioThread, path == "/inline");
  }
}

TEST(Server, StopCancelsRequestContextsAndJoins) {
  std::promise<void> started;
  std::atomic<bool> sawCancel{false};
  Router r;
  r.add("GET", "/wait", [&](Ctx& c) {
    started.set_value();
    // Has no timeout, so the handler returns only if stop() ends the context. Without the
    // cancellation, the request would stay in its handler.
    c.context().wait();
    sawCancel = c.context().isDone();
    return c.send(200, "cancelled");
  });
  TestServer s(r);

  std::thread client([&] { rawExchange(s.port(), "GET /wait HTTP/1.1\r\nHost: x\r\n\r\n"); });
  orbilune::testing::stopOnHang(orbilune::testing::arrives(started.get_future(), "the /wait request in its handler"));
  // Called only once the handler is known to be waiting. An earlier stop could end the server
  // before the request was dispatched and prove nothing.
  s.server().stop();
  client.join();
  EXPECT_TRUE(sawCancel);
}

// A handler on a worker learns that its client has gone: the connection's
// close or reset ends its context while it runs.
TEST(Server, AHandlersContextEndsWhenItsClientHangsUp) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    std::promise<void> started;
    std::promise<bool> ended;
    Router r;
    r.add("GET", "/wait", [&](Ctx& c) {
      started.set_value();
      // Passes on whether the context ended within the limit, so a hang-up that goes unnoticed
      // gives false instead of a handler that waits forever.
      ended.set_value(c.context().waitFor(orbilune::testing::kEventLimit));
      return c.send(200, "late");
    });
    TestServer s(r);

    RawConn conn;
    ASSERT_TRUE(conn.connect(s.port()));
    ASSERT_TRUE(conn.send("GET /wait HTTP/1.1\r\nHost: x\r\n\r\n"));
    orbilune::testing::stopOnHang(orbilune::testing::arrives(started.get_future(), "the /wait request in its handler"));
    // The request was sent in full and its handler is running, so only the end of the connection
    // can tell the server that the client has gone.
    conn.close(reset);
    auto endedFuture = ended.get_future();
    EXPECT_TRUE(orbilune::testing::awaitAsync(endedFuture, "the handler's return"));
  }
}

// Watching for the hang-up reads on: a request pipelined behind one whose
// handler runs is kept and answered after it, on the same connection, and
// the first handler's context stays live.
TEST(Server, ARequestPipelinedBehindARunningHandlerIsAnsweredInTurn) {
  std::promise<void> started;
  std::promise<void> release;
  auto releaseFuture = release.get_future().share();
  Router r;
  r.add("GET", "/slow", [&](Ctx& c) {
    started.set_value();
    orbilune::testing::stopOnHang(orbilune::testing::arrives(releaseFuture, "the release of /slow"));
    // The body reports the context's state after the second request was sent, so bytes mistaken
    // for a hang-up would show as "ended".
    return c.send(200, c.context().isDone() ? "ended" : "live");
  });
  r.add("GET", "/next", [](Ctx& c) { return c.send(200, c.context().isDone() ? "ended" : "next"); });
  TestServer s(r);

  RawConn conn;
  ASSERT_TRUE(conn.connect(s.port()));
  ASSERT_TRUE(conn.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
  orbilune::testing::stopOnHang(orbilune::testing::arrives(started.get_future(), "the /slow request in its handler"));
  // Sent while /slow is still held, so these bytes arrive during the watch for a hang-up. The
  // release comes only afterwards.
  ASSERT_TRUE(conn.send("GET /next HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  release.set_value();
  // Both answers, in order, then the close the second asked for.
  const std::string answers = conn.readAll();
  EXPECT_EQ(occurrences(answers, "HTTP/1.1 200"), 2u) << answers;
  const auto live = answers.find("\r\n\r\nlive");
  ASSERT_NE(live, std::string::npos) << answers;
  // The live answer was found and the output ends with the other one, which fixes their order and
  // shows that nothing follows the second.
  EXPECT_TRUE(answers.ends_with("\r\n\r\nnext")) << answers;
}

TEST(Server, ListenReportsAPortInUse) {
  Router r;
  TestServer first(r);
  Server second(r);
  // The first server still holds this port. The failure comes back as a value whose message names
  // the bind step, not as an exception.
  auto listened = second.listen("127.0.0.1", first.port());
  ASSERT_FALSE(listened.has_value());
  EXPECT_NE(listened.error().message().find("bind"), std::string::npos) << listened.error().message();
}

TEST(Server, UpgradeHookTakesOverAdmittedUpgrades) {
  namespace beast = boost::beast;
  std::atomic<int> handedOff{0};
  Router r;
  r.guard([](const Ctx& c) -> Result<void> {
    if (c.header("X-Block")) return fail(httpError(403, "Forbidden"));
    return {};
  });
  TestServer s(r);
  auto hook = std::make_unique<UpgradeHook>();
  hook->path = "/ws";
  // Gets the connection's stream and the parsed request, and from then on writes the reply itself.
  // Echoing the key shows that the request's headers arrive intact.
  hook->accept = [&](beast::tcp_stream stream, UpgradeRequest req, ConnectionSlot) {
    ++handedOff;
    const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nX-Key: " +
                              std::string(req[beast::http::field::sec_websocket_key]) + "\r\n\r\n";
    boost::asio::write(stream.socket(), boost::asio::buffer(reply));
    // Ends the connection so that the client's read finishes. The server no longer answers on a
    // stream it has handed over.
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both);
  };
  setUpgradeHook(s.server(), std::move(hook));

  const std::string upgrade = "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k1\r\n";
  EXPECT_EQ(rawExchange(s.port(), upgrade + "Connection: Upgrade\r\n\r\n"),
            "HTTP/1.1 101 Switching Protocols\r\nX-Key: k1\r\n\r\n");
  // Guards run before the hook, so a blocked upgrade gets an ordinary 403 and is not handed off.
  // The added close token ends the exchange.
  EXPECT_TRUE(rawExchange(s.port(), upgrade + "Connection: Upgrade, close\r\nX-Block: 1\r\n\r\n")
                  .starts_with("HTTP/1.1 403 "));
  // Not an upgrade: the router answers (here with its 404).
  EXPECT_TRUE(rawExchange(s.port(), "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                  .starts_with("HTTP/1.1 404 "));
  // Only the first of the three requests reached the hook. The other two were answered by the
  // guard and the router.
  EXPECT_EQ(handedOff, 1);
}

}  // namespace
}  // namespace orbilune::platform::http
