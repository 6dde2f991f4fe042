// What the server does to connections that stall, crowd or bloat it:
// time-outs, the connection budget, memory caps and framing it refuses.

#include "pkg/platform/http/server.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "pkg/platform/http/ws_upgrade.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::platform::http {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;
using testing::Client;
using testing::occurrences;
using testing::RawConn;
using testing::afterHeader;
using testing::rawExchange;
using testing::readAll;
using testing::Reply;
using testing::request;
using testing::TestServer;

// The cast drops fractions of a millisecond, so a measured time is never rounded up to reach a
// time-out.
milliseconds since(SteadyClock::time_point t0) {
  return std::chrono::duration_cast<milliseconds>(SteadyClock::now() - t0);
}

// Distinct values, so a connection closed by the wrong timer shows.
ServerOptions shortTimeouts() {
  // The tests check a lower bound on the time taken. A stalled body closed by the idle time-out,
  // at 500 ms, would miss its bound of 700 ms.
  ServerOptions o;
  o.headerTimeout = 300ms;
  o.idleTimeout = 500ms;
  o.bodyTimeout = 700ms;
  o.writeTimeout = 400ms;
  return o;
}

// Polls cond until it holds or 10 s pass.
bool eventually(const std::function<bool()>& cond) {
  // The condition is tried before the first sleep, so a state already reached costs no wait. It
  // runs on the calling thread.
  const auto until = SteadyClock::now() + 10s;
  while (!cond()) {
    if (SteadyClock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

Handler text(std::string body) {
  return [body = std::move(body)](Ctx& c) { return c.send(200, body); };
}

// Answers with the length of the body the handler got, so a test can tell whether all of it
// arrived.
Handler bodySize() {
  return [](Ctx& c) { return c.send(200, std::to_string(c.body().size())); };
}

TEST(ServerTimeouts, StalledConnectionsAreClosedAfterTheirOwnTimeout) {
  Router r;
  r.add("GET", "/ok", text("ok"));
  r.add("POST", "/up", bodySize());
  const ServerOptions o = shortTimeouts();
  TestServer s(r, o);

  // sent goes out in one piece and then the client stays silent; timeout is the timer that has to
  // end the connection.
  struct Case {
    const char* name;
    std::string sent;
    milliseconds timeout;
    const char* answer;  // what comes before the close
  };
  const std::vector<Case> cases = {
      {"nothing sent", "", o.idleTimeout, ""},
      {"half a header", "GET /ok HTTP/1.1\r\nHo", o.headerTimeout, ""},
      {"idle after an answer", "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n", o.idleTimeout, "HTTP/1.1 200 "},
      {"body stops", "POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n0123456789", o.bodyTimeout, ""},
  };
  // Each case has its own thread, so the waits overlap and the test lasts about as long as its
  // slowest case. The threads refer to cases and s, which must live until the joins.
  std::vector<std::thread> runs;
  for (const Case& c : cases) {
    runs.emplace_back([&s, &c] {
      RawConn conn;
      ASSERT_TRUE(conn.connect(s.port())) << c.name;
      // The clock starts before the bytes leave, so a time-out counted from their arrival cannot
      // measure short.
      const auto t0 = SteadyClock::now();
      ASSERT_TRUE(conn.send(c.sent)) << c.name;
      const std::string got = conn.readAll();
      const milliseconds took = since(t0);
      EXPECT_GE(took, c.timeout) << c.name;
      // The bound is at most 5.7 s, below the 10 s after which RawConn stops reading, so a
      // connection that is never closed fails here.
      EXPECT_LT(took, c.timeout + 5s) << c.name;
      EXPECT_TRUE(got.starts_with(c.answer)) << c.name << ": " << got;
      // Every string starts with "", so the cases without an answer need this exact check.
      if (*c.answer == '\0') {
        EXPECT_EQ(got, "") << c.name;
      }
    });
  }
  for (auto& t : runs) t.join();
}

// The header's time-out runs from its first byte, so trickling it keeps
// nothing open.
TEST(ServerTimeouts, AHeaderSentAByteAtATimeIsCutOff) {
  Router r;
  r.add("GET", "/ok", text("ok"));
  const ServerOptions o = shortTimeouts();
  TestServer s(r, o);
  const std::string header = "GET /ok HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 's') + "\r\n\r\n";

  RawConn conn;
  ASSERT_TRUE(conn.connect(s.port()));
  // Set by the main thread once its read has ended, so the sender stops even if its sends still
  // succeed.
  std::atomic<bool> closed{false};
  const auto t0 = SteadyClock::now();  // before the first byte
  // A second thread sends because the main one blocks in readAll until the server closes. It must
  // be joined before conn goes away.
  std::thread trickle([&] {
    for (char ch : header) {
      if (closed || !conn.send(std::string_view(&ch, 1))) return;
      std::this_thread::sleep_for(25ms);  // the whole header would take 5 s
    }
  });
  const std::string got = conn.readAll();
  const milliseconds took = since(t0);
  closed = true;
  trickle.join();
  EXPECT_EQ(got, "");
  // At one byte each 25 ms about 12 bytes are out when 300 ms have passed, far from a full header.
  // If each byte restarted the timer, the close would come only after the last one and miss the 3
  // s bound.
  EXPECT_GE(took, o.headerTimeout);
  EXPECT_LT(took, 3s);
}

TEST(ServerTimeouts, ABodyThatKeepsMovingAndASlowHandlerAreNotCutOff) {
  Router r;
  r.add("POST", "/up", bodySize());
  r.add("GET", "/slow", [](Ctx& c) {
    std::this_thread::sleep_for(1500ms);  // longer than every time-out
    return c.send(200, "slow");
  });
  TestServer s(r, shortTimeouts());

  // Runs beside the slow body below, so both waits overlap. The longest time-out here is 700 ms,
  // less than half of what the handler sleeps.
  std::thread slowHandler([&] { EXPECT_EQ(request("GET", s.url("/slow")).body, "slow"); });

  RawConn conn;
  ASSERT_TRUE(conn.connect(s.port()));
  ASSERT_TRUE(conn.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\n"));
  // The whole body takes longer than the body time-out of 700 ms, so it survives only if arriving
  // bytes move the deadline.
  for (int i = 0; i < 20; ++i) {  // 2 s in all, at most 100 ms between bytes
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(conn.send("b"));
  }
  const std::string reply = conn.readResponse();
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << reply;
  // The answer's body is the byte count, so ending in 20 shows that nothing was cut off.
  EXPECT_TRUE(reply.ends_with("\r\n\r\n20")) << reply;
  slowHandler.join();
}

// Past its grace, a body's pieces move the time-out only while the body keeps
// to the rate: a trickle that never stops is still cut off.
TEST(ServerTimeouts, ABodyBelowTheRateEndsAtItsTimeoutOnceItsGraceIsSpent) {
  Router r;
  r.add("POST", "/up", bodySize());
  ServerOptions o = shortTimeouts();
  // The rate asks for about 205 bytes in the 200 ms of grace, and the trickle below sends two or
  // three.
  o.bodyGrace = 200ms;
  o.minBodyRate = 1024;
  TestServer s(r, o);

  RawConn conn;
  ASSERT_TRUE(conn.connect(s.port()));
  const auto t0 = SteadyClock::now();
  // The declared length is ten times what the trickle can send, so the body never completes by
  // itself and only the time-out can end it.
  ASSERT_TRUE(conn.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n"));
  std::atomic<bool> closed{false};
  std::thread trickle([&] {
    for (int i = 0; i < 100 && !closed; ++i) {  // 10 s at 10 bytes a second
      if (!conn.send("b")) return;
      std::this_thread::sleep_for(100ms);
    }
  });
  const std::string got = conn.readAll();
  const milliseconds took = since(t0);
  closed = true;
  trickle.join();
  EXPECT_EQ(got, "");
  // The lower bound shows that falling behind the rate does not close the connection at once: the
  // time-out still runs out. The upper one lies far below the 10 s the trickle could last.
  EXPECT_GE(took, o.bodyTimeout);
  EXPECT_LT(took, 3s);
}

TEST(ServerTimeouts, AReaderThatTakesNothingIsDropped) {
  Router r;
  // The handler refers to this string, so it is declared before the server and outlives it.
  const std::string big(64 * 1024 * 1024, 'x');  // more than the socket buffers hold
  r.add("GET", "/big", [&big](Ctx& c) { return c.send(200, big); });
  const ServerOptions o = shortTimeouts();
  TestServer s(r, o);

  RawConn conn;
  ASSERT_TRUE(conn.connect(s.port()));
  // Without this wait, the check for zero connections below could pass before the server had even
  // accepted this one.
  ASSERT_TRUE(eventually([&] { return s.server().stats().connections == 1; }));
  const auto t0 = SteadyClock::now();  // before the answer starts: the request is not sent yet
  ASSERT_TRUE(conn.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The close is seen through the server's count, because reading from the socket would take bytes
  // and let the write go on.
  ASSERT_TRUE(eventually([&] { return s.server().stats().connections == 0; }));
  EXPECT_GE(since(t0), o.writeTimeout);
}

TEST(ServerTimeouts, UpgradedConnectionsLeaveTheTimers) {
  namespace beast = boost::beast;
  Router r;
  const ServerOptions o = shortTimeouts();
  TestServer s(r, o);
  // The hook runs on a thread of the server while the test uses the stream here.
  std::mutex streamMu;  // guards stream
  std::optional<beast::tcp_stream> stream;
  std::promise<void> upgraded;
  auto hook = std::make_unique<UpgradeHook>();
  hook->path = "/ws";
  // The slot has no name and is not kept, so it is given up when the hook returns; only the stream
  // is moved out.
  hook->accept = [&](beast::tcp_stream st, UpgradeRequest, ConnectionSlot) {
    std::lock_guard lk(streamMu);
    stream.emplace(std::move(st));
    upgraded.set_value();
  };
  setUpgradeHook(s.server(), std::move(hook));

  RawConn conn;
  ASSERT_TRUE(conn.connect(s.port()));
  ASSERT_TRUE(conn.send("GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"));
  // After this the hook has stored the stream, so the block below can use it without a check.
  ASSERT_TRUE(orbilune::testing::arrives(upgraded.get_future(), "the upgraded connection at the hook"));
  // One second without traffic, twice the idle time-out: a timer still attached to the connection
  // would have closed it.
  std::this_thread::sleep_for(o.idleTimeout * 2);
  {
    std::lock_guard lk(streamMu);
    boost::asio::write(stream->socket(), boost::asio::buffer(std::string_view("late")));
    // Ends the connection from the server's side, so the client's readAll returns at once and not
    // after its 10 s.
    stream->socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both);
    stream.reset();
  }
  EXPECT_EQ(conn.readAll(), "late");
}

// A server whose log goes to a temporary file, so that tests can count the lines written.
struct LoggedServer {
  explicit LoggedServer(const Router& r, ServerOptions o) : log(std::tmpfile()) {
    // The logger has to be in the options before they are moved into the server.
    o.logger = Logger(std::make_shared<LogSink>(log));
    server.emplace(r, std::move(o));
  }
  ~LoggedServer() {
    // The server goes first, so nothing can write to the file after it is closed.
    server.reset();
    std::fclose(log);
  }
  std::FILE* log;
  std::optional<TestServer> server;
};

TEST(ServerBudget, TheLongestIdleConnectionMakesRoomForANewOne) {
  Router r;
  r.add("GET", "/ok", text("ok"));
  ServerOptions o;
  o.maxConnections = 4;
  LoggedServer ls(r, o);
  TestServer& s = *ls.server;
  const std::string get = "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n";

  // Idle in the order 0, 2, 3, 1: connection 1 has just been answered.
  RawConn held[4];
  // The pauses give each connection a clearly different start of its idle time, so the order of
  // shedding is settled.
  for (RawConn& c : held) {
    ASSERT_TRUE(c.connect(s.port()));
    std::this_thread::sleep_for(30ms);
  }
  // An answered request makes connection 1 the one idle for the shortest time, though it was
  // opened second.
  ASSERT_TRUE(held[1].send(get));
  ASSERT_TRUE(held[1].readResponse().starts_with("HTTP/1.1 200 "));
  // All four must count as idle before the fresh ones come, or the choice would be made from
  // fewer.
  ASSERT_TRUE(eventually([&] { return s.server().stats().idleConnections == 4; }));
  EXPECT_EQ(s.server().stats().connectionBudget, 4u);

  RawConn fresh[2];  // kept open: each takes a place in the budget
  for (int round : {0, 1}) {
    // The first round must drop connection 0 and the second connection 2. The fresh connection of
    // round 0 is idle by then too, but for a shorter time than the rest.
    const int shed = round == 0 ? 0 : 2;
    RawConn& c = fresh[round];
    ASSERT_TRUE(c.connect(s.port()));
    ASSERT_TRUE(c.send(get));
    EXPECT_TRUE(c.readResponse().starts_with("HTTP/1.1 200 ")) << "after shedding " << shed;
    const auto t0 = SteadyClock::now();
    // A shed connection is closed without an answer. The 5 s bound tells that close from RawConn
    // giving up after 10 s.
    EXPECT_EQ(held[shed].readAll(), "") << shed;
    EXPECT_LT(since(t0), 5s) << "connection " << shed << " was not closed";
  }
  // The two that were idle for less time must still be open and usable.
  for (int kept : {1, 3}) {
    ASSERT_TRUE(held[kept].send(get));
    EXPECT_TRUE(held[kept].readResponse().starts_with("HTTP/1.1 200 ")) << kept;
  }
  const std::string log = readAll(ls.log);
  // Two connections were shed, but the budget stayed reached throughout, so there is one warning
  // and not one for each.
  EXPECT_EQ(occurrences(log, "connection budget reached"), 1u) << log;
  EXPECT_EQ(occurrences(log, R"("level":"warn")"), 1u) << log;
}

TEST(ServerBudget, AcceptingPausesWhileEveryConnectionIsBusy) {
  // Reaches zero when both requests are inside their handler, which is when no connection is idle
  // and none can be shed.
  std::latch started(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Router r;
  r.add("GET", "/block", [&](Ctx& c) {
    started.count_down();
    released.wait();
    return c.send(200, "done");
  });
  r.add("GET", "/ok", text("ok"));
  ServerOptions o;
  o.maxConnections = 2;
  LoggedServer ls(r, o);
  TestServer& s = *ls.server;

  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i) busy.emplace_back([&] { EXPECT_EQ(request("GET", s.url("/block")).body, "done"); });
  orbilune::testing::stopOnHang(orbilune::testing::arrives(started, "both /block requests in their handler"));

  RawConn fresh;
  // The connect succeeds although the server does not accept, so the test has to look for an
  // answer and not for a refused connection.
  ASSERT_TRUE(fresh.connect(s.port()));  // the kernel queues it
  ASSERT_TRUE(fresh.send("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Being readable would mean an answer or a close, and neither may come while both places are
  // busy.
  EXPECT_FALSE(fresh.readableWithin(300ms));
  release.set_value();
  for (auto& t : busy) t.join();
  // The waiting request is not lost: it is served once the handlers have finished and a place is
  // free.
  EXPECT_TRUE(fresh.readResponse().starts_with("HTTP/1.1 200 "));
  EXPECT_EQ(occurrences(readAll(ls.log), R"("level":"warn")"), 1u);
}

// At the budget, what makes no progress goes first: a body behind its rate
// once its grace is spent, a header still incomplete. WebSockets count
// against the budget and have their own cap. Each episode is warned of once.
TEST(ServerBudget, StalledConnectionsGoFirstAndWebSocketsCount) {
  namespace beast = boost::beast;
  constexpr std::size_t kBudget = 8;
  Router r;
  r.add("GET", "/ok", text("ok"));
  r.add("POST", "/up", bodySize());
  ServerOptions o;
  o.maxConnections = kBudget;
  o.bodyGrace = 200ms;
  o.minBodyRate = 1024;
  LoggedServer ls(r, o);
  TestServer& s = *ls.server;
  std::mutex streamsMu;  // guards streams
  // Each stream is kept with its slot, since the slot is what holds the WebSocket's place in the
  // budget.
  std::vector<std::pair<beast::tcp_stream, ConnectionSlot>> streams;
  auto hook = std::make_unique<UpgradeHook>();
  hook->path = "/ws";
  hook->accept = [&](beast::tcp_stream st, UpgradeRequest, ConnectionSlot slot) {
    std::lock_guard lk(streamsMu);
    streams.emplace_back(std::move(st), std::move(slot));
  };
  setUpgradeHook(s.server(), std::move(hook));
  const std::string upgrade = "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
  // The cap is not set in the options; the test expects half the budget, here 4 of 8, and checks
  // that against the server's own figure further down.
  const std::size_t cap = kBudget / 2;

  // A fresh client is served at once, however the budget was filled.
  auto freshIsServed = [&](const char* episode) {
    const auto t0 = SteadyClock::now();
    RawConn fresh;
    ASSERT_TRUE(fresh.connect(s.port())) << episode;
    // Connection: close lets readAll end with the answer, so the time measured is that of the
    // service alone.
    ASSERT_TRUE(fresh.send("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")) << episode;
    EXPECT_TRUE(fresh.readAll().starts_with("HTTP/1.1 200 ")) << episode;
    EXPECT_LT(since(t0), 1s) << episode;
  };
  // The budget recovers once the crowd is gone and a request is accepted.
  auto recover = [&](std::vector<std::unique_ptr<RawConn>>& crowd) {
    crowd.clear();
    // Dropping the crowd closes its sockets, but the server notices later. The second wait below
    // does the same for the single request, so the next crowd starts from an empty server.
    ASSERT_TRUE(eventually([&] { return s.server().stats().connections == 0; }));
    EXPECT_TRUE(request("GET", s.url("/ok")).status == 200);
    ASSERT_TRUE(eventually([&] { return s.server().stats().connections == 0; }));
  };
  // The crowd fills the budget; once it is full the periodic check may
  // already have shed a stalled member, so the warning counts as full too.
  auto crowdOf = [&](const std::string& bytes) {
    // Taken before the crowd connects, so a warning from an earlier episode is not mistaken for
    // this one's.
    const std::size_t warned = occurrences(readAll(ls.log), "connection budget reached");
    // RawConn can be neither copied nor moved, so a growing vector has to hold pointers.
    std::vector<std::unique_ptr<RawConn>> crowd;
    for (std::size_t i = 0; i < kBudget; ++i) {
      auto& c = crowd.emplace_back(std::make_unique<RawConn>());
      EXPECT_TRUE(c->connect(s.port()) && c->send(bytes));
    }
    EXPECT_TRUE(eventually([&] {
      return s.server().stats().connections == kBudget ||
             occurrences(readAll(ls.log), "connection budget reached") > warned;
    })) << s.server().stats().connections << "\n" << readAll(ls.log);
    return crowd;
  };

  {
    auto crowd = crowdOf("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nbbbb");
    // Outlasts the grace by 100 ms. By then the rate asks for about 300 bytes and each body has
    // sent 4, so all are behind.
    std::this_thread::sleep_for(o.bodyGrace + 100ms);
    // A connection in the middle of its body is not idle, so the room for the fresh client cannot
    // come from the idle ones.
    EXPECT_EQ(s.server().stats().idleConnections, 0u);
    freshIsServed("slow bodies");
    EXPECT_EQ(occurrences(readAll(ls.log), "connection budget reached"), 1u);
    recover(crowd);
  }
  {
    // No sleep follows here: an incomplete header can be shed without a grace.
    auto crowd = crowdOf("GET /ok HTTP/1.1\r\nHo");
    freshIsServed("half headers");
    // The count covers the whole log. It grows to 2 because the recovery in between ended the
    // first episode.
    EXPECT_EQ(occurrences(readAll(ls.log), "connection budget reached"), 2u);
    recover(crowd);
  }
  {
    std::vector<std::unique_ptr<RawConn>> crowd;
    for (std::size_t i = 0; i < cap; ++i) {
      auto& c = crowd.emplace_back(std::make_unique<RawConn>());
      ASSERT_TRUE(c->connect(s.port()) && c->send(upgrade));
      // Waits for each upgrade to be counted before the next, so exactly the first four are
      // accepted and the extra ones below come with the cap reached.
      ASSERT_TRUE(eventually([&] { return s.server().stats().webSockets == i + 1; })) << i;
    }
    // The budget itself still has four places, so this refusal comes from the WebSocket cap alone.
    // Two tries show that the first one left the count as it was.
    for (int extra = 0; extra < 2; ++extra) {
      RawConn c;
      ASSERT_TRUE(c.connect(s.port()) && c.send(upgrade));
      const std::string reply = c.readAll();
      EXPECT_TRUE(reply.starts_with("HTTP/1.1 503 ")) << reply;
      EXPECT_NE(reply.find("\r\nRetry-After: 5\r\n"), std::string::npos) << reply;
      EXPECT_EQ(afterHeader(reply), R"({"message":"Service Unavailable"})");
    }
    // Four WebSockets are open at this point, so connections does not include them; they appear in
    // webSockets.
    ASSERT_TRUE(eventually([&] { return s.server().stats().connections == 0; }));
    EXPECT_EQ(s.server().stats().webSocketCap, cap);
    // The rest of the budget, idle: the WebSockets leave no room for a fresh client.
    for (std::size_t i = 0; i < kBudget - cap; ++i) {
      // These send nothing and so are idle. Four of them and the four WebSockets make up the
      // budget of 8.
      ASSERT_TRUE(crowd.emplace_back(std::make_unique<RawConn>())->connect(s.port()));
    }
    // The budget is full with the last of them; the periodic check may
    // already have shed the longest idle one before the fresh client comes.
    ASSERT_TRUE(eventually([&] { return s.server().stats().connections >= kBudget - cap - 1; }))
        << s.server().stats().connections;
    freshIsServed("WebSockets at their cap");
    // The place was made by dropping an idle connection; no WebSocket was closed for it.
    EXPECT_EQ(s.server().stats().webSockets, cap);
    const std::size_t warnings = occurrences(readAll(ls.log), "connection budget reached");
    // The third episode may log this text once or twice. The count by level at the end is exact.
    EXPECT_GE(warnings, 3u);
    EXPECT_LE(warnings, 4u);
    std::lock_guard lk(streamsMu);
    streams.clear();  // closes them and gives their places back
    // Checked without waiting: destroying a slot must lower the count at once.
    EXPECT_EQ(s.server().stats().webSockets, 0u);
  }
  const std::string log = readAll(ls.log);
  // Three episodes, three lines at level warn. Only the first two went through recover, so there
  // are two recoveries.
  EXPECT_EQ(occurrences(log, R"("level":"warn")"), 3u) << log;
  EXPECT_EQ(occurrences(log, "connection budget recovered"), 2u) << log;
}

// The test itself needs a descriptor for each of its connections.
bool raiseOwnDescriptorLimit(rlim_t atLeast) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  // A process may raise its soft limit up to the hard one without privileges. The new limit stays
  // for the rest of the process.
  lim.rlim_cur = lim.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur >= atLeast;
}

TEST(ServerMemory, IdleConnectionsGiveBackWhatLargeHeadersTook) {
  constexpr std::size_t kConnections = 500;
  // Client and server run in this one process, so each connection takes two descriptors: 1000 for
  // 500 connections, and 100 to spare.
  if (!raiseOwnDescriptorLimit(2 * kConnections + 100)) GTEST_SKIP() << "not enough file descriptors";
  Router r;
  r.add("GET", "/ok", text("ok"));
  TestServer s(r);
  {
    // The count is real: a small request's buffers stay for the next one.
    RawConn small;
    ASSERT_TRUE(small.connect(s.port()));
    ASSERT_TRUE(small.send("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(small.readResponse().starts_with("HTTP/1.1 200 "));
    ASSERT_TRUE(eventually([&] { return s.server().stats().idleConnections == 1; }));
    EXPECT_GT(s.server().stats().idleBufferBytes, 0u);
  }
  // The small connection must be gone before the count starts, or it would add to the sums below.
  ASSERT_TRUE(eventually([&] { return s.server().stats().connections == 0; }));

  std::string head = "GET /ok HTTP/1.1\r\nHost: x\r\n";
  // With Host this makes 61 fields, below the limit of 100 that the next test checks, so only the
  // size of the header matters here.
  for (int i = 0; i < 60; ++i) head += "X-Fill-" + std::to_string(i) + ": " + std::string(1000, 'f') + "\r\n";
  head += "\r\n";  // about 60 KB

  std::vector<std::unique_ptr<RawConn>> conns;
  for (std::size_t i = 0; i < kConnections; ++i) {
    auto& c = conns.emplace_back(std::make_unique<RawConn>());
    ASSERT_TRUE(c->connect(s.port()));
    ASSERT_TRUE(c->send(head));
    // Reading each answer shows that the large header was taken in whole before its connection
    // went idle.
    ASSERT_TRUE(c->readResponse().starts_with("HTTP/1.1 200 ")) << i;
  }
  ASSERT_TRUE(eventually([&] { return s.server().stats().idleConnections == kConnections; }));
  const ServerStats st = s.server().stats();
  // The average must stay under 16 KiB, about 8 MB for 500 connections. Keeping each header of 60
  // KB would take some 30 MB.
  EXPECT_LT(st.idleBufferBytes / kConnections, 16u * 1024) << st.idleBufferBytes;
}

TEST(ServerMemory, MoreThanAHundredHeaderFieldsGet431) {
  Router r;
  r.add("GET", "/ok", text("ok"));
  TestServer s(r);
  auto withFields = [](int n) {  // Host, Connection and n - 2 others
    std::string head = "GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    // Counting from 2 allows for the two fields above: n = 100 adds X-F2 to X-F99, which is 98
    // more.
    for (int i = 2; i < n; ++i) head += "X-F" + std::to_string(i) + ": v\r\n";
    return head + "\r\n";
  };
  // Both sides of the limit: 100 fields pass and 101 do not.
  EXPECT_TRUE(rawExchange(s.port(), withFields(100)).starts_with("HTTP/1.1 200 "));
  EXPECT_TRUE(rawExchange(s.port(), withFields(101)).starts_with("HTTP/1.1 431 "));
}

TEST(ServerMemory, BodiesPastTheSharedBudgetGet503) {
  std::latch holding(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Router r;
  r.add("POST", "/hold", [&](Ctx& c) {
    holding.count_down();
    released.wait();
    return c.send(200, std::to_string(c.body().size()));
  });
  r.add("POST", "/echo", bodySize());
  ServerOptions o;
  // 1,048,576 bytes. The held body of 700,000 leaves 348,576, too little for a second one of that
  // size.
  o.bodyBudget = 1024 * 1024;
  TestServer s(r, o);
  const std::string body(700'000, 'b');

  std::thread holder([&] { EXPECT_EQ(request("POST", s.url("/hold"), {}, body).body, "700000"); });
  // The body has been read in full once the handler runs, so its share is taken before the next
  // requests start.
  orbilune::testing::stopOnHang(orbilune::testing::arrives(holding, "the held /hold body in its handler"));
  EXPECT_GE(s.server().stats().bodyBytes, 700'000);

  std::string chunked = "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The size is hexadecimal: 11 chunks of 65,536 bytes make 720,896. Without a declared length the
  // server finds out only while reading that the body does not fit.
  for (int i = 0; i < 11; ++i) chunked += "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
  chunked += "0\r\n\r\n";
  for (const std::string& req : {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 700000\r\n\r\n" + body, chunked}) {
    const std::string reply = rawExchange(s.port(), req);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 503 ")) << reply.substr(0, 200);
    EXPECT_NE(reply.find("\r\nRetry-After: 5\r\n"), std::string::npos) << reply.substr(0, 200);
    EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos) << reply.substr(0, 200);
  }

  release.set_value();
  holder.join();
  // The same body that was refused now fits, as the held one has given its share back.
  EXPECT_EQ(request("POST", s.url("/echo"), {}, body).body, "700000");
  // Refused bodies must return what they had taken too; a leak of either kind would keep this
  // above zero.
  EXPECT_TRUE(eventually([&] { return s.server().stats().bodyBytes == 0; }));
}

// A declared length is only a claim: the body budget holds what was sent.
TEST(ServerMemory, ADeclaredLengthHoldsOnlyTheBytesSent) {
  constexpr int64_t kLarge = int64_t{256} << 20;
  Router r;
  // The route's limit equals the declared length, so the claim is not refused for its size.
  r.add("POST", "/up", bodySize()).limitBody(kLarge);
  TestServer s(r);  // the default budget: four such bodies in full would fill it

  std::vector<std::unique_ptr<RawConn>> claims;
  for (int i = 0; i < 4; ++i) {
    auto& c = claims.emplace_back(std::make_unique<RawConn>());
    ASSERT_TRUE(c->connect(s.port()));
    ASSERT_TRUE(c->send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kLarge) +
                        "\r\n\r\nbody"));
  }
  // Four connections with the 4 bytes of "body" each make 16, while the lengths they declare add
  // up to 1 GiB.
  ASSERT_TRUE(eventually([&] { return s.server().stats().bodyBytes == 16; })) << s.server().stats().bodyBytes;
  // Would be refused if the claims held their full lengths, since those alone fill the budget.
  const Reply fifth = request("POST", s.url("/up"), {}, std::string("hello"));
  EXPECT_EQ(fifth.status, 200);
  EXPECT_EQ(fifth.body, "5");
  // The fifth gives its share back once its answer is written.
  EXPECT_TRUE(eventually([&] { return s.server().stats().bodyBytes == 16; })) << s.server().stats().bodyBytes;
}

// The read buffer has a cap: a chunk line or a trailer that never ends, and
// chunked framing that does not parse, get 400 and a close.
TEST(ServerFraming, ChunkLinesPastTheReadBufferAndMalformedChunksGet400) {
  Router r;
  r.add("POST", "/up", bodySize());
  TestServer s(r);
  const std::string head = "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string badRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

  // The first start opens a chunk extension and the second a trailer field; neither gets its line
  // end, so the server has to buffer until its cap.
  for (const std::string& start : {head + "1;", head + "1\r\nb\r\n0\r\nX-Trailer: "}) {
    RawConn conn;
    ASSERT_TRUE(conn.connect(s.port()));
    ASSERT_TRUE(conn.send(start));
    const std::string endless(16 * 1024, 'e');
    // The sending happens in the condition, so the empty body is intended. A failed send means the
    // server has hung up already.
    for (int i = 0; i < 64 && conn.send(endless); ++i) {  // up to 1 MiB, stopping when refused
    }
    // The full answer must still be readable, although the client went on sending after the server
    // had made up its mind.
    EXPECT_EQ(conn.readAll(), badRequest) << start;
  }
  // The lower bound shows that these lines were really buffered past the size of a header, the
  // upper one that the cap held.
  EXPECT_GT(s.server().stats().readBufferPeak, kHeaderLimit);
  EXPECT_LE(s.server().stats().readBufferPeak, kReadBufferCap);

  struct Case {
    const char* name;
    std::string body;
  };
  // In the third row "hel" uses up the size of 3, and "lo" stands where the line break must be.
  // The NUL is added as a char, because inside the literal it would end the string early.
  const std::vector<Case> malformed = {
      {"size not hex", "zz\r\nhello\r\n0\r\n\r\n"},
      {"size too large", "fffffffffffffffff\r\nhello\r\n0\r\n\r\n"},
      {"chunk longer than its size", "3\r\nhello\r\n0\r\n\r\n"},
      {"bare LF after the size", "5\nhello\r\n0\r\n\r\n"},
      {"bare LF after the data", "5\r\nhello\n0\r\n\r\n"},
      {"NUL in a trailer", std::string("5\r\nhello\r\n0\r\nX-T: a") + '\0' + "b\r\n\r\n"},
  };
  for (const Case& c : malformed) {
    // A valid request follows each broken body. Comparing the whole reply shows that it was not
    // answered: once the framing is lost, nothing after it may be read as a request.
    EXPECT_EQ(rawExchange(s.port(), head + c.body + "GET /up HTTP/1.1\r\nHost: x\r\n\r\n"), badRequest) << c.name;
  }
  // Has an extension and a trailer, so the refusals above are due to their length or form and not
  // to their presence.
  const std::string wellFormed = "POST /up HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "5;ext=1\r\nhello\r\n0\r\nX-T: ok\r\n\r\n";
  EXPECT_TRUE(rawExchange(s.port(), wellFormed).starts_with("HTTP/1.1 200 "));
}

TEST(ServerFraming, RequestsThatCouldBeReadTwoWaysAreRefusedAndClosed) {
  Router r;
  r.add("POST", "/up", bodySize());
  r.add("GET", "/ok", text("ok"));
  TestServer s(r);
  // Bytes a lenient reader would take as a second request.
  const std::string smuggled = "GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string post = "POST /up HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    std::string head;
    const char* status;
  };
  // The first rows give a transfer coding other than a single chunked, or chunked along with a
  // length. Then come Host fields that are doubled, missing, empty or not a host with a port. Two
  // Origin fields are the one case with 403.
  const Case refused[] = {
      {post + "Transfer-Encoding: xchunked\r\n\r\n", "400"},
      {post + "Transfer-Encoding: gzip\r\n\r\n", "400"},
      {post + "Transfer-Encoding: identity\r\n\r\n", "400"},
      {post + "Transfer-Encoding: chunked, identity\r\n\r\n", "400"},
      {post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", "400"},
      {post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "400"},
      {post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", "400"},
      {"GET /ok HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "400"},
      {"GET /ok HTTP/1.1\r\n\r\n", "400"},
      {"GET /ok HTTP/1.1\r\nHost: \r\n\r\n", "400"},
      {"GET /ok HTTP/1.1\r\nHost: [::1]evil.com\r\n\r\n", "400"},
      {"GET /ok HTTP/1.1\r\nHost: localhost:evil.com\r\n\r\n", "400"},
      {"GET /ok HTTP/1.1\r\nHost: x\r\nOrigin: http://localhost\r\nOrigin: http://evil.example\r\n\r\n", "403"},
  };
  for (const Case& c : refused) {
    // The extra request is complete and valid, so a server that went on reading would answer it
    // and the count below would be 2.
    const std::string reply = rawExchange(s.port(), c.head + smuggled);
    EXPECT_TRUE(reply.starts_with(std::string("HTTP/1.1 ") + c.status + " ")) << c.head << reply;
    EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos) << c.head << reply;
    EXPECT_EQ(occurrences(reply, "HTTP/1.1 "), 1u) << c.head << reply;
  }

  // The coding's name matches in any case, and an IPv6 host in brackets may have a port.
  const std::string accepted[] = {
      post + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
      post + "Transfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
      post + "Content-Length: 5\r\n\r\nhello",
      "POST /up HTTP/1.1\r\nHost: [::1]:8080\r\nContent-Length: 5\r\n\r\nhello",
  };
  for (const std::string& head : accepted) {
    const std::string reply = rawExchange(s.port(), head + smuggled);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << head << reply;
    // Two answers show that the body ended exactly where the next request starts. That request
    // asks for a close, which ends the read.
    EXPECT_EQ(occurrences(reply, "HTTP/1.1 200 "), 2u) << head << reply;
  }
  // HTTP/1.0 needs no Host.
  EXPECT_TRUE(rawExchange(s.port(), "GET /ok HTTP/1.0\r\n\r\n").starts_with("HTTP/1.1 200 "));
}

}  // namespace
}  // namespace orbilune::platform::http
