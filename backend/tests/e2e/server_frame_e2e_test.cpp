// The request frame as the real binary serves it: headers every answer
// carries, CORS, and the origin and Host guards.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>

#include "tests/harness/http_probe.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

// Starts a fresh server for each test and sends it plain requests, without signing anyone in, to
// check what surrounds the routes. A server that fails to start ends the test in SetUp, before its
// body runs. The directory is declared ahead of the server because the server is built from it
// and, as members are destroyed in reverse, goes away first.
class FrameE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  TempServerDir dir;
  ServerProcess server{dir};
};

// With exceptions off, a body that is not JSON becomes a discarded value. It does not equal the
// expected object, so the check fails instead of throwing.
nlohmann::json parsed(const ProbeReply& r) { return nlohmann::json::parse(r.body, nullptr, false); }

TEST_F(FrameE2E, UnknownPathGetsRouterNotFoundWithFrameHeaders) {
  const ProbeReply r = server.probe().get("/nope");
  ASSERT_EQ(r.status, 404) << r.error;
  EXPECT_EQ(parsed(r), nlohmann::json({{"message", "Not Found"}}));
  EXPECT_EQ(r.header("X-Orbilune-Version"), "1.0.1");
  EXPECT_EQ(r.header("Content-Type"), "application/json; charset=UTF-8");
  // A missing header turns into an empty string, which the pattern refuses.
  const std::string id = r.header("X-Request-Id").value_or("");
  EXPECT_TRUE(std::regex_match(id, std::regex("[A-Za-z0-9]{32}"))) << id;

  const ProbeReply again = server.probe().get("/nope");
  EXPECT_NE(again.header("X-Request-Id"), r.header("X-Request-Id"));
}

TEST_F(FrameE2E, ClientRequestIdComesBack) {
  // A client's id is kept as sent, even though "abc" does not have the 32 characters of an id made
  // by the server.
  const ProbeReply r = server.probe().get("/nope", {{"X-Request-Id", "abc"}});
  EXPECT_EQ(r.header("X-Request-Id"), "abc");
}

TEST_F(FrameE2E, PreflightFromLoopbackOriginIsAnsweredByCors) {
  const std::string origin = "http://localhost:5173";
  const ProbeReply r = server.probe().options("/x", {{"Origin", origin}});
  ASSERT_EQ(r.status, 204) << r.error;
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), origin);
  EXPECT_EQ(r.header("Vary"), "Origin");
  EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET,HEAD,PUT,PATCH,POST,DELETE");
  EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "Origin,Content-Type,Accept,Authorization");
  // The empty preflight answer must not claim to be JSON, but it still carries the version header.
  EXPECT_NE(r.header("Content-Type").value_or(""), "application/json; charset=UTF-8");
  EXPECT_EQ(r.header("X-Orbilune-Version"), "1.0.1");
}

TEST_F(FrameE2E, ForeignOriginGetsNoCorsAndIsRefused) {
  const HeaderList evil = {{"Origin", "https://evil.example"}};
  const ProbeReply pre = server.probe().options("/x", evil);
  EXPECT_EQ(pre.status, 403);
  EXPECT_FALSE(pre.header("Access-Control-Allow-Origin").has_value());

  // The origin is refused for an ordinary request too, not only for the preflight.
  const ProbeReply post = server.probe().post("/x", "{}", evil);
  EXPECT_EQ(post.status, 403);
  EXPECT_EQ(parsed(post), nlohmann::json({{"message", "Forbidden"}}));
}

TEST_F(FrameE2E, HostHeaderMustNameThisServer) {
  const std::string port = std::to_string(server.port());
  // The port is right and only the name is foreign, so the 403 can only come from the name.
  const ProbeReply rebound = server.probe().get("/nope", {{"Host", "evil.example:" + port}});
  EXPECT_EQ(rebound.status, 403);
  EXPECT_EQ(parsed(rebound), nlohmann::json({{"message", "Forbidden"}}));

  const ProbeReply local = server.probe().get("/nope", {{"Host", "localhost:" + port}});
  // A 404 is the good outcome here: the request passed the Host guard and reached the router,
  // which has no such path.
  EXPECT_EQ(local.status, 404);
  EXPECT_EQ(parsed(local), nlohmann::json({{"message", "Not Found"}}));
}

}  // namespace
}  // namespace orbilune::testing
