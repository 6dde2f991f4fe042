// Routes that wait on an outside party run on a bounded pool of their own:
// with a vendor that holds every call, a workspace holds at most its share
// of model calls, an account across its workspaces at most its own, and the
// server at most the pool's; the next calls are told the server is busy,
// routes that call out to no one keep answering, and a call through a
// binding ends at its time limit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/bounded_wait.h"
#include "tests/harness/fake_chat_vendor.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/workspace_seed.h"

namespace orbilune::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPoolThreads = 32;        // the outbound pool
constexpr std::size_t kModelCallsPerWorkspace = 8;
constexpr std::size_t kModelCallsPerAccount = 8;  // llm.calls_per_account's default

// A vendor whose replies, on any path, wait until the test opens the gate.
struct HoldingVendor {
  HoldingVendor() { vendor.routePrefix("*", "/", heldReply(gate, jsonReply(200, chatCompletion("reply")))); }
  ~HoldingVendor() { gate->open(); }
  std::string llmYaml() const {
    return "llm:\n  provider: openai\n  api_key: sk-x\n  default_model: m\n  base_url: " + vendor.baseUrl() + "\n";
  }
  std::shared_ptr<ReplyGate> gate = std::make_shared<ReplyGate>();
  FakeHttpServer vendor;
};

class HeldServer : public HoldingVendor, public SignedInServer {
 public:
  HeldServer() : SignedInServer(llmYaml()) {}

  // A member of workspace ws and a lead there to reply to; the member's token.
  std::string memberWithLead(const std::string& ws) {
    const std::string token =
        ws == owner.workspaceID
            ? owner.token
            : seedSignedInMember(seed(), {.userID = "user-" + ws, .workspaceID = ws,
                                          .token = std::string(63, 'b') + ws.back()}).token;
    const ProbeReply r = probe().post(path(ws, "leads"), R"({"brand_id":"b1","channel":"xhs","nickname":"N"})",
                                      bearer(token));
    EXPECT_EQ(r.status, 201) << r.body;
    leads_[ws] = data(r).value("id", std::string());
    return token;
  }
  ProbeReply generate(const std::string& ws, const std::string& token, std::chrono::milliseconds timeout) const {
    const HttpProbe api(baseUrl(), timeout);
    return api.post(path(ws, "leads/generate-reply"), R"({"lead_id":")" + leads_.at(ws) + R"("})", bearer(token));
  }

 private:
  std::map<std::string, std::string> leads_;
};

void expectBusy(const ProbeReply& r) {
  EXPECT_EQ(r.status, 503) << r.body << r.error;
  EXPECT_EQ(r.body, errorBody("server busy, try again"));
  EXPECT_EQ(r.header("Retry-After"), "5");
}

TEST(OutboundPoolE2E, HeldModelCallsStopAtTheWorkspaceShareAndThePoolWhileOtherRoutesAnswer) {
  HeldServer s;
  ASSERT_TRUE(s.started);
  const std::vector<std::string> workspaces = {"ws-1", "ws-2", "ws-3", "ws-4", "ws-5"};
  std::map<std::string, std::string> tokens;
  for (const auto& ws : workspaces) tokens[ws] = s.memberWithLead(ws);

  std::vector<std::thread> held;
  auto hold = [&](const std::string& ws, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // Held until the gate opens: a call that gave up earlier would free
      // its place before the test looks.
      held.emplace_back([&s, &tokens, ws] { (void)s.generate(ws, tokens.at(ws), kEventLimit); });
    }
  };
  // One workspace: its share is held at the vendor, the next call is busy.
  hold("ws-1", kModelCallsPerWorkspace);
  ASSERT_TRUE(s.gate->waitForArrivals(kModelCallsPerWorkspace, kEventLimit)) << s.gate->arrived();
  expectBusy(s.generate("ws-1", tokens["ws-1"], kEventLimit));
  EXPECT_EQ(s.gate->arrived(), kModelCallsPerWorkspace);

  // Three more workspaces fill the pool; past it any workspace is busy.
  for (const char* ws : {"ws-2", "ws-3", "ws-4"}) hold(ws, kModelCallsPerWorkspace);
  ASSERT_TRUE(s.gate->waitForArrivals(kPoolThreads, kEventLimit)) << s.gate->arrived();
  expectBusy(s.generate("ws-5", tokens["ws-5"], kEventLimit));
  EXPECT_EQ(s.gate->arrived(), kPoolThreads);

  // Routes that call out to no one answer each try. On the full pool they
  // would be refused or wait until the gate opens, so the limit only has to
  // outlast a slow machine.
  const HttpProbe other(s.baseUrl(), kEventLimit);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(other.get("/agents").status, 200) << i;
    const ProbeReply brands = other.get(SignedInServer::path("ws-1", "brands"), bearer(s.owner.token));
    EXPECT_EQ(brands.status, 200) << i << " " << brands.error;
  }

  s.gate->open();
  for (auto& t : held) t.join();
  // The places are free again.
  const ProbeReply after = s.generate("ws-5", tokens["ws-5"], kEventLimit);
  EXPECT_EQ(after.status, 200) << after.body;
}

// The server's own model answers; one account's workspaces bind a listed
// loopback host that holds every call. ws-1's owner is another account.
class FloodedServer : public FakeChatVendor, public SignedInServer {
 public:
  explicit FloodedServer(const std::string& llmExtra = "")
      : FakeChatVendor("from the server's model"),
        SignedInServer(llmYaml("m") + "  allowed_hosts: [\"127.0.0.1\"]\n" + llmExtra) {
    if (started) leads_["ws-1"] = lead("ws-1", owner.token);
  }

  // A workspace of the flooding account, bound to the holding host, with a lead.
  void floodWorkspace(const std::string& ws) {
    if (floodToken_.empty()) {
      floodToken_ = seedSignedInMember(seed(), {.userID = "flooder", .workspaceID = ws, .token = std::string(64, 'f')})
                        .token;
    } else {
      seedWorkspace(seed(), ws, "flooder");
      seedMembership(seed(), ws, "flooder");
    }
    const ProbeReply b =
        probe().patch(path(ws, "model-binding"),
                      R"({"provider":"openai","api_key":"sk-f","base_url":")" + held.vendor.baseUrl() + R"("})",
                      bearer(floodToken_));
    EXPECT_EQ(b.status, 200) << b.body;
    leads_[ws] = lead(ws, floodToken_);
  }
  const std::string& floodToken() const { return floodToken_; }

  ProbeReply generate(const std::string& ws, const std::string& token, std::chrono::milliseconds timeout) const {
    return HttpProbe(baseUrl(), timeout)
        .post(path(ws, "leads/generate-reply"), R"({"lead_id":")" + leads_.at(ws) + R"("})", bearer(token));
  }

  HoldingVendor held;

 private:
  std::string lead(const std::string& ws, const std::string& token) const {
    const ProbeReply r =
        probe().post(path(ws, "leads"), R"({"brand_id":"b1","channel":"xhs","nickname":"N"})", bearer(token));
    EXPECT_EQ(r.status, 201) << r.body;
    return data(r).value("id", std::string());
  }

  std::string floodToken_;
  std::map<std::string, std::string> leads_;
};

TEST(OutboundPoolE2E, OneAccountFloodingFromFourWorkspacesLeavesAnotherAccountsGenerationAnswered) {
  FloodedServer s;
  ASSERT_TRUE(s.started);
  const std::vector<std::string> flooded = {"f-1", "f-2", "f-3", "f-4"};
  for (const auto& ws : flooded) s.floodWorkspace(ws);

  // Each workspace's share in turn, each wave settled (held at the host or
  // answered) before the next, then two more calls per workspace: without
  // an account bound the four shares would fill the whole pool.
  std::vector<ProbeReply> replies(flooded.size() * (kModelCallsPerWorkspace + 2));
  std::atomic<std::size_t> answered{0};
  std::vector<std::thread> callers;
  const auto call = [&](const std::string& ws, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      callers.emplace_back([&, ws, at = callers.size()] {
        replies[at] = s.generate(ws, s.floodToken(), 60s);
        ++answered;
      });
    }
    EXPECT_TRUE(waitFor([&] { return s.held.gate->arrived() + answered == callers.size(); }, "a settled wave", 20s))
        << s.held.gate->arrived() << " held, " << answered.load() << " answered of " << callers.size();
  };
  for (const auto& ws : flooded) call(ws, kModelCallsPerWorkspace);
  for (const auto& ws : flooded) call(ws, 2);
  // Only the account's share waits at the host; every other call was told at once.
  EXPECT_EQ(s.held.gate->arrived(), kModelCallsPerAccount);
  EXPECT_EQ(answered, replies.size() - kModelCallsPerAccount);

  // Another account's generation finds a place and is answered by the server's model.
  const ProbeReply other = s.generate("ws-1", s.owner.token, 10s);
  EXPECT_EQ(other.status, 200) << other.body << other.error;
  EXPECT_EQ(data(other).value("reply", std::string()), "from the server's model");

  s.held.gate->open();
  for (auto& t : callers) t.join();
  std::size_t busy = 0;
  for (const ProbeReply& r : replies) {
    if (r.status == 503) {
      expectBusy(r);
      ++busy;
    } else {
      EXPECT_EQ(r.status, 200) << r.body << r.error;
    }
  }
  EXPECT_EQ(busy, replies.size() - kModelCallsPerAccount);
}

// A binding's host that accepts and never answers: the call ends at
// llm.binding_timeout_seconds with the route's answer for a failed model
// call, and the connection to the host is dropped.
TEST(OutboundPoolE2E, AHeldBindingCallEndsAtItsTimeLimitWithTheRoutesFailedModelAnswer) {
  FloodedServer s("  binding_timeout_seconds: 1\n");
  ASSERT_TRUE(s.started);
  s.floodWorkspace("f-1");
  const auto began = std::chrono::steady_clock::now();
  const ProbeReply r = s.generate("f-1", s.floodToken(), 60s);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1s);
  EXPECT_EQ(r.status, 500) << r.body << r.error;
  EXPECT_NE(errorOf(r).find("context deadline exceeded"), std::string::npos) << r.body;
  EXPECT_EQ(s.held.gate->arrived(), 1u);
  EXPECT_TRUE(s.held.vendor.waitForHangUps(1, 20s)) << s.held.vendor.hangUps();
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM usage_events WHERE event_type = 'ai_execution'"), 0);
}

}  // namespace
}  // namespace orbilune::testing
