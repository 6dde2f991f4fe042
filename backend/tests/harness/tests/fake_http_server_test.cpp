/*
 * Drives a fake HTTP server with real clients on other threads and checks how it holds, routes,
 * cuts short and packs its replies. A ReplyGate shared by test and route holds replies: the test
 * waits until the requests have arrived, looks at the futures, then opens the gate or lets the
 * last arrival open it. The server also keeps its own record of outcomes and hang-ups, which may
 * be filled after the client has returned, so the tests wait for it before reading it. The archive
 * tests unpack the produced bytes with libarchive, not with the harness's own code.
 */
#include "tests/harness/fake_http_server.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/http_probe.h"

namespace orbilune::testing {
namespace {

using namespace std::chrono_literals;

// The lambda takes copies of the URL and the path, so the thread never touches the server object.
// The future of std::async blocks in its destructor until the request ends; the tests declare the
// server before the futures, so it outlives them.
std::future<ProbeReply> getLater(const FakeHttpServer& server, std::string path) {
  return std::async(std::launch::async, [url = server.baseUrl(), path] { return HttpProbe(url, 20s).get(path); });
}

// With the default wait of 0 ms this only polls; it leaves the result in the future for a later
// get().
bool answered(std::future<ProbeReply>& f, std::chrono::milliseconds wait = 0ms) {
  return f.wait_for(wait) == std::future_status::ready;
}

// Many replies held at once are all released when the gate opens: a wake-up
// of a held connection without data must not stall its release. Rounds,
// since a stall hit about one round in four.
TEST(FakeHttpServer, EveryOneOfManyHeldRepliesIsReleasedWhenTheGateOpens) {
  constexpr std::size_t kHeld = 32;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    FakeHttpServer server;
    auto latch = std::make_shared<ReplyGate>();
    server.route("GET", "/held", heldReply(latch, jsonReply(200, "held")));
    std::vector<std::future<ProbeReply>> held;
    for (std::size_t i = 0; i < kHeld; ++i) held.push_back(getLater(server, "/held"));
    // The gate may open only after all 32 requests are held; opened sooner, late ones would pass
    // straight through and the round would not test the release of many at once.
    ASSERT_TRUE(latch->waitForArrivals(kHeld, 10s));
    latch->open();
    // Waiting on the server's count first makes a stall show up as a number of answered requests,
    // before get() blocks on a single client.
    EXPECT_TRUE(server.waitForOutcomes(kHeld, 10s)) << server.outcomes().size() << " of " << kHeld << " answered";
    for (auto& f : held) EXPECT_EQ(f.get().body, "held");
  }
}

TEST(FakeHttpServer, HeldRepliesWaitWhileAPlainRouteAnswers) {
  FakeHttpServer server;
  auto latch = std::make_shared<ReplyGate>();
  server.route("GET", "/held", heldReply(latch, jsonReply(200, "held")));
  server.route("GET", "/plain", jsonReply(200, "plain"));

  auto first = getLater(server, "/held");
  auto second = getLater(server, "/held");
  // Both requests must be held before the plain one is sent, or its quick answer would not show
  // that held replies leave the server free.
  ASSERT_TRUE(latch->waitForArrivals(2, 10s));

  const ProbeReply plain = HttpProbe(server.baseUrl(), 10s).get("/plain");
  EXPECT_EQ(plain.status, 200) << plain.error;
  EXPECT_EQ(plain.body, "plain");
  EXPECT_FALSE(answered(first));
  EXPECT_FALSE(answered(second));

  latch->open();
  ASSERT_TRUE(answered(first, 10s));
  ASSERT_TRUE(answered(second, 10s));
  EXPECT_EQ(first.get().body, "held");
  EXPECT_EQ(second.get().body, "held");
  // Open stays open.
  EXPECT_EQ(HttpProbe(server.baseUrl(), 10s).get("/held").body, "held");
}

// A client that goes while its reply is held is counted; one that stays
// still gets its reply once the gate opens.
TEST(FakeHttpServer, AClientThatHangsUpOnAHeldReplyIsCounted) {
  FakeHttpServer server;
  auto latch = std::make_shared<ReplyGate>();
  server.route("GET", "/held", heldReply(latch, jsonReply(200, "held")));
  auto stays = getLater(server, "/held");
  {
    HttpProbe leaves(server.baseUrl(), 300ms);
    EXPECT_FALSE(leaves.get("/held").error.empty());  // gave up, and closed its connection
  }
  // The server learns of the closed connection in its own time, so the count is waited for and not
  // read at once.
  EXPECT_TRUE(server.waitForHangUps(1, 10s));
  EXPECT_EQ(server.hangUps(), 1u);
  latch->open();
  ASSERT_TRUE(answered(stays, 10s));
  EXPECT_EQ(stays.get().body, "held");
  // Still 1: a reply that was delivered after the wait does not count as a hang-up.
  EXPECT_EQ(server.hangUps(), 1u);
}

TEST(FakeHttpServer, BarrierOfThreeReleasesWhenTheThirdArrives) {
  FakeHttpServer server;
  // A gate built with 3 opens by itself at the third arrival; this test never calls open().
  auto barrier = std::make_shared<ReplyGate>(3);
  server.route("POST", "/v1/chat/completions", heldReply(barrier, jsonReply(200, R"({"ok":true})")));

  std::vector<std::future<ProbeReply>> calls;
  // Adds one more waiting POST to calls, so arrivals can be made one at a time: two that must
  // wait, then the third that frees them all.
  auto post = [&] {
    calls.push_back(std::async(std::launch::async, [url = server.baseUrl()] {
      return HttpProbe(url, 20s).post("/v1/chat/completions", "{}");
    }));
  };
  post();
  post();
  ASSERT_TRUE(barrier->waitForArrivals(2, 10s));
  EXPECT_FALSE(answered(calls[0], 100ms));  // room for a wrong early release to show
  EXPECT_FALSE(answered(calls[1]));
  EXPECT_FALSE(barrier->isOpen());

  post();
  for (auto& c : calls) {
    ASSERT_TRUE(answered(c, 10s));
    EXPECT_EQ(c.get().status, 200);
  }
  EXPECT_TRUE(barrier->isOpen());
  EXPECT_EQ(barrier->arrived(), 3u);
}

TEST(FakeHttpServer, ExactRoutesBeatPrefixesAndTheLongestPrefixWins) {
  FakeHttpServer server;
  // The short prefix is registered before the long one and "*" before DELETE, so a server that
  // took the first match would fail here. For /v1/skills/abc/download both prefixes fit, and the
  // 11 characters of /v1/skills/ beat the 4 of /v1/.
  server.routePrefix("GET", "/v1/", jsonReply(200, "v1 prefix"));
  server.routePrefix("GET", "/v1/skills/", jsonReply(200, "skills prefix"));
  server.route("GET", "/v1/skills/search", jsonReply(200, "exact"));
  server.routePrefix("*", "/any/", jsonReply(200, "any method"));
  server.route("*", "/both", jsonReply(200, "star"));
  server.route("DELETE", "/both", jsonReply(200, "delete"));

  struct Case {
    const char* method;
    const char* target;
    long status;
    std::string body;
  };
  // The query string takes no part in matching, so search?q=x still hits the exact route. A path
  // known only for GET gives 404 to a POST, and a named method beats "*" on the same path.
  const Case cases[] = {
      {"GET", "/v1/skills/search?q=x", 200, "exact"},
      {"GET", "/v1/skills/abc/download", 200, "skills prefix"},
      {"GET", "/v1/models", 200, "v1 prefix"},
      {"POST", "/v1/models", 404, R"({"message":"no fake route"})"},
      {"PUT", "/any/thing", 200, "any method"},
      {"GET", "/both", 200, "star"},
      {"DELETE", "/both", 200, "delete"},
      {"GET", "/v2/models", 404, R"({"message":"no fake route"})"},
  };
  const HttpProbe probe(server.baseUrl(), 10s);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const ProbeReply r = probe.request(c.method, c.target);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(FakeHttpServer, DroppedReplyClosesTheConnectionMidBody) {
  FakeHttpServer server;
  // The reply promises 5000 bytes but the connection closes after 1000, so the client cannot take
  // the body for a whole one.
  server.route("GET", "/archive", droppedReply(1000, FakeReply{200, {}, std::string(5000, 'a')}));
  const ProbeReply r = HttpProbe(server.baseUrl(), 10s).get("/archive");
  // The probe reports a body cut short as status 0 with an error, not as the 200 the route was
  // given.
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
  ASSERT_TRUE(server.waitForOutcomes(1, 10s));
  const ReplyOutcome out = server.outcomes()[0];
  EXPECT_EQ(out.path, "/archive");
  EXPECT_FALSE(out.complete);
  EXPECT_EQ(out.bodySent, 1000u);
  EXPECT_EQ(out.bodyBytes, 5000u);
}

// Reads every entry back with libarchive's readers, which also check the gzip trailer.
std::map<std::string, std::string> readArchive(const std::string& bytes, bool raw) {
  // Returns a map from entry name to content. In raw mode the unpacked stream is one entry, which
  // libarchive names "data"; otherwise the bytes are read as a tar.
  struct archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  if (raw) {
    archive_read_support_format_raw(a);
  } else {
    archive_read_support_format_tar(a);
  }
  std::map<std::string, std::string> entries;
  EXPECT_EQ(archive_read_open_memory(a, bytes.data(), bytes.size()), ARCHIVE_OK) << archive_error_string(a);
  archive_entry* e = nullptr;
  // Any result but ARCHIVE_OK ends the loop, the normal end of the archive included.
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    std::string content;
    char buf[4096];
    la_ssize_t n = 0;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) content.append(buf, static_cast<std::size_t>(n));
    // archive_read_data gives 0 at the end of an entry and a negative value on an error, such as a
    // bad checksum in the gzip trailer.
    EXPECT_EQ(n, 0) << archive_error_string(a);
    std::string key = archive_entry_pathname(e);
    // Kind and mode go into the key, so one map comparison checks them along with the content:
    // "skill/run.sh" with mode 0755 becomes "skill/run.sh (exec)".
    if (archive_entry_filetype(e) == AE_IFDIR) key += " (dir)";
    if (!raw && archive_entry_filetype(e) == AE_IFREG && (archive_entry_perm(e) & 0111)) key += " (exec)";
    entries[key] = content;
  }
  archive_read_free(a);
  return entries;
}

TEST(FakeHttpServer, GzipAndTarGzBodiesReadBack) {
  const std::string text(100000, 'q');
  const std::string gz = gzipBytes(text);
  // Every gzip stream starts with these two bytes.
  EXPECT_TRUE(gz.starts_with("\x1f\x8b"));
  EXPECT_LT(gz.size(), text.size());
  EXPECT_EQ(readArchive(gz, true), (std::map<std::string, std::string>{{"data", text}}));

  // A name ending in a slash becomes a directory entry, and a file given no mode comes back
  // without an execute bit. The empty file checks that an entry without data is not lost.
  const std::string tgz = tarGzBytes({{"skill/", ""},
                                      {"skill/SKILL.md", "# Skill\n"},
                                      {"skill/run.sh", "#!/bin/sh\necho hi\n", 0755},
                                      {"skill/empty.txt", ""}});
  EXPECT_EQ(readArchive(tgz, false), (std::map<std::string, std::string>{{"skill/ (dir)", ""},
                                                                          {"skill/SKILL.md", "# Skill\n"},
                                                                          {"skill/run.sh (exec)", "#!/bin/sh\necho hi\n"},
                                                                          {"skill/empty.txt", ""}}));

  FakeHttpServer server;
  server.route("GET", "/download", FakeReply{200, {{"Content-Type", "application/octet-stream"}}, tgz});
  server.route("GET", "/packed", gzipReply(200, R"({"a":1})"));
  const HttpProbe probe(server.baseUrl(), 10s);
  // Compared byte for byte, so binary data has to survive the trip through server and probe
  // unchanged.
  EXPECT_EQ(probe.get("/download").body, tgz);
  const ProbeReply packed = probe.get("/packed");
  EXPECT_EQ(packed.header("Content-Encoding"), "gzip");
  EXPECT_EQ(readArchive(packed.body, true).at("data"), R"({"a":1})");
}

}  // namespace
}  // namespace orbilune::testing
