// Work that ends with its caller, through the real binary: a connection test
// whose caller hangs up closes its call to the vendor, and /health answers
// while every worker waits on a vendor that never replies.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/bounded_wait.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// The binary's pool for routes that call outward (the connection test is
// one): 32 workers and no queue.
constexpr std::size_t kWorkers = 32;

// A caller on a loopback connection that sends one request and may hang up
// before the answer.
class Caller {
 public:
  explicit Caller(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Caller() { hangUp(); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  bool post(std::string_view path, std::string_view body) {
    const std::string bytes = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                              "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + std::string(body);
    return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  void hangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::string completion(const std::string& content) {
  return json{{"model", "vendor-model"},
              {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}},
              {"usage", {{"prompt_tokens", 3}, {"completion_tokens", 1}}}}
      .dump();
}

struct HeldVendor {
  HeldVendor() {
    fake.route("POST", "/v1/chat/completions", heldReply(gate, jsonReply(200, completion("OK"))));
  }
  std::string testBody() const {
    return json{{"provider", "openai"}, {"api_key", "sk-probe"}, {"base_url", fake.baseUrl()}}.dump();
  }
  std::shared_ptr<ReplyGate> gate = std::make_shared<ReplyGate>();
  FakeHttpServer fake{2};
};

std::string marketYaml() {
  static const DeadEndPort market;
  return "market:\n  clawhub_url: " + market.url("/market") + "\n";
}

TEST(CallerGoneE2E, AConnectionTestWhoseCallerHangsUpClosesItsVendorCall) {
  HeldVendor vendor;
  TempServerDir dir(marketYaml());
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());

  Caller caller(dir.port());
  ASSERT_TRUE(caller.post("/config/llm/test", vendor.testBody()));
  ASSERT_TRUE(vendor.fake.waitForRequests(1, kEventLimit)) << "the test call never reached the vendor";
  caller.hangUp();
  // The call has no time limit of its own: only its caller's going ends it
  // while the vendor holds the reply, however long the server takes to see it.
  EXPECT_TRUE(vendor.fake.waitForHangUps(1, kEventLimit)) << "the vendor call outlived its caller";

  // The next caller that stays is answered once the vendor is.
  vendor.gate->open();
  const auto tested = server.probe().post("/config/llm/test", vendor.testBody());
  EXPECT_EQ(tested.status, 200) << tested.body;
  EXPECT_EQ(server.stop(), 0);
}

TEST(CallerGoneE2E, HealthAnswersWhileEveryWorkerWaitsAndTheCallsEndWithTheirCallers) {
  HeldVendor vendor;
  TempServerDir dir(marketYaml());
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());

  // One more than the workers: the last is refused as busy.
  std::vector<std::unique_ptr<Caller>> callers;
  for (std::size_t i = 0; i < kWorkers + 1; ++i) {
    callers.push_back(std::make_unique<Caller>(dir.port()));
    ASSERT_TRUE(callers.back()->post("/config/llm/test", vendor.testBody())) << "caller " << i;
  }
  ASSERT_TRUE(vendor.fake.waitForRequests(kWorkers, kEventLimit)) << "every worker's call at the vendor";

  // /health takes no worker: on one it would be refused, or wait until the
  // callers go.
  const auto health = HttpProbe(server.baseUrl(), kEventLimit).get("/health");
  EXPECT_EQ(health.status, 200) << health.error;

  // Every caller goes: every vendor call closes, and the refused one never
  // started.
  for (auto& c : callers) c->hangUp();
  EXPECT_TRUE(vendor.fake.waitForHangUps(kWorkers, kEventLimit)) << "hang-ups seen: " << vendor.fake.hangUps();
  vendor.gate->open();
  const auto tested = server.probe().post("/config/llm/test", vendor.testBody());
  EXPECT_EQ(tested.status, 200) << tested.body;
  EXPECT_EQ(vendor.fake.requests().size(), kWorkers + 1) << "the refused call reached the vendor";
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
