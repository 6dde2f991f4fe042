// Model calls through the real binary: a workspace binding reaches only
// public addresses and what the operator configured, a trusted endpoint's
// redirect is not followed, and a reply past the cap fails without taking
// the server's memory.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// Drives content generation against loopback fakes, so each test can check both the client's
// answer and which model server was contacted. ModelServer joins the fake behind the server's own
// model, a fake gateway and a signed-in server configured with both. A test calls bind() to change
// the workspace's binding, then generate() to cause a model call, and reads the hit counters. The
// fakes reply with different texts, so the stored asset's body tells which one served it.
constexpr std::string_view kBlocked = "access to private/local networks is blocked";

std::string messagesReply(const std::string& text) {
  // The extra pair of braces around the text block makes content an array holding one object, not
  // an object.
  return json{{"id", "m1"},
              {"type", "message"},
              {"role", "assistant"},
              {"model", "m"},
              {"content", {{{"type", "text"}, {"text", text}}}},
              {"stop_reason", "end_turn"},
              {"usage", {{"input_tokens", 1}, {"output_tokens", 2}}}}
      .dump();
}

// A model server that answers every path in both protocols' shape.
struct CountingModel {
  explicit CountingModel(const std::string& text) {
    fake.route("POST", kChatPath, jsonReply(200, chatCompletion(text)));
    fake.route("POST", "/v1/messages", jsonReply(200, messagesReply(text)));
  }
  // Counts requests for both protocols together, so 0 means that neither route was called.
  std::size_t hits() const { return fake.requests().size(); }
  FakeHttpServer fake;
};

// The server's own model is FakeChatVendor; the gateway endpoint is
// overridden to a fake of its own.
struct Gateway {
  Gateway() { gateway.fake.route("POST", "/v1/messages", jsonReply(200, messagesReply("from the gateway"))); }
  // Reads the fake's base URL, so the gateway member must already be constructed when this is
  // called.
  ServerOptions options() const {
    ServerOptions o;
    useEndpoint(o, platform::Endpoint::OrbiluneGateway, gateway.fake.baseUrl());
    return o;
  }
  CountingModel gateway{"from the gateway"};
};

// The order of the bases matters: C++ constructs them as declared here, so both fakes exist before
// SignedInServer receives its options, and they are destroyed only after it.
class ModelServer : public FakeChatVendor, public Gateway, public SignedInServer {
 public:
  explicit ModelServer(const std::string& extraYaml = "")
      : FakeChatVendor("from the server's model"), SignedInServer(llmYaml("server-m") + extraYaml, options()) {
    // ASSERT_ macros cannot be used in a constructor, so a failed start just skips the seeding and
    // each test asserts started itself.
    if (!started) return;
    const ProbeReply b = post("brands", R"({"name":"B"})");
    EXPECT_EQ(b.status, 201) << b.body;
    brand = data(b).value("id", std::string());
    const int64_t now = unixNow();
    // The plan is inserted directly under a fixed id, which lets generate() name plan-1 without
    // asking the server for it. The brand has to be created first because the row refers to its
    // id.
    seed().exec("INSERT INTO content_plans (id, workspace_id, brand_id, title, platform, content_type, source, goal, "
                "status, created_at, updated_at) VALUES ('plan-1', 'ws-1', ?, 'T', 'xhs', 'post', 'manual', 'g', "
                "'idea', ?, ?)",
                {brand, now, now});
  }

  // Sent as a patch: a change holding only base_url keeps the provider set earlier, which later
  // steps rely on.
  ProbeReply bind(const json& change) const { return patch("model-binding", change.dump()); }
  ProbeReply generate() const {
    return post("content-assets/generate", json{{"brand_id", brand}, {"plan_id", "plan-1"}}.dump());
  }
  std::size_t serverModelHits() const { return vendor.requests().size(); }

  std::string brand;
};

std::string assetBody(const ProbeReply& r) { return data(r).value("body", std::string("<none>")); }

TEST(ModelBindingOutboundE2E, ABindingNamingLoopbackReachesNothingAndATrustedEndpointsRedirectIsNotFollowed) {
  CountingModel target("from the binding");
  ModelServer s;
  ASSERT_TRUE(s.started);
  const std::string port = std::to_string(target.fake.port());
  for (const std::string host : {"127.0.0.1", "[::1]", "localhost"}) {
    SCOPED_TRACE(host);
    const ProbeReply b = s.bind({{"provider", "openai"}, {"base_url", "http://" + host + ":" + port}, {"api_key", "sk-b"}});
    // Saving such a binding succeeds; the address is refused only when generate() makes the call.
    ASSERT_EQ(b.status, 200) << b.body;
    const ProbeReply r = s.generate();
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_NE(errorOf(r).find(kBlocked), std::string::npos) << r.body;
  }
  EXPECT_EQ(target.hits(), 0u);

  // The gateway is configured, so trusted; its redirect to another loopback server is an answer, not a hop.
  CountingModel second("from the second");
  // Takes the place of the 200 reply that the constructor registered for this path.
  s.gateway.fake.route("POST", "/v1/messages",
                       FakeReply{.status = 302, .headers = {{"Location", second.fake.baseUrl() + "/v1/messages"}},
                                 .body = "moved"});
  ASSERT_EQ(s.bind({{"provider", "orbilune"}, {"base_url", s.gateway.fake.baseUrl()}}).status, 200);
  const ProbeReply r = s.generate();
  EXPECT_EQ(r.status, 500) << r.body;
  // The 302 is reported like any other failed status, with the redirect's own body at the end of
  // the text.
  EXPECT_EQ(errorOf(r), "unexpected status 302: moved");
  // One hit shows that the gateway call really went out and was not blocked, while the zeros below
  // show that neither the redirect target nor the server's own model was tried afterwards.
  EXPECT_EQ(s.gateway.hits(), 1u);
  EXPECT_EQ(second.hits(), 0u);
  EXPECT_EQ(s.serverModelHits(), 0u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_assets"), 0);
  EXPECT_EQ(s.stop(), 0);
}

TEST(ModelBindingOutboundE2E, AListedHostTheServersOwnModelAndANewWorkspacesDefaultBindingAreReached) {
  CountingModel target("from the binding");
  ModelServer s("  allowed_hosts: [\"127.0.0.1\"]\n");
  ASSERT_TRUE(s.started);

  // No binding: the server's own base URL on loopback.
  ProbeReply r = s.generate();
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(assetBody(r), "from the server's model");
  EXPECT_EQ(s.serverModelHits(), 1u);

  // The listed host on any port; the same server under another name is not listed.
  const std::string port = std::to_string(target.fake.port());
  ASSERT_EQ(s.bind({{"provider", "openai"}, {"base_url", "http://127.0.0.1:" + port}, {"api_key", "sk-b"}}).status, 200);
  r = s.generate();
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(assetBody(r), "from the binding");
  ASSERT_EQ(s.bind({{"base_url", "http://localhost:" + port}}).status, 200);
  r = s.generate();
  EXPECT_NE(errorOf(r).find(kBlocked), std::string::npos) << r.body;
  EXPECT_EQ(target.hits(), 1u);

  // A new workspace's default binding names the gateway; with a key it serves.
  const ProbeReply signedUp =
      s.probe().post("/api/saas/auth/register", R"({"name":"Ann","email":"ann@x.io","password":"12345678"})");
  ASSERT_EQ(signedUp.status, 201) << signedUp.body;
  const std::string token = data(signedUp)["token"];
  const std::string ws = data(signedUp)["workspace"]["id"];
  const auto wsPath = [&](const std::string& rest) { return SignedInServer::path(ws, rest); };
  // Only a key is sent, so the provider and address must come from the default binding, and the
  // endpoint override in options() leads that address to the fake.
  ASSERT_EQ(s.probe().patch(wsPath("model-binding"), R"({"api_key":"sk-gw"})", bearer(token)).status, 200);
  const ProbeReply brand = s.probe().post(wsPath("brands"), R"({"name":"A"})", bearer(token));
  ASSERT_EQ(brand.status, 201) << brand.body;
  const int64_t now = unixNow();
  // ModelServer's generate() is fixed to its own brand and plan-1, so the new workspace needs a
  // plan of its own and calls the route directly with its own token.
  s.seed().exec("INSERT INTO content_plans (id, workspace_id, brand_id, title, platform, content_type, source, goal, "
                "status, created_at, updated_at) VALUES ('plan-2', ?, ?, 'T', 'xhs', 'post', 'manual', 'g', 'idea', ?, ?)",
                {ws, data(brand)["id"].get<std::string>(), now, now});
  r = s.probe().post(wsPath("content-assets/generate"),
                     json{{"brand_id", data(brand)["id"]}, {"plan_id", "plan-2"}}.dump(), bearer(token));
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(assetBody(r), "from the gateway");
  EXPECT_EQ(s.gateway.hits(), 1u);
  EXPECT_EQ(s.gateway.fake.requests().back().header("x-api-key"), "sk-gw");
  EXPECT_EQ(s.stop(), 0);
}

// The server's own port is refused to a binding in every spelling the list
// admits, while a listed host:port is reached and another port of that
// host is not.
TEST(ModelBindingOutboundE2E, ABindingNeverReachesTheServersOwnPortWhateverTheListSays) {
  CountingModel listed("from the listed port");
  CountingModel anyPort("from any port");
  const std::string listedPort = std::to_string(listed.fake.port());
  // An entry without a port admits the host on any port, while the localhost entry admits only
  // listedPort.
  ModelServer s("  allowed_hosts: [\"127.0.0.1\", \"0.0.0.0\", \"[::ffff:127.0.0.1]\", \"localhost:" + listedPort +
                "\"]\n");
  ASSERT_TRUE(s.started);
  const std::string own = std::to_string(s.process().port());
  for (const std::string host : {"127.0.0.1", "0.0.0.0", "[::ffff:127.0.0.1]", "localhost"}) {
    SCOPED_TRACE(host);
    ASSERT_EQ(s.bind({{"provider", "openai"}, {"base_url", "http://" + host + ":" + own}, {"api_key", "sk-b"}}).status,
              200);
    const ProbeReply r = s.generate();
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_NE(errorOf(r).find(kBlocked), std::string::npos) << r.body;
  }

  // Relies on the provider and key left by the loop above. It uses EXPECT_ because a lambda that
  // returns a value cannot contain ASSERT_.
  const auto reached = [&](const std::string& baseURL) {
    EXPECT_EQ(s.bind({{"base_url", baseURL}}).status, 200);
    return s.generate();
  };
  ProbeReply r = reached("http://localhost:" + listedPort);
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(assetBody(r), "from the listed port");
  r = reached("http://127.0.0.1:" + std::to_string(anyPort.fake.port()));
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(assetBody(r), "from any port");
  r = reached("http://localhost:" + std::to_string(anyPort.fake.port()));
  EXPECT_EQ(r.status, 500) << r.body;
  EXPECT_NE(errorOf(r).find(kBlocked), std::string::npos) << r.body;
  EXPECT_EQ(listed.hits(), 1u);
  EXPECT_EQ(anyPort.hits(), 1u);
  EXPECT_EQ(s.serverModelHits(), 0u);
  EXPECT_EQ(s.stop(), 0);
}

// The field includes its colon, and stol skips the padding and stops at the unit: "VmRSS:   51200
// kB" gives 51200. The result is empty when the file cannot be opened or has no such line.
std::optional<long> statusKiB(int pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return std::nullopt;
}

// A 32 MiB reply, sent whole with its length or chunk by chunk without one:
// the call fails at the cap and the server's peak memory barely moves.
TEST(ModelBindingOutboundE2E, AReplyPastTheCapFailsWithoutTakingTheServersMemory) {
  // 32u << 20 is 33,554,432 characters, twice the cap of 16,777,216, before the JSON around them
  // is counted.
  const std::string reply = chatCompletion(std::string(32u << 20, 'x'));
  FakeReply streamed = jsonReply(200, "");
  // Cuts the reply into 1 MiB pieces; substr shortens the last one, which holds what the JSON
  // wrapper adds beyond 32 MiB.
  for (std::size_t at = 0; at < reply.size(); at += 1u << 20) streamed.chunks.push_back(reply.substr(at, 1u << 20));
  for (const FakeReply& big : {jsonReply(200, reply), streamed}) {
    SCOPED_TRACE(big.chunks.empty() ? "whole" : "streamed");
    // Each pass needs a new process, because VmHWM is a lifetime peak and the first pass would
    // otherwise carry over into the second.
    ModelServer s;
    ASSERT_TRUE(s.started);
    s.vendor.route("POST", kChatPath, big);
    const auto before = statusKiB(s.process().pid(), "VmRSS:");
    ASSERT_TRUE(before);
    const ProbeReply r = s.generate();
    EXPECT_EQ(r.status, 500) << r.body.substr(0, 300);
    EXPECT_EQ(errorOf(r), "model reply exceeds 16777216 bytes");
    // The peak is read here, not the current size, so memory taken during the call and already
    // given back still counts. Measured against the earlier resident size, it can overstate the
    // growth but not hide it.
    const auto after = statusKiB(s.process().pid(), "VmHWM:");
    ASSERT_TRUE(after);
    // Both values are in KiB, so the limit is 65,536 KiB, or 64 MiB.
    EXPECT_LT(*after - *before, 64 * 1024) << "VmRSS " << *before << " kB before, VmHWM " << *after << " kB after";
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM content_assets"), 0);
    EXPECT_EQ(s.stop(), 0);
  }
}

}  // namespace
}  // namespace orbilune::testing
