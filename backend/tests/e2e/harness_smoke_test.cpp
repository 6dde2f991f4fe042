/*
 * Checks the test harness itself, from the in-process parts up to a real server. The HTTP probe
 * talks to the fake server over the fake's base URL, and the fake's record of requests shows what
 * was really sent. The route prober gets a route table from a temporary file and reports the
 * routes that no handler answered. The config writer is compared with exact YAML text, and the
 * last two tests start the server in a directory of their own, which has to exist before the
 * process object is made.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness/fake_http_server.h"
#include "tests/harness/http_probe.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

TEST(HarnessSmoke, ProbeAndFakeServerRoundTrip) {
  FakeHttpServer fake;
  fake.route("POST", "/echo", [](const RecordedRequest& r) {
    // The status comes back as 201 and the body as sent, so a reply the fake made up by default
    // could not pass for this one.
    FakeReply reply = jsonReply(201, r.body);
    reply.headers.emplace_back("X-Seen", r.header("x-test").value_or("none"));
    return reply;
  });
  const HttpProbe probe(fake.baseUrl());

  const ProbeReply echoed = probe.post("/echo?k=v", R"({"a":1})", {{"X-Test", "1"}});
  EXPECT_EQ(echoed.status, 201) << echoed.error;
  EXPECT_EQ(echoed.body, R"({"a":1})");
  EXPECT_EQ(echoed.header("x-seen"), "1");
  EXPECT_EQ(echoed.header("CONTENT-TYPE"), "application/json");

  // No handler is set for this path, so the fake answers by itself with a 404, and the request is
  // still recorded as the second one below.
  const ProbeReply missing = probe.get("/elsewhere");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"message":"no fake route"})");

  const auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/echo");
  EXPECT_EQ(seen[0].query, "k=v");
  // The test passed only X-Test, so this header was added by the probe.
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].method, "GET");
}

TEST(HarnessSmoke, RouteProbeReportsOnlyTheRoutersOwnAnswers) {
  FakeHttpServer fake;
  // A handler's own 404 counts as reached; the router's texts do not.
  fake.route("GET", "/api/agents/x", jsonReply(404, R"({"message":"agent not found"})"));
  fake.route("POST", "/api/agents/x/run", [](const RecordedRequest& r) {
    return jsonReply(r.body == "{}" ? 200 : 400, "{}");
  });
  fake.route("PUT", "/api/teams/x", jsonReply(405, "{\"message\":\"Method Not Allowed\"}\n"));
  fake.route("DELETE", "/api/teams/x", jsonReply(404, R"({"message":"Not Found"})"));

  // mkstemp replaces the six X's inside this string, so the same string names the file afterwards.
  // Its descriptor is closed at once because only the name is needed.
  std::string tsv = (std::filesystem::temp_directory_path() / "orbilune-routes-XXXXXX").string();
  ::close(::mkstemp(tsv.data()));
  // The unnamed stream is closed at the end of the statement, so the text is on disk before
  // readRoutes opens the file. Of its seven lines, the header, the # line and the blank one give
  // no route, which leaves four.
  std::ofstream(tsv) << "method\tpath\thandler\n"
                        "# reached\n"
                        "GET\t/api/agents/:id\tGetAgent\n"
                        "POST\t/api/agents/:id/run\tRunAgent\n"
                        "\n"
                        "PUT\t/api/teams/:teamId\tUpdateTeam\n"
                        "DELETE\t/api/teams/:teamId\tDeleteTeam\n";
  const auto routes = readRoutes(tsv);
  // Removed before the assertions, so a failed one leaves no file behind.
  std::filesystem::remove(tsv);
  ASSERT_TRUE(routes) << routes.error().message();
  ASSERT_EQ(routes->size(), 4u);
  EXPECT_EQ((*routes)[1].handler, "RunAgent");

  // Each parameter is filled with x, so :id and :teamId both lead to the paths set above. GET
  // /api/agents/x is no miss despite its 404, because its text is not the router's.
  const auto misses = probeRoutes(HttpProbe(fake.baseUrl()), *routes);
  ASSERT_EQ(misses.size(), 2u);
  EXPECT_EQ(misses[0].route.handler, "UpdateTeam");
  EXPECT_EQ(misses[0].probedPath, "/api/teams/x");
  EXPECT_EQ(misses[1].route.handler, "DeleteTeam");
  EXPECT_EQ(misses[1].status, 404);
}

TEST(HarnessSmoke, ConfigKeepsTheTestsServerKeys) {
  struct Case {
    const char* extra;
    const char* want;
  };
  // Both server keys go into a server block the test brings along, at that block's own
  // indentation, four blanks in the third case. A host set by the test wins, so the last case
  // gains only the port.
  const Case cases[] = {
      {"", "server:\n  host: 127.0.0.1\n  port: 4242\n"},
      {"log:\n  level: debug\n", "server:\n  host: 127.0.0.1\n  port: 4242\nlog:\n  level: debug\n"},
      {"llm:\n  provider: openai\nserver:\n    allowed_origins: [\"http://a\"]\n",
       "llm:\n  provider: openai\nserver:\n    host: 127.0.0.1\n    port: 4242\n    allowed_origins: [\"http://a\"]\n"},
      {"server:  # own host\n  host: 0.0.0.0\n", "server:  # own host\n  port: 4242\n  host: 0.0.0.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    EXPECT_EQ(serverConfigYaml(4242, c.extra), c.want);
  }
}

TEST(HarnessSmoke, ServerStartsAnswersAndStopsOnInterrupt) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const ProbeReply reply = server.probe().get("/nope");
  EXPECT_EQ(reply.status, 404) << reply.error;
  EXPECT_TRUE(server.waitForMessage("server listening"));
  EXPECT_EQ(server.stop(SIGINT), 0);
}

// The server's default roots (workspace, files, logs, sandboxes) fall back to
// its temporary directory: it must be the test's own, never the shared /tmp.
TEST(HarnessSmoke, TheServersTemporaryDirectoryLiesInItsTestDirectory) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  // This has to be read while the server runs, since the entry goes away with the process.
  std::ifstream environ("/proc/" + std::to_string(server.pid()) + "/environ", std::ios::binary);
  std::string tmp;
  bool found = false;
  // Entries end in a zero byte, not a newline.
  for (std::string entry; std::getline(environ, entry, '\0');) {
    if (entry.starts_with("TMPDIR=")) {
      tmp = entry.substr(7);
      found = true;
    }
  }
  ASSERT_TRUE(found) << "the server got no TMPDIR, so it writes under /tmp";
  // The added slash keeps a sibling out: with root /tmp/a, the path /tmp/ab must not match.
  EXPECT_TRUE(tmp.starts_with(dir.root().string() + "/")) << tmp;
  EXPECT_TRUE(std::filesystem::is_directory(tmp)) << tmp;
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
