/*
 * Sends requests to the LLM and sandbox settings routes over in-process HTTP and checks what they
 * leave behind in the reply, the live configuration, the YAML file and the subscribers of the live
 * settings. A test builds an LLMSettings from a stored() configuration, sends JSON through call()
 * or callJson(), and reads the state back through live(), liveSandbox(), fileText(), loadFile() or
 * handOvers. Vendor plays the remote chat API and records its requests, so a test can tell which
 * key was sent, or that no request went out. Harnesses built inside a loop start afresh, while
 * vendors declared outside it keep their requests across the cases.
 */
#include "internal/handler/llm_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/llm/shared_llm_config.h"
#include "internal/handler/services.h"
#include "internal/service/settings/llm_settings_service.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;
using nlohmann::json;
using service::settings::isMaskedAPIKey;
using service::settings::LLMSettingsService;
using service::settings::maskAPIKey;
using service::settings::supportedProviders;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::RecordedRequest;

// The model name and the token counts are distinctive so that the connection test can find them
// again in its own reply, where they appear as input_tokens and output_tokens.
std::string completion(const std::string& content) {
  return json{{"model", "vendor-model"},
              {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}},
              {"usage", {{"prompt_tokens", 7}, {"completion_tokens", 2}}}}
      .dump();
}

// An OpenAI-format vendor that answers every chat with "OK".
struct Vendor {
  Vendor() { fake.route("POST", "/v1/chat/completions", orbilune::testing::jsonReply(200, completion("OK"))); }
  // Looks at the latest request alone; nullopt means that no request has arrived, which differs
  // from a request with an unexpected header.
  std::optional<std::string> lastAuthorization() const {
    const auto seen = fake.requests();
    if (seen.empty()) return std::nullopt;
    return seen.back().header("Authorization");
  }
  FakeHttpServer fake{2};
};

// Differs from the block stored() builds, so a test can tell file values from live ones after a
// write-back. Port, quota, market URL, keep_me and the file-only model exist here alone; the
// comment line and not-a-table are there to be lost.
constexpr std::string_view kFileYaml =
    "# settings\n"
    "server:\n"
    "  port: 9999\n"
    "llm:\n"
    "  provider: openai\n"
    "  quota_limit: 5\n"
    "  models:\n"
    "    file-only: {temperature: 0.2, max_tokens: 100, enabled: false}\n"
    "    not-a-table: 3\n"
    "sandbox:\n"
    "  workspace_dir: ./old\n"
    "  keep_me: yes-really\n"
    "market:\n"
    "  clawhub_url: http://market.local\n";

// One notification from the live settings. Sharing ownership of the provider lets a test chat
// through it after the update has finished.
struct HandOver {
  std::shared_ptr<llm::LLMProvider> provider;
  std::string model;
};

// The handler over a live block, with config.yaml in a temp dir, every
// provider the live settings take recorded and the routes served in-process.
class LLMSettings {
 public:
  // The live block starts from initial, not from the file, which is written in the body once the
  // service exists. The environment lookup answers every name with an empty string, so variables
  // of the machine cannot reach the provider factory.
  explicit LLMSettings(llm::LLMConfig initial, std::string_view fileYaml = kFileYaml)
      : sealer_(std::make_shared<platform::sealer::SecretSealer>(dir_.path() / "seal.key")),
        live_(std::make_shared<llm::SharedLLMConfig>(std::move(initial))),
        factory_(std::make_shared<llm::ProviderFactory>(
            live_, platform::Logger(),
            llm::FactoryEnvironment{[](std::string_view) { return std::string(); }, platform::Endpoints::defaults()})),
        settings_(std::make_shared<llm::LiveSettings>(live_, llm::LiveSettings::Model{}, "./old")),
        handler_(std::make_shared<LLMSettingsService>(live_, factory_,
                                                      LLMSettingsService::Options{.logger = platform::Logger(),
                                                                                  .sealer = sealer_,
                                                                                  .configFilePath = configPath(),
                                                                                  .live = settings_})),
        handedOver_(settings_->subscribe(
            [this](const llm::LiveSettings::Model& m) { handOvers.push_back({m.provider, m.defaultModel}); })) {
    // The order matters here: the file must exist before a request can merge into it, and the
    // routes must be in the router before the server starts on it.
    EXPECT_TRUE(platform::fs::writeFileAtomic(configPath(), fileYaml));
    Services services(config_);
    services.llmSettings = handler_;
    registerLLMConfigRoutes(router_, services);
    server_.emplace(router_);
  }

  // Without a body argument none is passed on, whereas "" passes an empty one; the refusal cases
  // depend on sending the latter.
  http::testing::Reply call(const std::string& method, const std::string& path,
                            std::optional<std::string> body = std::nullopt) {
    return client_.request(method, server_->url(path), {"Content-Type: application/json"}, body);
  }
  // Text that is not JSON gives a discarded value instead of an exception.
  json callJson(const std::string& method, const std::string& path, std::optional<std::string> body = std::nullopt) {
    const auto reply = call(method, path, std::move(body));
    return json::parse(reply.body, nullptr, false);
  }

  // A copy taken at the time of the call; later updates do not show in it.
  llm::LLMConfig live() const { return live_->snapshot(); }
  std::filesystem::path configPath() const { return dir_.path() / "config.yaml"; }
  // A file that cannot be read gives "", the same as an empty one.
  std::string fileText() const { return platform::fs::readFile(configPath()).value_or(""); }
  // Reads the file with the loader of the application and the sealer that the service writes with,
  // so a sealed key comes back in the clear. A failed load is recorded and a default Config
  // returned, which lets the remaining checks run.
  config::Config loadFile() const {
    auto loaded = config::Load(configPath(), sealer_.get());
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().message());
    return loaded.value_or(config::Config{});
  }
  const platform::sealer::SecretSealer& sealer() const { return *sealer_; }

  // The sandbox directory every reader of the live settings sees.
  std::string liveSandbox() const { return settings_->sandboxDir(); }

  // Filled by the subscription, one entry per notification. Subscribing adds no entry by itself,
  // which the tests expecting an empty list rely on.
  std::vector<HandOver> handOvers;

 private:
  // Members are built in the order declared here, and the order carries the dependencies: the key
  // file and config path need dir_, the factory needs live_, the service needs the factory, sealer
  // and settings. Moving one above what it uses would read an object not yet built.
  orbilune::testing::TempDir dir_;
  std::shared_ptr<platform::sealer::SecretSealer> sealer_;
  std::shared_ptr<llm::SharedLLMConfig> live_;
  std::shared_ptr<llm::ProviderFactory> factory_;
  std::shared_ptr<llm::LiveSettings> settings_;
  std::shared_ptr<LLMSettingsService> handler_;
  // Its callback writes to handOvers through this. handOvers is declared earlier, so it is
  // destroyed after the subscription.
  llm::LiveSettings::Subscription handedOver_;
  config::Config config_;
  http::Router router_;
  // Optional because it can be started no earlier than the constructor body, when the routes are
  // in place.
  std::optional<http::testing::TestServer> server_;
  http::testing::Client client_;
};

// The starting live block. Calling it again with the same arguments gives the expected value for
// tests that assert nothing changed.
llm::LLMConfig stored(std::string provider, std::string key, std::string baseURL = "") {
  llm::LLMConfig cfg;
  cfg.provider = std::move(provider);
  cfg.api_key = std::move(key);
  cfg.base_url = std::move(baseURL);
  cfg.default_model = "m-default";
  cfg.models = {{"default", {0.7, 2048, true}}};
  return cfg;
}

TEST(LLMProviders, FourteenRowsFromTheRelayToCustom) {
  LLMSettings s(stored("openai", "k"));
  const json body = s.callJson("GET", "/config/llm/providers");
  ASSERT_TRUE(body.contains("providers"));
  std::vector<std::string> ids;
  for (const auto& row : body["providers"]) ids.push_back(row["id"]);
  // The order is part of the check, and the index lookups below depend on it: 0 is orbilune, 1
  // openai, 11 ollama and 13 custom.
  EXPECT_EQ(ids, (std::vector<std::string>{"orbilune", "openai", "claude", "deepseek", "qwen", "kimi", "glm", "spark",
                                           "ernie", "volcengine", "minimax", "ollama", "lmstudio", "custom"}));
  EXPECT_EQ(body["providers"][0]["name"], "OrbiLune 内置中转站");
  const std::string relayHost = "gateway.orbilune.com";
  EXPECT_EQ(body["providers"][0]["description"], "系统内置 " + relayHost + " 模型中转站");
  EXPECT_EQ(body["providers"][13]["description"], "用户自定义完整请求端点，不自动拼接路径");
  EXPECT_EQ(body["providers"][1]["supports"], (json{"streaming", "function_calling", "vision"}));
  EXPECT_EQ(body["providers"][11]["supports"], (json{"streaming", "local"}));
  // The prefix {"providers":[ is 14 characters long, so the first row starts at offset 14. This
  // pins compact output with id ahead of name, which the parsed comparison cannot see.
  EXPECT_EQ(s.call("GET", "/config/llm/providers").body.find(R"({"id":"orbilune","name":)"), 14u);
}

TEST(LLMConfigRead, MasksTheKeyByLengthAndShowsTheSandbox) {
  // Up to 8 characters the key is hidden whole; from 9 on the first and last four show.
  // "abcdefghi" becomes "abcd...fghi", leaving out just the "e".
  const struct {
    std::string key;
    std::string shown;
  } cases[] = {{"", ""}, {"k", "****"}, {"12345678", "****"}, {"abcdefghi", "abcd...fghi"},
               {"sk-test-123456789", "sk-t...6789"}};
  for (const auto& c : cases) {
    LLMSettings s(stored("openai", c.key, "http://vendor.local"));
    const auto reply = s.call("GET", "/config/llm");
    EXPECT_EQ(reply.status, 200);
    const json body = json::parse(reply.body);
    EXPECT_EQ(body["api_key"], c.shown) << c.key;
    // Short keys are left out because they can match unrelated text: "" is found in any string,
    // and "k" occurs in "workspace_dir".
    if (c.key.size() > 8) {
      EXPECT_EQ(reply.body.find(c.key), std::string::npos) << c.key;
    }
    // Comparing the raw text also fixes the field order, which a parsed comparison would ignore.
    EXPECT_EQ(reply.body,
              R"({"api_key":")" + c.shown +
                  R"(","base_url":"http://vendor.local","default_model":"m-default",)"
                  R"("models":{"default":{"temperature":0.7,"max_tokens":2048,"enabled":true}},)"
                  R"("provider":"openai","sandbox":{"workspace_dir":"./old"}})");
  }
}

TEST(LLMConfigRead, TellsTheMaskedFormsApart) {
  // Four stars count as masked once the surrounding blanks are gone, and so does text containing
  // three dots. Three or five stars, or two dots, are taken as a real key.
  for (const char* masked : {"****", "  ****\t", "abcd...fghi", "..."}) EXPECT_TRUE(isMaskedAPIKey(masked)) << masked;
  for (const char* plain : {"", "***", "*****", "sk-123", "a..b"}) EXPECT_FALSE(isMaskedAPIKey(plain)) << plain;
}

TEST(LLMConfigUpdate, WrongCaseProviderChangesNothing) {
  LLMSettings s(stored("claude", "old-key"));
  const std::string before = s.fileText();
  // Provider names are matched by case. The body also carries a usable key and URL, which shows
  // that the provider is checked before the other fields are applied.
  const auto reply = s.call("PUT", "/config/llm", R"({"provider":"OpenAI","api_key":"new-key","base_url":"http://x"})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, R"({"error":"unsupported provider"})");
  EXPECT_EQ(s.live(), stored("claude", "old-key"));
  EXPECT_TRUE(s.handOvers.empty());
  EXPECT_EQ(s.fileText(), before);
}

TEST(LLMConfigUpdate, NewProviderReachesTheLiveSettingsOnceAndTheFileHoldsOnlyTheSealedKey) {
  Vendor fake2;
  LLMSettings s(stored("claude", "old-key"));
  const auto reply = s.call("PUT", "/config/llm",
                            json{{"provider", "openai"}, {"base_url", fake2.fake.baseUrl()},
                                 {"api_key", "sk-test-123456789"}}.dump());
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"message":"LLM config updated and provider refreshed.","sandbox_dir":"./old","success":true})");

  // Several fields change in one request, yet subscribers hear of it once. This is an ASSERT
  // because the next lines index the first entry.
  ASSERT_EQ(s.handOvers.size(), 1u);
  EXPECT_EQ(s.handOvers[0].model, "m-default");
  llm::ChatRequest chat;
  chat.Messages = {{"user", "hi"}};
  // Chatting through the provider that was handed over proves that it was built with the new key
  // and URL, not with the old claude settings.
  ASSERT_TRUE(s.handOvers[0].provider->Chat(platform::Context::Background(), chat));
  EXPECT_EQ(fake2.lastAuthorization(), "Bearer sk-test-123456789");

  const std::string file = s.fileText();
  // The plain key must be missing from the text, yet loading with the sealer has to give it back.
  EXPECT_EQ(file.find("sk-test-123456789"), std::string::npos) << file;
  const config::Config loaded = s.loadFile();
  EXPECT_EQ(loaded.llm.api_key, "sk-test-123456789");
  EXPECT_EQ(loaded.llm.provider, "openai");
  EXPECT_EQ(loaded.llm.base_url, fake2.fake.baseUrl());
  EXPECT_EQ(loaded.llm.default_model, "m-default");
  // The request does not mention the quota, port or market URL; they survive because the update is
  // merged into the existing file.
  EXPECT_EQ(loaded.llm.quota_limit, 5);
  EXPECT_EQ(loaded.server.port, 9999);
  EXPECT_EQ(loaded.market.clawhub_url, "http://market.local");
  EXPECT_EQ(loaded.sandbox.workspace_dir, "./old");
  // A key the config structure may not know is checked in the raw text, since loading would not
  // show it.
  EXPECT_NE(file.find("keep_me: yes-really"), std::string::npos) << file;
  // The written models are the union of both sides: default comes from the live block, file-only
  // from the file.
  const std::map<std::string, llm::ModelConfig> models{{"default", {0.7, 2048, true}},
                                                       {"file-only", {0.2, 100, false}}};
  EXPECT_EQ(loaded.llm.models, models) << file;
  // What the rewrite loses: a model entry that is not a mapping, and the YAML comments.
  EXPECT_EQ(file.find("not-a-table"), std::string::npos) << file;
  EXPECT_EQ(file.find("# settings"), std::string::npos);
  // The top-level keys come out in alphabetical order, although server stood first and sandbox
  // stood before market in the original text.
  EXPECT_LT(file.find("llm:"), file.find("market:"));
  EXPECT_LT(file.find("market:"), file.find("sandbox:"));
  EXPECT_LT(file.find("sandbox:"), file.find("server:"));
}

TEST(LLMConfigUpdate, MaskedOrEmptyKeyKeepsTheStoredOne) {
  // A client that read the settings holds the masked key and may send it back; storing that would
  // destroy the real one. "sk-t...6789" is the mask of the key used here. A body of null counts as
  // an empty object.
  for (const char* body : {R"({"api_key":"****"})", R"({"api_key":"sk-t...6789"})", R"({"api_key":""})", "{}",
                           "null"}) {
    LLMSettings s(stored("openai", "sk-test-123456789"));
    EXPECT_EQ(s.call("PUT", "/config/llm", body).status, 200) << body;
    EXPECT_EQ(s.live().api_key, "sk-test-123456789") << body;
    // The starting file has no api_key, so finding it here shows that even an empty update writes
    // the live block back.
    EXPECT_EQ(s.loadFile().llm.api_key, "sk-test-123456789") << body;
  }
}

TEST(LLMConfigUpdate, ModelsAndSandboxChangeOnlyWhenGiven) {
  const struct {
    std::string body;
    std::map<std::string, llm::ModelConfig> models;
    std::string sandbox;
  } cases[] = {
      {R"({"models":{}})", {}, "./old"},
      {R"({"models":null})", {{"default", {0.7, 2048, true}}}, "./old"},
      {R"({"default_model":""})", {{"default", {0.7, 2048, true}}}, "./old"},
      {R"({"models":{"a":{"temperature":1,"max_tokens":5,"enabled":true}}})", {{"a", {1, 5, true}}}, "./old"},
      {R"({"sandbox":{"workspace_dir":"  /tmp/y  "}})", {{"default", {0.7, 2048, true}}}, "  /tmp/y  "},
      {R"({"sandbox":{"workspace_dir":""}})", {{"default", {0.7, 2048, true}}}, "./old"},
      {R"({"sandbox":null})", {{"default", {0.7, 2048, true}}}, "./old"},
  };
  for (const auto& c : cases) {
    LLMSettings s(stored("openai", "k"));
    const json reply = s.callJson("PUT", "/config/llm", c.body);
    EXPECT_EQ(reply["success"], true) << c.body;
    EXPECT_EQ(reply["sandbox_dir"], c.sandbox) << c.body;
    EXPECT_EQ(s.live().models, c.models) << c.body;
    EXPECT_EQ(s.live().default_model, "m-default") << c.body;
    // The live settings, the sandbox route and the reloaded file must agree on the directory.
    EXPECT_EQ(s.liveSandbox(), c.sandbox) << c.body;
    EXPECT_EQ(s.callJson("GET", "/config/sandbox")["workspace_dir"], c.sandbox) << c.body;
    EXPECT_EQ(s.loadFile().sandbox.workspace_dir, c.sandbox) << c.body;
  }
}

TEST(LLMConfigUpdate, RefreshFailureKeepsTheChangeInMemoryOnly) {
  // The unknown provider comes in through the starting block. The request names no provider, so it
  // passes the request check and fails when the provider is built.
  LLMSettings s(stored("no-such-vendor", "k"));
  const std::string before = s.fileText();
  const auto reply = s.call("PUT", "/config/llm", R"({"api_key":"k2","default_model":"m2"})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            R"({"message":"Config updated but failed to refresh provider: unsupported provider: no-such-vendor",)"
            R"("success":false})");
  // The live block is changed before the provider is rebuilt, and a failed rebuild does not roll
  // it back. Notifying subscribers and writing the file come after the rebuild, so neither
  // happens.
  EXPECT_EQ(s.live().api_key, "k2");
  EXPECT_EQ(s.live().default_model, "m2");
  EXPECT_TRUE(s.handOvers.empty());
  EXPECT_EQ(s.fileText(), before);
}

TEST(LLMConfigUpdate, MissingFileIsCreatedAndABrokenOneFailsTheWriteBack) {
  {
    LLMSettings s(stored("openai", "k"));
    std::filesystem::remove(s.configPath());
    EXPECT_EQ(s.call("PUT", "/config/llm", R"({"default_model":"m2"})").status, 200);
    EXPECT_EQ(s.loadFile().llm.default_model, "m2");
    namespace fs = std::filesystem;
    const fs::perms mode = fs::status(s.configPath()).permissions();
    // The owner must be able to read and write the new file; owner execute and write access for
    // others must be off. The remaining bits are not checked.
    EXPECT_EQ(mode & (fs::perms::owner_read | fs::perms::owner_write), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(mode & (fs::perms::owner_exec | fs::perms::others_write), fs::perms::none);
  }
  // The first text is not valid YAML; the second parses, but its root is a list and not a mapping.
  // Both must fail as a yaml error.
  for (const char* broken : {"llm: [1\n", "- a list\n"}) {
    LLMSettings s(stored("openai", "k"), broken);
    const auto reply = s.call("PUT", "/config/llm", R"({"default_model":"m2"})");
    EXPECT_EQ(reply.status, 500) << broken;
    const std::string error = json::parse(reply.body)["error"];
    EXPECT_TRUE(error.starts_with("配置保存失败: failed to read config file " + s.configPath().string() + ": yaml: "))
        << error;
    // Unlike a failed provider refresh, a failed write comes after the new provider was handed on,
    // so memory is ahead of the file. The file is read for merging before it is replaced, which
    // leaves the broken text untouched.
    EXPECT_EQ(s.live().default_model, "m2");
    EXPECT_EQ(s.handOvers.size(), 1u);
    EXPECT_EQ(s.fileText(), broken);

    const auto sandbox = s.call("PUT", "/config/sandbox", R"({"workspace_dir":"/tmp/z"})");
    EXPECT_EQ(sandbox.status, 500);
    EXPECT_TRUE(json::parse(sandbox.body)["error"].get<std::string>().starts_with("沙箱配置保存失败: failed to read"));
    // The sandbox route follows the same order: the new directory is in force although saving it
    // failed.
    EXPECT_EQ(s.callJson("GET", "/config/sandbox")["workspace_dir"], "/tmp/z");
  }
}

TEST(LLMConfigUpdate, EnvironmentReferenceStaysReadable) {
  // A key in the form of an environment reference is written as it stands instead of being sealed,
  // so the file still names the variable.
  LLMSettings s(stored("openai", "${MY_VENDOR_KEY}"));
  EXPECT_EQ(s.call("PUT", "/config/llm", R"({"default_model":"m2"})").status, 200);
  EXPECT_NE(s.fileText().find("${MY_VENDOR_KEY}"), std::string::npos) << s.fileText();
}

TEST(LLMConnectionTest, AnswersWithTheVendorsReply) {
  Vendor vendor;
  LLMSettings s(stored("claude", "stored-key"));
  // The body overrides the stored claude settings. Its URL ends in a slash, which must not lead to
  // a double slash in the path checked below.
  const auto reply = s.call("POST", "/config/llm/test",
                            json{{"provider", "openai"}, {"api_key", "sk-body"}, {"base_url", vendor.fake.baseUrl() + "/"}}
                                .dump());
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"message":"LLM connection successful","response":{"content":"OK","input_tokens":7,)"
                        R"("model":"vendor-model","output_tokens":2},"success":true})");
  const auto seen = vendor.fake.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/v1/chat/completions");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-body");
  const json sent = json::parse(seen[0].body);
  // The body names no model, so the default for openai is sent, not the stored m-default.
  EXPECT_EQ(sent["model"], "gpt-3.5-turbo");
  EXPECT_EQ(sent["max_tokens"], 10);
  EXPECT_EQ(sent["messages"], (json{{{"role", "user"}, {"content", "Hello, respond with just 'OK'"}}}));
}

TEST(LLMConnectionTest, VendorRefusalIsAnUnsuccessfulTest) {
  FakeHttpServer vendor(2);
  vendor.route("POST", "/v1/chat/completions", orbilune::testing::jsonReply(401, R"({"error":{"message":"bad key"}})"));
  LLMSettings s(stored("openai", "k"));
  const auto reply = s.call("POST", "/config/llm/test",
                            json{{"provider", "openai"}, {"api_key", "sk-wrong"}, {"base_url", vendor.baseUrl()}}.dump());
  // The route did its work even though the vendor refused, so the status is 200 and the outcome is
  // in success, with the vendor's 401 in the error text.
  EXPECT_EQ(reply.status, 200);
  const json body = json::parse(reply.body);
  EXPECT_EQ(body["success"], false);
  EXPECT_EQ(body["message"], "Failed to connect to LLM provider");
  EXPECT_NE(body["error"].get<std::string>().find("401"), std::string::npos) << body;
}

TEST(LLMConnectionTest, RefusesBeforeCallingAnyVendor) {
  // Both vendors outlive the loop, so the two checks after it cover the requests of all the cases
  // together.
  Vendor stored_, foreign;
  const std::string storedURL = stored_.fake.baseUrl();
  const struct {
    json body;
    std::string error;
  } cases[] = {
      {{{"provider", "ollama"}}, "api_key is required"},
      {{{"provider", "lmstudio"}, {"base_url", foreign.fake.baseUrl()}}, "api_key is required"},
      {{{"provider", "custom"}, {"api_key", "k"}}, "自定义模式需要填写Base URL"},
      {{{"provider", "nope"}, {"api_key", "k"}}, "unsupported provider"},
      // The stored key never goes to another host or vendor.
      {{{"provider", "openai"}, {"api_key", "****"}, {"base_url", foreign.fake.baseUrl()}}, "api_key is required"},
      {{{"provider", "deepseek"}, {"api_key", "stor...-key"}}, "api_key is required"},
  };
  for (const auto& c : cases) {
    LLMSettings s(stored("openai", "stored-secret-key", storedURL));
    const auto reply = s.call("POST", "/config/llm/test", c.body.dump());
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_EQ(json::parse(reply.body), (json{{"error", c.error}})) << c.body;
  }
  EXPECT_TRUE(stored_.fake.requests().empty());
  EXPECT_TRUE(foreign.fake.requests().empty());
}

TEST(LLMConnectionTest, StoredSettingsFillWhatTheBodyLeavesToThem) {
  Vendor storedVendor, other;
  const struct {
    json body;
    std::string model;
  } cases[] = {
      // No provider: the stored provider, key and base URL, the body's model.
      {{{"api_key", "body-key"}, {"base_url", other.fake.baseUrl()}, {"model", "m-body"}}, "m-body"},
      // The masked key for the stored provider: the stored base URL too.
      {{{"provider", "openai"}, {"api_key", "****"}}, "gpt-3.5-turbo"},
      {{{"provider", "openai"}, {"api_key", "stor...-key"}, {"base_url", storedVendor.fake.baseUrl()}}, "gpt-3.5-turbo"},
  };
  for (const auto& c : cases) {
    LLMSettings s(stored("openai", "stored-secret-key", storedVendor.fake.baseUrl()));
    EXPECT_EQ(s.callJson("POST", "/config/llm/test", c.body.dump())["success"], true) << c.body;
    EXPECT_EQ(storedVendor.lastAuthorization(), "Bearer stored-secret-key") << c.body;
    EXPECT_EQ(json::parse(storedVendor.fake.requests().back().body)["model"], c.model) << c.body;
  }
  // The first case names this vendor's URL, so an empty list shows that the URL was really
  // ignored.
  EXPECT_TRUE(other.fake.requests().empty());
}

TEST(LLMModelPresets, AddReplaceAndDeleteInMemoryOnly) {
  LLMSettings s(stored("openai", "k"));
  const std::string before = s.fileText();
  auto added = s.call("POST", "/config/llm/models", R"({"name":"m","max_tokens":0,"temperature":0.5})");
  EXPECT_EQ(added.status, 200);
  EXPECT_EQ(added.body, R"({"model":"m","success":true})");
  // A max_tokens of 0 is replaced by 4096, and a missing enabled means false.
  EXPECT_EQ(s.live().models.at("m"), (llm::ModelConfig{0.5, 4096, false}));
  EXPECT_EQ(s.call("POST", "/config/llm/models", R"({"name":"m","max_tokens":7,"enabled":true})").status, 200);
  // Posting an existing name replaces the whole entry: the temperature falls to 0 instead of
  // keeping the earlier 0.5.
  EXPECT_EQ(s.live().models.at("m"), (llm::ModelConfig{0, 7, true}));

  const auto missing = s.call("DELETE", "/config/llm/models/zzz");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"model not found"})");
  EXPECT_EQ(s.call("DELETE", "/config/llm/models/m").body, R"({"model":"m","success":true})");
  EXPECT_FALSE(s.live().models.contains("m"));
  EXPECT_EQ(s.call("POST", "/config/llm/models", R"({"max_tokens":7})").body, R"({"error":"model name is required"})");
  // Presets change the live block alone; adding, replacing and deleting leave the file as it was.
  EXPECT_EQ(s.fileText(), before);
}

TEST(LLMSandboxConfig, TrimsStoresHandsOnAndWritesBack) {
  LLMSettings s(stored("openai", "k"));
  const auto reply = s.call("PUT", "/config/sandbox", R"({"workspace_dir":"  /tmp/x  "})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"message":"Sandbox config updated.","success":true,"workspace_dir":"/tmp/x"})");
  EXPECT_EQ(s.liveSandbox(), "/tmp/x");
  EXPECT_EQ(s.call("GET", "/config/sandbox").body, R"({"workspace_dir":"/tmp/x"})");
  EXPECT_EQ(s.loadFile().sandbox.workspace_dir, "/tmp/x");
  EXPECT_NE(s.fileText().find("keep_me: yes-really"), std::string::npos);

  // Blanks trim to an empty directory, which this route refuses, whereas PUT /config/llm takes an
  // empty one as "keep".
  const auto blank = s.call("PUT", "/config/sandbox", R"({"workspace_dir":" \t "})");
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(blank.body, R"({"error":"workspace_dir is required"})");
}

TEST(LLMSettingsRoutes, UndecodableBodiesAreRefused) {
  const struct {
    const char* method;
    const char* path;
    const char* body;
  } cases[] = {
      {"PUT", "/config/llm", ""},
      {"PUT", "/config/llm", "{"},
      {"PUT", "/config/llm", "[]"},
      {"PUT", "/config/llm", R"({"provider":5})"},
      {"PUT", "/config/llm", R"({"models":[1]})"},
      {"PUT", "/config/llm", R"({"models":{"m":{"max_tokens":1.5}}})"},
      {"PUT", "/config/llm", R"({"sandbox":"dir"})"},
      {"PUT", "/config/sandbox", ""},
      {"PUT", "/config/sandbox", R"({"workspace_dir":1})"},
      {"POST", "/config/llm/models", "[1]"},
      {"POST", "/config/llm/models", R"({"name":"m","max_tokens":"many"})"},
      {"POST", "/config/llm/test", ""},
      {"POST", "/config/llm/test", R"({"model":5})"},
  };
  // One harness serves all the cases, so the checks after the loop show that none of the refused
  // bodies was applied even in part.
  LLMSettings s(stored("openai", "k"));
  for (const auto& c : cases) {
    const auto reply = s.call(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, 400) << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(reply.body, R"({"error":"invalid request body"})") << c.method << " " << c.path << " " << c.body;
  }
  EXPECT_EQ(s.live(), stored("openai", "k"));
  EXPECT_TRUE(s.handOvers.empty());
}

}  // namespace
}  // namespace orbilune::handler
