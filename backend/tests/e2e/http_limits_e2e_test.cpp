// The HTTP server's limits as the real binary applies them: with a descriptor
// limit it cannot raise, a crowd of idle connections does not lock out a
// fresh client; JSON routes refuse bodies too large or nested too deep.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/http_probe.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A loopback connection whose reads give up after 5 s.
class Conn {
 public:
  explicit Conn(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Conn() { ::close(fd_); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
  // The start of whatever answer comes first; "" on a close or a time-out.
  std::string firstBytes() {
    char buf[512];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::string findProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const fs::path candidate = fs::path(std::string(dirs.substr(0, colon))) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return "";
}

TEST(HttpLimitsE2E, AFreshClientIsServedWhileIdleConnectionsCrowdTheDescriptorLimit) {
  constexpr int kCrowd = 1100;
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  lim.rlim_cur = lim.rlim_max;  // this process holds every connection's other end
  if (::setrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur < kCrowd + 200) {
    GTEST_SKIP() << "the test needs more than " << kCrowd + 200 << " descriptors";
  }
  const std::string prlimit = findProgram("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "prlimit is not installed";

  TempServerDir dir;
  dir.makeLogsDir();
  ServerOptions options;
  options.binary = prlimit;  // soft and hard limit alike, so raising cannot help
  options.args = {"--nofile=1024:1024", dir.binary().string()};
  ServerProcess server(dir, options);
  ASSERT_TRUE(server.start());

  const std::string request = "GET /nope HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
  std::vector<std::unique_ptr<Conn>> crowd;
  for (int i = 0; i < kCrowd; ++i) {
    auto& c = crowd.emplace_back(std::make_unique<Conn>(server.port()));
    ASSERT_TRUE(c->connected()) << i;
    // Half send nothing; half go idle after an answer (or are closed first
    // to make room, which is what the budget is for).
    if (i % 2 == 1 && c->send(request)) (void)c->firstBytes();
  }

  const auto t0 = std::chrono::steady_clock::now();
  Conn fresh(server.port());
  ASSERT_TRUE(fresh.connected());
  ASSERT_TRUE(fresh.send(request));
  const std::string answer = fresh.firstBytes();
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 ")) << answer;
  EXPECT_LT(took, 1s);

  ASSERT_TRUE(server.waitForMessage("http: connection budget reached; closing idle connections").has_value());
  int warnings = 0;
  for (const LogLine& line : server.logLines()) {
    if (line.level() == "warn" && line.message().starts_with("http:")) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
}

// JSON routes take the default body limit (the frame's 413), a form on the
// artifact route too; a body nested past the reader's limit is a bad body.
TEST(HttpLimitsE2E, JsonRoutesRefuseLargeAndDeeplyNestedBodies) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const std::string large(2 << 20, ' ');
  const std::string nested(100'000, '[');
  for (const char* path : {"/agents", "/teams", "/api/experiences", "/api/workflows", "/api/agency-agents/import"}) {
    const ProbeReply tooLarge = server.probe().post(path, large);
    EXPECT_EQ(tooLarge.status, 413) << path << tooLarge.error;
    EXPECT_EQ(tooLarge.body, R"({"message":"Request Entity Too Large"})") << path;
    const ProbeReply tooDeep = server.probe().post(path, nested);
    EXPECT_EQ(tooDeep.status, 400) << path << " " << tooDeep.body << tooDeep.error;
  }
  const std::string boundary = "b0undary";
  const std::string form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"description\"\r\n\r\n" +
                           std::string(2 << 20, 'd') + "\r\n--" + boundary + "--\r\n";
  const ProbeReply artifact = server.probe().post("/api/projects/x/artifacts", form,
                                                  {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
  EXPECT_EQ(artifact.status, 413) << artifact.body << artifact.error;
}

// A JSON body sent as a form is still read as JSON by these routes, so it
// takes the JSON limit; only the upload route takes the upload limit.
TEST(HttpLimitsE2E, AJsonBodySentAsAFormTakesTheJsonLimitEverywhereButTheUpload) {
  TempServerDir dir;
  dir.installMigrations();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const std::string boundary = "b0undary";
  const HeaderList form = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
  const std::string json4MiB = R"({"name":")" + std::string(4 << 20, 'j') + R"("})";
  struct Case {
    const char* method;
    const char* path;
  };
  for (const Case& c : {Case{"POST", "/api/saas/workspaces/ws-1/trends/refresh"},
                        Case{"POST", "/api/agency-agents/import"},
                        Case{"POST", "/experiences"},
                        Case{"POST", "/api/experiences"},
                        Case{"POST", "/skills/s1/test/run"},
                        Case{"PUT", "/coordinator/soul"},
                        Case{"POST", "/teams"},
                        Case{"POST", "/projects/p1/agents"},
                        Case{"POST", "/api/projects/p1/artifacts"}}) {
    const ProbeReply r = server.probe().request(c.method, c.path, json4MiB, form);
    EXPECT_EQ(r.status, 413) << c.method << " " << c.path << " " << r.body << r.error;
  }

  const ProbeReply project = server.probe().post("/projects", R"({"name":"P"})");
  ASSERT_EQ(project.status, 201) << project.body;
  const std::string id = nlohmann::json::parse(project.body)["data"]["id"];
  const std::string head = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n";
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  const std::string upload = head + std::string(64'000'000 - head.size() - tail.size(), 'u') + tail;
  ASSERT_EQ(upload.size(), 64'000'000u);
  const ProbeReply stored = server.probe().post("/api/projects/" + id + "/upload", upload, form);
  EXPECT_EQ(stored.status, 201) << stored.body << stored.error;
}

}  // namespace
}  // namespace orbilune::testing
