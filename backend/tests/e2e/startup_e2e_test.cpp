// Start-up and shutdown of the real binary: configuration lookup, the
// console warning, the JSON log, a taken port and signals.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;

// Runs the server binary through start-up and shutdown under different configurations and judges
// it by its exit status, stderr and log. Tests that expect a working server call start() and may
// then send requests; those where the configuration is broken or the port cannot be had only
// launch the process and wait for its exit or a log line. Log lines stay readable after the
// process has stopped, which the checks on shutdown order rely on. This helper reads the log file
// for comparison with stdout.
std::vector<std::string> fileLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool hasWarningBlock(const ServerProcess& s) {
  const auto lines = s.stderrLines();
  // rfind with position 0 can match only at the start of the line, so this is a prefix test.
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.rfind("⚠️  LLM API Key", 0) == 0; });
}

TEST(StartupE2E, LogLinesAreIdenticalOnStdoutAndInTheFile) {
  TempServerDir dir;
  dir.makeLogsDir();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.waitForMessage("server listening"));
  // Stopped before the comparison, so that neither the file nor stdout gains lines while they are
  // compared.
  ASSERT_EQ(server.stop(), 0);

  std::vector<std::string> stdoutJson;
  for (const LogLine& l : server.logLines()) {
    // Lines on stdout that are not JSON are left out, as they have no counterpart expected in the
    // file.
    if (l.json) stdoutJson.push_back(l.raw);
  }
  const auto fromFile = fileLines(dir.cfgDir() / "logs" / "orbilune.log");
  ASSERT_FALSE(fromFile.empty());
  EXPECT_EQ(fromFile, stdoutJson);

  for (const LogLine& l : server.logLines()) {
    if (!l.json) continue;
    // Level, time and message are the least a line can have; the check also keeps the index size()
    // - 2 valid.
    ASSERT_GE(l.fields.size(), 3u) << l.raw;
    EXPECT_EQ(l.fields.front().first, "level") << l.raw;
    EXPECT_EQ(l.fields[l.fields.size() - 2].first, "time") << l.raw;
    EXPECT_EQ(l.fields.back().first, "message") << l.raw;
  }
  const auto starting = server.waitForMessage("orbilune server starting");
  ASSERT_TRUE(starting);
  EXPECT_EQ(starting->level(), "info");
  EXPECT_EQ(starting->field("port"), std::to_string(dir.port()));
}

TEST(StartupE2E, WithoutLogsDirectoryOneWarningAndNoFile) {
  TempServerDir dir;
  // makeLogsDir() was not called, so the log file cannot be opened. The server goes on with the
  // console alone and does not create the directory itself.
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const auto lines = server.logLines();
  const auto warns = std::count_if(lines.begin(), lines.end(), [](const LogLine& l) {
    return l.message() == "无法创建日志文件，将仅使用控制台输出";
  });
  EXPECT_EQ(warns, 1);
  const auto warn = server.waitForMessage("无法创建日志文件，将仅使用控制台输出");
  ASSERT_TRUE(warn);
  EXPECT_EQ(warn->level(), "warn");
  EXPECT_TRUE(warn->field("error").has_value());
  EXPECT_FALSE(fs::exists(dir.cfgDir() / "logs"));
  EXPECT_EQ(server.stop(), 0);
}

TEST(StartupE2E, MalformedConfigStopsWithStatusOne) {
  TempServerDir dir;
  dir.writeRawConfig("server:\n  port: abc\n");
  ServerProcess server(dir);
  // Launched rather than started, because this process exits without ever answering a request.
  ASSERT_TRUE(server.launch());
  EXPECT_EQ(server.waitExit(), 1);
  const std::string expected = "failed to load config from " + dir.configPath().string() + ": ";
  EXPECT_EQ(server.stderrText().rfind(expected, 0), 0u) << server.stderrText();
}

TEST(StartupE2E, MissingKeyWarningUnlessTheEnvironmentHasOne) {
  {
    TempServerDir dir;
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(hasWarningBlock(server)) << server.stderrText();
    // The nine lines start with an empty one and end with one.
    const auto lines = server.stderrLines();
    // Guards the fixed indexes below, the highest being 8.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[8], "");
    // Nothing follows the colon because this configuration names no model.
    EXPECT_EQ(lines[5], "   当前 provider: openai, 模型: ");
    server.stop();
  }
  {
    TempServerDir dir;
    ServerOptions opts;
    opts.env["ORBILUNE_LLM_API_KEY"] = "sk-test";
    ServerProcess server(dir, opts);
    ASSERT_TRUE(server.start());
    EXPECT_FALSE(hasWarningBlock(server)) << server.stderrText();
    server.stop();
  }
}

TEST(StartupE2E, BinaryInCmdDirectoryUsesParentConfig) {
  TempServerDir dir;
  dir.removeConfig();
  // The only configuration left lies in the root, one level above the binary in cmd/, so a
  // successful start already shows that the parent was searched.
  dir.writeFile("config.yaml", serverConfigYaml(dir.port(), ""));
  ServerOptions opts;
  opts.binary = dir.installBinary("cmd");
  ServerProcess server(dir, opts);
  ASSERT_TRUE(server.start());
  const auto starting = server.waitForMessage("orbilune server starting");
  ASSERT_TRUE(starting);
  // The expected path is made canonical because the temporary directory may be reached through a
  // symbolic link.
  EXPECT_EQ(starting->field("config_dir"), fs::canonical(dir.root()).string());
  server.stop();
}

TEST(StartupE2E, CommandLinePortIsIgnored) {
  TempServerDir dir;
  ServerOptions opts;
  opts.args = {"--port", "9090"};
  ServerProcess server(dir, opts);
  ASSERT_TRUE(server.start());  // answers on the port of config.yaml
  const auto listening = server.waitForMessage("server listening");
  ASSERT_TRUE(listening);
  EXPECT_EQ(listening->field("addr"), "127.0.0.1:" + std::to_string(dir.port()));
  EXPECT_EQ(server.stop(), 0);
}

// Holds a listening socket on a loopback port for the test's lifetime.
class PortHolder {
 public:
  PortHolder() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind; getsockname then tells
    // which. Listening on it is what makes the port taken for the server.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // The socket address holds the port in network byte order.
    port_ = ntohs(addr.sin_port);
  }
  ~PortHolder() { ::close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port the listener cannot have (taken, or beyond TCP's range) stops the
// listener, not the process: it waits for a signal.
TEST(StartupE2E, TakenPortLeavesTheProcessUpUntilASignal) {
  PortHolder holder;
  struct Case {
    const char* name;
    std::string port;
    const char* errorHas;  // "" when any error will do
  };
  // The second number is 4294967296 + 8080, so a port cut down to 32 or 16 bits would become a
  // usable 8080 instead of an error.
  const Case cases[] = {{"taken", std::to_string(holder.port()), ""},
                        {"outside the TCP range", "4294975376", "invalid port"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempServerDir dir;
    dir.writeRawConfig("server:\n  host: 127.0.0.1\n  port: " + c.port + "\n");
    ServerProcess server(dir);
    ASSERT_TRUE(server.launch());
    const auto stopped = server.waitForMessage("server stopped");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->level(), "info");
    ASSERT_TRUE(stopped->field("error").has_value());
    // An empty errorHas is found at position 0, so the check passes with any text.
    EXPECT_NE(stopped->field("error")->find(c.errorHas), std::string::npos) << *stopped->field("error");
    EXPECT_EQ(server.stop(SIGINT), 0);
    // Only a process that waited for the signal logs the shutdown after the
    // listener's failure.
    std::vector<std::string> messages;
    for (const LogLine& l : server.logLines()) messages.push_back(l.message());
    const auto failed = std::find(messages.begin(), messages.end(), "server stopped");
    // The search begins at the failure, so a shutdown line logged earlier would not count. Had the
    // failure line been absent, both iterators would be the end and the assertion below would stop
    // the test.
    const auto shutting = std::find(failed, messages.end(), "shutting down server...");
    ASSERT_NE(shutting, messages.end());
    // The same message has to come a second time, after the shutdown began.
    EXPECT_NE(std::find(shutting, messages.end(), "server stopped"), messages.end());
  }
}

TEST(StartupE2E, SealedKeyThatCannotBeUnsealedIsDroppedWithAWarning) {
  TempServerDir dir("llm:\n  api_key: \"sealed:v1:bm90LWEtcmVhbC1zZWFsZWQtdmFsdWUtYXQtYWxs\"\n");
  // A key that cannot be unsealed does not stop start-up.
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  // The key is treated as missing, and nothing prints the sealed text.
  EXPECT_TRUE(hasWarningBlock(server)) << server.stderrText();
  bool warned = false;
  for (const LogLine& l : server.logLines()) {
    // Looks for just the beginning of the sealed text, so a shortened print of it would be caught
    // too.
    EXPECT_EQ(l.raw.find("bm90LWEtcmVhbC1zZWFsZWQ"), std::string::npos) << l.raw;
    if (l.level() == "warn" && l.message().find("llm.api_key") != std::string::npos) warned = true;
  }
  EXPECT_TRUE(warned);
  EXPECT_EQ(server.stderrText().find("bm90LWEtcmVhbC1zZWFsZWQ"), std::string::npos);
  EXPECT_EQ(server.stop(), 0);
}

TEST(StartupE2E, WildcardOriginIsAnnouncedAndAdmitsEveryOrigin) {
  TempServerDir dir("server:\n  allowed_origins: [\"*\"]\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const auto lines = server.logLines();
  // Exactly one warning is expected, not one per place that reads the setting.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const LogLine& l) {
                            return l.level() == "warn" && l.message().find("allowed_origins") != std::string::npos;
                          }),
            1);
  const ProbeReply r = server.probe().options("/x", {{"Origin", "https://evil.example"}});
  // The answer repeats the request's own origin instead of sending "*".
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "https://evil.example");
  EXPECT_EQ(server.stop(), 0);
}

TEST(StartupE2E, InterruptShutsDownInOrderWithStatusZero) {
  // Both signals must lead to the same orderly end, each tested on a fresh directory and process.
  for (int sig : {SIGINT, SIGTERM}) {
    TempServerDir dir;
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.stop(sig), 0) << "signal " << sig;
    std::vector<std::string> messages;
    for (const LogLine& l : server.logLines()) messages.push_back(l.message());
    const auto shutting = std::find(messages.begin(), messages.end(), "shutting down server...");
    ASSERT_NE(shutting, messages.end());
    // Searched from the shutdown line onward, so the listener has to end after the shutdown began,
    // not before.
    EXPECT_NE(std::find(shutting, messages.end(), "server stopped"), messages.end());
  }
}

}  // namespace
}  // namespace orbilune::testing
