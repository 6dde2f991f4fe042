// Routes that spool their bodies: the body lies in an unnamed file, never in
// memory nor in the body budget, and the route's limit holds while it is read.

#include "pkg/platform/http/body_spool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::platform::http {
namespace {

using testing::rawExchange;
using testing::request;
using testing::TestServer;

// An unnamed file has no directory entry, so it adds nothing to this count even while it is open.
std::size_t entriesIn(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Frames the body as chunks of piece bytes, the last one shorter if need be. With 10,000 the size
// line is "2710", since sizes are written in hex. piece must be above zero or the loop never
// advances; an empty body yields just the closing zero chunk.
std::string chunkedPost(const std::string& path, const std::string& body, std::size_t piece) {
  std::string out = "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// The handler captures this, so a SpoolRoute must outlive the server that runs it; the tests
// declare it before their TestServer for that reason.
struct SpoolRoute {
  orbilune::testing::TempDir spoolDir;
  Router router;
  // Atomic because the handler runs on a worker while the test thread reads the results.
  std::atomic<int> calls{0};
  // Starts at a value no test expects, so a later 0 proves that the handler ran and counted.
  std::atomic<std::size_t> filesSeen{99};

  explicit SpoolRoute(int64_t limit) {
    router
        .add("POST", "/up",
             [this](Ctx& c) -> Result<void> {
               ++calls;
               filesSeen = entriesIn(spoolDir.path());
               if (!c.body().empty()) return c.send(500, "the body was held in memory");
               const BodySpool* spool = c.bodySpool();
               if (!spool) return c.send(200, "no spool");
               std::string back(static_cast<std::size_t>(spool->size()), '\0');
               auto got = spool->readAt(0, back.data(), back.size());
               if (!got || *got != back.size()) return c.send(500, "short read");
               return c.send(200, back);
             })
        .limitBody(limit)
        .spoolBody();
  }
  ServerOptions options() const {
    ServerOptions o;
    o.spoolDir = spoolDir.path();
    o.bodyBudget = 64 * 1024;  // far below the bodies sent: a spooled body takes none of it
    return o;
  }
};

TEST(SpooledBody, ComesWholeFromAnUnnamedFileOutsideTheBudget) {
  SpoolRoute r(1'000'000);
  TestServer s(r.router, r.options());
  std::string body(900'000, '\0');
  // The pattern repeats every 251 bytes, which divides neither 10,000 nor a power of two, so a
  // lost or swapped piece shows up as a mismatch.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);

  const auto declared = request("POST", s.url("/up"), {"Content-Type: application/octet-stream"}, body);
  EXPECT_EQ(declared.status, 200);
  // Compared as a bool so that a failure prints 100 bytes, not the whole 900,000.
  EXPECT_TRUE(declared.body == body) << declared.body.substr(0, 100);

  const std::string chunked = rawExchange(s.port(), chunkedPost("/up", body, 10'000));
  ASSERT_TRUE(chunked.starts_with("HTTP/1.1 200 ")) << chunked.substr(0, 200);
  EXPECT_TRUE(testing::afterHeader(chunked) == body);

  // The file had no name while the handler read it, and nothing stays.
  EXPECT_EQ(r.filesSeen.load(), 0u);
  EXPECT_EQ(entriesIn(r.spoolDir.path()), 0u);
  // With no body the parser is done at the end of the header, and onHeader dispatches before it
  // would reach startSpool.
  EXPECT_EQ(request("POST", s.url("/up"), {}, std::string()).body, "no spool");
}

TEST(SpooledBody, ALimitIsKeptWhetherOrNotTheLengthIsDeclared) {
  SpoolRoute r(1'000'000);
  TestServer s(r.router, r.options());
  const std::string body(2'000'000, 'x');

  // A declared 2,000,000 is over the limit in onHeader, before a spool is opened. The chunked
  // request below declares nothing, so its limit trips in readBody and onBody sets the 413.
  const auto declared = request("POST", s.url("/up"), {}, body);
  EXPECT_EQ(declared.status, 413);
  const std::string chunked = rawExchange(s.port(), chunkedPost("/up", body, 64 * 1024));
  EXPECT_TRUE(chunked.starts_with("HTTP/1.1 413 ")) << chunked.substr(0, 200);

  EXPECT_EQ(r.calls.load(), 0);
  EXPECT_EQ(entriesIn(r.spoolDir.path()), 0u);
}

TEST(SpooledBody, ASpoolThatCannotBeOpenedIsAnsweredNotHung) {
  SpoolRoute r(1'000'000);
  ServerOptions o = r.options();
  // Nothing creates this directory, so startSpool fails and onHeader answers 500 without reading
  // the body.
  o.spoolDir = r.spoolDir.path() / "missing";
  TestServer s(r.router, o);
  const std::string reply = rawExchange(
      s.port(), "POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 500 ")) << reply.substr(0, 200);
  EXPECT_EQ(r.calls.load(), 0);
}

}  // namespace
}  // namespace orbilune::platform::http
