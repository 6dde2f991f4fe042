// The language-model settings changed on the running binary: the room
// dialogue moves to the new vendor at once, config.yaml keeps only the
// sealed key, and a restart reads it back.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/ws_test_client.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// The extra pair of braces around the choice makes choices an array with one object in it. The
// token counts 3 and 1 turn up again in the connection test's answer.
std::string vendorCompletion(const std::string& content) {
  return json{{"model", "vendor-model"},
              {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}},
              {"usage", {{"prompt_tokens", 3}, {"completion_tokens", 1}}}}
      .dump();
}

// An OpenAI-format vendor that names itself in every reply.
struct NamedVendor {
  // The handler keeps its own copy of the name, because it runs long after this parameter is gone.
  // It answers whatever it is asked, and the key a caller used is read from the recorded requests
  // instead.
  explicit NamedVendor(std::string name) {
    fake.route("POST", "/v1/chat/completions",
               [name](const RecordedRequest&) { return jsonReply(200, vendorCompletion("from " + name)); });
  }
  FakeHttpServer fake{2};
};

// A file that cannot be opened gives an empty string. A check that some text is absent therefore
// needs another beside it that expected text is present.
std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One chat in room p1; the coordinator's reply text.
std::optional<std::string> chatOnce(uint16_t port, const std::string& text) {
  // Each call opens a new connection. A failed connect or send, or no reply, gives nullopt, which
  // equals no string, so the caller's comparison fails.
  WsTestClient client;
  if (!client.connect(port)) return std::nullopt;
  if (!client.sendText(json{{"type", "chat"}, {"room", "p1"}, {"content", text}}.dump())) return std::nullopt;
  // Frames of other types are passed over until the first ai_reply. The ten seconds apply to each
  // wait for a frame, not to the whole exchange.
  while (auto frame = client.receiveText(std::chrono::seconds(10))) {
    // With exceptions off, text that is not JSON gives a discarded value, which is no object and
    // is skipped.
    const json j = json::parse(*frame, nullptr, false);
    if (j.is_object() && j["type"] == "ai_reply") return j["content"].get<std::string>();
  }
  return std::nullopt;
}

// The skill market: held refused for the whole run.
std::string marketUrl() {
  // Static, so the port stays held until the test program ends and each call gives the same
  // address. The check of the saved file relies on that when it looks for this URL.
  static const DeadEndPort market;
  return market.url("/market");
}

// Besides the vendor, this holds entries the tests never change through the API, such as keep_me
// and the file-only model, to show whether a save keeps what it was not asked to alter.
std::string settingsYaml(const NamedVendor& vendor) {
  return "llm:\n  provider: claude\n  api_key: sk-first-vendor\n  base_url: " + vendor.fake.baseUrl() +
         "\n  models:\n    file-only:\n      temperature: 0.1\n      max_tokens: 64\n      enabled: true\n"
         "sandbox:\n  workspace_dir: ws\n  keep_me: kept\n"
         "market:\n  clawhub_url: " + marketUrl() + "\n";
}

TEST(LLMConfigE2E, NewProviderReachesTheRoomsAndSurvivesARestartSealed) {
  // Declared before the server, so both vendors are still there while it shuts down.
  NamedVendor first("first"), second("second");
  TempServerDir dir(settingsYaml(first));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();

  // Provider names are matched by exact case: OpenAI is refused here, while openai is accepted
  // below.
  const auto refused = api.put("/config/llm", R"({"provider":"OpenAI"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"error":"unsupported provider"})");

  const auto changed = api.put(
      "/config/llm",
      json{{"provider", "openai"}, {"base_url", second.fake.baseUrl()}, {"api_key", "sk-test-123456789"}}.dump());
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(json::parse(changed.body)["message"], "LLM config updated and provider refreshed.");
  // There is no restart between the change and this chat, so the answer has to come from the
  // provider as just replaced. The first vendor's empty request list shows that nothing went to
  // the old address.
  EXPECT_EQ(chatOnce(dir.port(), "hello"), "from second");
  ASSERT_FALSE(second.fake.requests().empty());
  EXPECT_EQ(second.fake.requests().back().header("Authorization"), "Bearer sk-test-123456789");
  EXPECT_TRUE(first.fake.requests().empty());

  const std::string file = readText(dir.configPath());
  // The key must not be in the file as plain text, and the sealed prefix shows that it was stored
  // in another form and not simply dropped.
  EXPECT_EQ(file.find("sk-test-123456789"), std::string::npos) << file;
  EXPECT_NE(file.find("sealed:v1:"), std::string::npos) << file;
  for (const std::string& kept : {std::string("keep_me: kept"), "clawhub_url: " + marketUrl(), std::string("file-only:"),
                                 std::string("port:")}) {
    EXPECT_NE(file.find(kept), std::string::npos) << kept << "\n" << file;
  }

  // GET hands out the mask; sending it back keeps the key.
  const json shown = json::parse(api.get("/config/llm").body);
  // The mask is the first four characters, three dots and the last four.
  EXPECT_EQ(shown["api_key"], "sk-t...6789");
  EXPECT_EQ(shown["sandbox"]["workspace_dir"], "ws");
  // If the mask were taken for a new key, the vendor would receive it as the bearer token after
  // the restart. The check there on the full key rules that out.
  EXPECT_EQ(api.put("/config/llm", json{{"api_key", shown["api_key"]}, {"default_model", "m2"}}.dump()).status, 200);
  EXPECT_EQ(server.stop(), 0);

  // The same directory is used again, so the new process has only the saved files to go by, and it
  // must unseal the key to send it to the vendor.
  ASSERT_TRUE(server.start());
  EXPECT_EQ(chatOnce(dir.port(), "again"), "from second");
  EXPECT_EQ(second.fake.requests().back().header("Authorization"), "Bearer sk-test-123456789");
  const json afterRestart = json::parse(server.probe().get("/config/llm").body);
  EXPECT_EQ(afterRestart["provider"], "openai");
  EXPECT_EQ(afterRestart["default_model"], "m2");
  EXPECT_EQ(server.stop(), 0);
}

TEST(LLMConfigE2E, ConnectionTestAndAFileDeletedWhileRunning) {
  NamedVendor vendor("vendor");
  TempServerDir dir(settingsYaml(vendor));
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();

  // The values to try come from the request, not from the running settings, which still name
  // claude and another key.
  const auto tested = api.post("/config/llm/test", json{{"provider", "openai"},
                                                        {"api_key", "sk-probe"},
                                                        {"base_url", vendor.fake.baseUrl()}}.dump());
  EXPECT_EQ(tested.status, 200);
  // The whole text is compared, so key order counts. The vendor's prompt_tokens and
  // completion_tokens appear as input_tokens and output_tokens.
  EXPECT_EQ(tested.body, R"({"message":"LLM connection successful","response":{"content":"from vendor",)"
                         R"("input_tokens":3,"model":"vendor-model","output_tokens":1},"success":true})");

  // With no file left, the next PUT has to create one, not edit one.
  dir.removeConfig();
  // Inside the test's tree: the server may make the directory.
  const std::string sandboxDir = (dir.root() / "x").string();
  // The blanks around the path must be gone from the reply, the file and the log message alike.
  const auto sandbox = api.put("/config/sandbox", json{{"workspace_dir", "  " + sandboxDir + "  "}}.dump());
  EXPECT_EQ(sandbox.status, 200);
  EXPECT_EQ(json::parse(sandbox.body)["workspace_dir"], sandboxDir);
  ASSERT_TRUE(std::filesystem::exists(dir.configPath()));
  EXPECT_NE(readText(dir.configPath()).find("workspace_dir: " + sandboxDir), std::string::npos);
  EXPECT_TRUE(server.waitForMessage("Sandbox directory updated to: " + sandboxDir));

  // Deleted a second time, now for the other route. The new file gets the changed model, and the
  // key known only from the deleted settings must not appear in it as plain text.
  std::filesystem::remove(dir.configPath());
  EXPECT_EQ(api.put("/config/llm", R"({"default_model":"m3"})").status, 200);
  const std::string created = readText(dir.configPath());
  EXPECT_NE(created.find("default_model: m3"), std::string::npos) << created;
  EXPECT_EQ(created.find("sk-first-vendor"), std::string::npos) << created;
  EXPECT_EQ(server.stop(), 0);
  for (const auto& line : server.stdoutLines()) EXPECT_EQ(line.find("sk-first-vendor"), std::string::npos) << line;
}

// A seal key file that holds no key: PUT /config/llm is answered at once
// with a 500 naming no path, a second one too (a FIFO holds no call behind
// it), other routes still answer, and SIGINT stops the server.
TEST(LLMConfigE2E, ABadSealKeyFileIsAnsweredAtOnceWithoutItsPath) {
  struct Case {
    const char* name;
    // Returns void because ASSERT_EQ, used in the first maker, works only in such functions. A
    // failure there leaves the maker, not the test.
    std::function<void(const std::filesystem::path&)> make;
    std::string why;
  };
  // The FIFO and the directory are refused for their kind, the regular file for its length: it
  // holds 5 bytes where 32 are needed.
  const Case cases[] = {
      {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "cannot be read: not a regular file"},
      {"short file", [](const std::filesystem::path& p) { std::ofstream(p) << "short"; }, "is not a 32-byte key"},
      {"directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
       "cannot be read: not a regular file"},
  };
  NamedVendor vendor("vendor");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempServerDir dir(settingsYaml(vendor));
    // The bad key is put in place before the server starts, and only its parent directories are
    // made here, because the last step is each case's own.
    const std::filesystem::path key = dir.xdgDir() / "orbilune" / "seal.key";
    std::filesystem::create_directories(key.parent_path());
    c.make(key);
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    // Short enough that a call held in the key file's open fails the test.
    const HttpProbe api(server.baseUrl(), std::chrono::seconds(5));
    const std::string body = json{{"api_key", "sk-new-key-123456"}}.dump();
    for (int call = 0; call < 2; ++call) {
      const auto saved = api.put("/config/llm", body);
      EXPECT_EQ(saved.status, 500) << saved.error;
      // The reason tells the user what is wrong, while the two checks after it keep both the
      // directory and the file name out of the answer.
      EXPECT_NE(saved.body.find("seal key file " + c.why), std::string::npos) << saved.body;
      EXPECT_EQ(saved.body.find(dir.root().string()), std::string::npos) << saved.body;
      EXPECT_EQ(saved.body.find("seal.key"), std::string::npos) << saved.body;
    }
    EXPECT_EQ(api.get("/config/llm").status, 200);
    EXPECT_EQ(server.stop(), 0);
    // The path is kept out of the server's standard output as well as the reply.
    for (const auto& line : server.stdoutLines()) EXPECT_EQ(line.find(key.string()), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace orbilune::testing
