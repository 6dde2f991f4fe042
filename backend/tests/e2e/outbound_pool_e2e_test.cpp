// Routes that wait on an outside party run on a bounded pool of their own:
// with a vendor that holds every call, a workspace holds at most its share
// of model calls and the server at most the pool's, the next calls are told
// the server is busy, and routes that call out to no one keep answering.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/bounded_wait.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/workspace_seed.h"

namespace orbilune::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPoolThreads = 32;        // the outbound pool
constexpr std::size_t kModelCallsPerWorkspace = 8;

// A vendor whose chat replies wait until the test opens the gate.
struct HoldingVendor {
  HoldingVendor() { vendor.route("POST", kChatPath, heldReply(gate, jsonReply(200, chatCompletion("reply")))); }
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

}  // namespace
}  // namespace orbilune::testing
