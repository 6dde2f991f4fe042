#include "internal/handler/llm_config.h"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>

#include "internal/handler/handler_deps.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "pkg/platform/utf8.h"
#include "pkg/platform/value.h"
#include "pkg/platform/yaml/document.h"

namespace orbilune::handler {

namespace http = platform::http;
using nlohmann::json;
using nlohmann::ordered_json;
using platform::Result;
using platform::Value;

namespace {

constexpr std::string_view kInvalidBody = "invalid request body";
constexpr std::string_view kUnsupportedProvider = "unsupported provider";
constexpr std::string_view kKeyRequired = "api_key is required";
constexpr std::string_view kTestPrompt = "Hello, respond with just 'OK'";
constexpr std::int64_t kTestMaxTokens = 10;
constexpr std::int64_t kPresetMaxTokens = 4096;

struct ProviderRow {
  std::string_view id;
  std::string_view name;
  std::string_view description;  // empty for the relay: it names its host
  std::initializer_list<std::string_view> supports;
  std::string_view testModel;  // the connection test's model when none is given
};

constexpr std::string_view kGpt = "gpt-3.5-turbo";
constexpr std::string_view kHaiku = "claude-3-haiku-20240307";

const std::array<ProviderRow, 14>& providerRows() {
  static const std::array<ProviderRow, 14> rows = {{
      {"orbilune", "OrbiLune 内置中转站", "", {"streaming", "function_calling"}, kHaiku},
      {"openai", "OpenAI", "OpenAI GPT系列模型", {"streaming", "function_calling", "vision"}, kGpt},
      {"claude", "Claude", "Anthropic Claude系列模型", {"streaming", "function_calling", "vision"}, kHaiku},
      {"deepseek", "DeepSeek", "DeepSeek 深度求索模型", {"streaming", "function_calling"}, kGpt},
      {"qwen", "通义千问", "阿里云通义千问大模型", {"streaming", "function_calling"}, kGpt},
      {"kimi", "月之暗面Kimi", "Moonshot AI Kimi大模型", {"streaming", "function_calling"}, kGpt},
      {"glm", "智谱GLM", "智谱AI GLM大模型", {"streaming", "function_calling"}, kGpt},
      {"spark", "讯飞星火", "科大讯飞星火认知大模型", {"streaming"}, kGpt},
      {"ernie", "文心一言", "百度文心一言大模型", {"streaming", "function_calling"}, kGpt},
      {"volcengine", "火山引擎", "字节跳动豆包大模型", {"streaming", "function_calling"}, kGpt},
      {"minimax", "MiniMax", "MiniMax 海螺AI模型", {"streaming", "function_calling"}, "MiniMax-M2.7"},
      {"ollama", "Ollama", "本地Ollama模型服务", {"streaming", "local"}, kGpt},
      {"lmstudio", "LM Studio", "本地LM Studio模型服务", {"streaming", "local"}, kGpt},
      {"custom", "自定义完整端点", "用户自定义完整请求端点，不自动拼接路径", {"streaming"}, kGpt},
  }};
  return rows;
}

const ProviderRow* findProvider(std::string_view id) {
  for (const auto& row : providerRows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The host of an absolute URL: what lies between "://" and the port or path.
std::string_view hostOf(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return url.substr(0, url.find_first_of(":/?#"));
}

// "$NAME" or "${NAME}" as the whole value, as the provider factory reads it:
// a pointer to the key, not the key.
bool isEnvReference(std::string_view value) {
  if (value.size() < 2 || value.front() != '$') return false;
  return value[1] != '{' || value.ends_with('}');
}

Result<void> sendObject(http::Ctx& c, int status, const json& body) {
  return c.sendJson(status, platform::json::dumpJson(body));
}

Result<void> sendError(http::Ctx& c, int status, std::string_view message) {
  return sendObject(c, status, json{{"error", std::string(message)}});
}

// The body as one object; null reads as an empty object.
Result<json> parseBody(std::string_view body) {
  json parsed = json::parse(platform::withReplacementRunes(body), nullptr, false);
  if (parsed.is_discarded()) return platform::fail("invalid JSON");
  if (parsed.is_null()) return json::object();
  if (!parsed.is_object()) return platform::fail("not an object");
  return parsed;
}

// Each step's failure ends the decoding; the caller answers it as one 400.
template <class... Fields>
Result<void> readFields(const json& obj, Fields&&... fields) {
  Result<void> result;
  ((result = result ? platform::json::readField(obj, fields.first, *fields.second) : result), ...);
  return result;
}

template <class T>
std::pair<std::string_view, T*> field(std::string_view key, T& out) {
  return {key, &out};
}

Result<llm::ModelConfig> decodeModel(const json& j) {
  llm::ModelConfig model;
  if (j.is_null()) return model;
  if (!j.is_object()) return platform::fail("model is not an object");
  if (auto read = readFields(j, field("temperature", model.temperature), field("max_tokens", model.max_tokens),
                             field("enabled", model.enabled));
      !read) {
    return platform::fail(read.error());
  }
  return model;
}

struct UpdateConfigRequest {
  std::string provider;
  std::string apiKey;
  std::string baseURL;
  std::string defaultModel;
  std::optional<std::map<std::string, llm::ModelConfig>> models;  // absent or null: unchanged
  std::optional<std::string> sandboxDir;                          // `sandbox` absent or null: unchanged
};

Result<UpdateConfigRequest> decodeUpdate(std::string_view body) {
  auto obj = parseBody(body);
  if (!obj) return platform::fail(obj.error());
  UpdateConfigRequest req;
  if (auto read = readFields(*obj, field("provider", req.provider), field("api_key", req.apiKey),
                             field("base_url", req.baseURL), field("default_model", req.defaultModel));
      !read) {
    return platform::fail(read.error());
  }
  if (const json* models = platform::json::findKey(*obj, "models"); models && !models->is_null()) {
    if (!models->is_object()) return platform::fail("models is not an object");
    std::map<std::string, llm::ModelConfig> table;
    for (const auto& [name, value] : models->items()) {
      auto model = decodeModel(value);
      if (!model) return platform::fail(model.error());
      table[name] = *model;
    }
    req.models = std::move(table);
  }
  if (const json* sandbox = platform::json::findKey(*obj, "sandbox"); sandbox && !sandbox->is_null()) {
    if (!sandbox->is_object()) return platform::fail("sandbox is not an object");
    std::string dir;
    if (auto read = platform::json::readField(*sandbox, "workspace_dir", dir); !read) return platform::fail(read.error());
    req.sandboxDir = std::move(dir);
  }
  return req;
}

struct TestConfigRequest {
  std::string provider;
  std::string apiKey;
  std::string baseURL;
  std::string model;
};

Result<TestConfigRequest> decodeTest(std::string_view body) {
  auto obj = parseBody(body);
  if (!obj) return platform::fail(obj.error());
  TestConfigRequest req;
  if (auto read = readFields(*obj, field("provider", req.provider), field("api_key", req.apiKey),
                             field("base_url", req.baseURL), field("model", req.model));
      !read) {
    return platform::fail(read.error());
  }
  return req;
}

ordered_json modelJson(const llm::ModelConfig& m) {
  return ordered_json{{"temperature", m.temperature}, {"max_tokens", m.max_tokens}, {"enabled", m.enabled}};
}

Value::Map modelValue(const llm::ModelConfig& m) {
  return Value::Map{{"temperature", Value(m.temperature)}, {"max_tokens", Value(m.max_tokens)},
                    {"enabled", Value(m.enabled)}};
}

// The table under key when it is one; an empty one otherwise.
Value::Map tableAt(const Value::Map& map, const std::string& key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->second.asMap()) return {};
  return *it->second.asMap();
}

// The whole file as a generic table.
Result<Value::Map> readConfigFile(const std::filesystem::path& path) {
  auto text = platform::fs::readFile(path);
  if (!text) return platform::fail(text.error());
  return platform::yaml::decodeMapDocument(*text);
}

}  // namespace

std::vector<ProviderInfo> supportedProviders(const platform::Endpoints& endpoints) {
  std::vector<ProviderInfo> out;
  for (const auto& row : providerRows()) {
    ProviderInfo info{std::string(row.id), std::string(row.name), std::string(row.description), {}};
    if (row.id == "orbilune") {
      info.description =
          "系统内置 " + std::string(hostOf(endpoints.url(platform::Endpoint::OrbiluneGateway))) + " 模型中转站";
    }
    for (const auto word : row.supports) info.supports.emplace_back(word);
    out.push_back(std::move(info));
  }
  return out;
}

std::string maskAPIKey(std::string_view key) {
  if (key.empty()) return "";
  if (key.size() <= 8) return "****";
  return std::string(key.substr(0, 4)) + "..." + std::string(key.substr(key.size() - 4));
}

bool isMaskedAPIKey(std::string_view key) {
  const std::string_view trimmed = platform::trimSpace(key);
  return trimmed == "****" || trimmed.find("...") != std::string_view::npos;
}

LLMConfigHandler::LLMConfigHandler(std::shared_ptr<llm::SharedLLMConfig> config,
                                   std::shared_ptr<llm::ProviderFactory> providers, Options options)
    : config_(std::move(config)),
      providers_(std::move(providers)),
      logger_(std::move(options.logger)),
      sealer_(options.sealer ? std::move(options.sealer) : std::make_shared<const platform::sealer::SecretSealer>()),
      endpoints_(options.endpoints.get()) {}

LLMConfigHandler::~LLMConfigHandler() = default;

void LLMConfigHandler::SetConfigFilePath(std::filesystem::path path) { configFilePath_ = std::move(path); }
void LLMConfigHandler::SetWSServer(ProviderHook hubRefresh) { hubRefresh_ = std::move(hubRefresh); }
void LLMConfigHandler::SetSandboxDir(std::string dir) { sandboxDir_ = std::move(dir); }
void LLMConfigHandler::SetSandboxDirChangeHook(SandboxDirHook hook) { onSandboxDirChanged_ = std::move(hook); }
void LLMConfigHandler::SetProviderChangeHook(ProviderHook hook) { onProviderChanged_ = std::move(hook); }

Result<void> LLMConfigHandler::GetProviders(http::Ctx& c) const {
  ordered_json rows = ordered_json::array();
  for (const auto& p : supportedProviders(endpoints_)) {
    rows.push_back(ordered_json{{"id", p.id}, {"name", p.name}, {"description", p.description}, {"supports", p.supports}});
  }
  return c.sendJson(200, platform::json::dumpJson(ordered_json{{"providers", std::move(rows)}}));
}

Result<void> LLMConfigHandler::GetConfig(http::Ctx& c) const {
  std::shared_lock lock(mu_);
  const llm::LLMConfig cfg = config_->snapshot();
  ordered_json models = ordered_json::object();
  for (const auto& [name, model] : cfg.models) models[name] = modelJson(model);
  // Keys in sorted order, as the app has always received them.
  const ordered_json body{{"api_key", maskAPIKey(cfg.api_key)},
                          {"base_url", cfg.base_url},
                          {"default_model", cfg.default_model},
                          {"models", std::move(models)},
                          {"provider", cfg.provider},
                          {"sandbox", ordered_json{{"workspace_dir", sandboxDir_}}}};
  return c.sendJson(200, platform::json::dumpJson(body));
}

Result<void> LLMConfigHandler::UpdateConfig(http::Ctx& c) {
  auto req = decodeUpdate(c.body());
  if (!req) return sendError(c, 400, kInvalidBody);

  bool sandboxChanged = false;
  std::string sandboxDir;
  {
    std::unique_lock lock(mu_);
    if (!req->provider.empty() && !findProvider(req->provider)) return sendError(c, 400, kUnsupportedProvider);
    config_->update([&](llm::LLMConfig& cfg) {
      if (!req->provider.empty()) cfg.provider = req->provider;
      // The masked key from GET, or none, keeps the stored one.
      if (!req->apiKey.empty() && !isMaskedAPIKey(req->apiKey)) cfg.api_key = req->apiKey;
      if (!req->baseURL.empty()) cfg.base_url = req->baseURL;
      if (!req->defaultModel.empty()) cfg.default_model = req->defaultModel;
      if (req->models) cfg.models = *req->models;
    });
    if (req->sandboxDir && !req->sandboxDir->empty()) {
      sandboxDir_ = *req->sandboxDir;
      sandboxChanged = true;
      if (onSandboxDirChanged_) onSandboxDirChanged_(sandboxDir_);
    }
    auto provider = providers_->RefreshProvider();
    if (!provider) {
      return sendObject(c, 200,
                        json{{"success", false},
                             {"message", "Config updated but failed to refresh provider: " + provider.error().message()}});
    }
    const std::string defaultModel = config_->snapshot().default_model;
    if (onProviderChanged_) onProviderChanged_(*provider, defaultModel);
    if (hubRefresh_) hubRefresh_(*provider, defaultModel);
    sandboxDir = sandboxDir_;
  }

  if (auto saved = saveConfigToFile(); !saved) {
    logger_.error().msg(platform::sprintf("Failed to save config to file: %v", saved.error()));
    return sendError(c, 500, "配置保存失败: " + saved.error().message());
  }
  if (sandboxChanged) logger_.info().msg(platform::sprintf("Sandbox directory updated to: %s", sandboxDir));
  return sendObject(c, 200,
                    json{{"success", true},
                         {"message", "LLM config updated and provider refreshed."},
                         {"sandbox_dir", sandboxDir}});
}

Result<void> LLMConfigHandler::TestConfig(http::Ctx& c) const {
  auto req = decodeTest(c.body());
  if (!req) return sendError(c, 400, kInvalidBody);

  std::string provider = req->provider;
  std::string key = req->apiKey;
  std::string baseURL = req->baseURL;
  if (provider.empty()) {
    std::shared_lock lock(mu_);
    const llm::LLMConfig stored = config_->snapshot();
    provider = stored.provider;
    key = stored.api_key;
    baseURL = stored.base_url;
  } else if (isMaskedAPIKey(key)) {
    // The stored key goes only where it is stored for: the same provider
    // at the same base URL, never to a host the caller names.
    std::shared_lock lock(mu_);
    const llm::LLMConfig stored = config_->snapshot();
    if (provider == stored.provider && (baseURL.empty() || baseURL == stored.base_url)) {
      key = stored.api_key;
      baseURL = stored.base_url;
    } else {
      key.clear();
    }
  }
  if (key.empty()) return sendError(c, 400, kKeyRequired);

  const ProviderRow* row = findProvider(provider);
  if (!row) return sendError(c, 400, kUnsupportedProvider);
  if (row->id == "custom" && baseURL.empty()) return sendError(c, 400, "自定义模式需要填写Base URL");
  auto client = llm::NewProviderClient(provider, baseURL, key, endpoints_);
  if (!client) return sendError(c, 400, kUnsupportedProvider);

  llm::ChatRequest chat;
  chat.Model = req->model.empty() ? std::string(row->testModel) : req->model;
  chat.Messages = {{"user", std::string(kTestPrompt)}};
  chat.MaxTokens = kTestMaxTokens;
  auto reply = (*client)->Chat(c.context(), chat);
  if (!reply) {
    return sendObject(c, 200,
                      json{{"success", false},
                           {"error", reply.error().message()},
                           {"message", "Failed to connect to LLM provider"}});
  }
  return sendObject(c, 200,
                    json{{"success", true},
                         {"message", "LLM connection successful"},
                         {"response", json{{"model", reply->Model},
                                           {"content", reply->Content},
                                           {"input_tokens", reply->Usage.InputTokens},
                                           {"output_tokens", reply->Usage.OutputTokens}}}});
}

Result<void> LLMConfigHandler::AddModel(http::Ctx& c) {
  auto obj = parseBody(c.body());
  if (!obj) return sendError(c, 400, kInvalidBody);
  std::string name;
  llm::ModelConfig model;
  if (auto read = readFields(*obj, field("name", name), field("temperature", model.temperature),
                             field("max_tokens", model.max_tokens), field("enabled", model.enabled));
      !read) {
    return sendError(c, 400, kInvalidBody);
  }
  if (name.empty()) return sendError(c, 400, "model name is required");
  if (model.max_tokens == 0) model.max_tokens = kPresetMaxTokens;
  {
    std::unique_lock lock(mu_);
    config_->update([&](llm::LLMConfig& cfg) { cfg.models[name] = model; });
  }
  return sendObject(c, 200, json{{"success", true}, {"model", name}});
}

Result<void> LLMConfigHandler::DeleteModel(http::Ctx& c) {
  const std::string name(c.param("name"));
  bool removed = false;
  {
    std::unique_lock lock(mu_);
    config_->update([&](llm::LLMConfig& cfg) { removed = cfg.models.erase(name) > 0; });
  }
  if (!removed) return sendError(c, 404, "model not found");
  return sendObject(c, 200, json{{"success", true}, {"model", name}});
}

Result<void> LLMConfigHandler::GetSandboxConfig(http::Ctx& c) const {
  std::shared_lock lock(mu_);
  return sendObject(c, 200, json{{"workspace_dir", sandboxDir_}});
}

Result<void> LLMConfigHandler::UpdateSandboxConfig(http::Ctx& c) {
  auto obj = parseBody(c.body());
  if (!obj) return sendError(c, 400, kInvalidBody);
  std::string dir;
  if (auto read = platform::json::readField(*obj, "workspace_dir", dir); !read) return sendError(c, 400, kInvalidBody);
  dir = std::string(platform::trimSpace(dir));
  if (dir.empty()) return sendError(c, 400, "workspace_dir is required");
  {
    std::unique_lock lock(mu_);
    sandboxDir_ = dir;
  }
  if (onSandboxDirChanged_) onSandboxDirChanged_(dir);
  if (auto saved = saveConfigToFile(); !saved) {
    logger_.error().msg(platform::sprintf("Failed to save sandbox config to file: %v", saved.error()));
    return sendError(c, 500, "沙箱配置保存失败: " + saved.error().message());
  }
  logger_.info().msg(platform::sprintf("Sandbox directory updated to: %s", dir));
  return sendObject(c, 200, json{{"success", true}, {"message", "Sandbox config updated."}, {"workspace_dir", dir}});
}

// config.yaml keeps every block but `llm` and `sandbox` as the file has
// it, and inside those what memory does not hold: other `llm` keys, model
// entries only the file has, other `sandbox` keys. Comments and the file's
// key order are lost; keys come out sorted.
Result<void> LLMConfigHandler::saveConfigToFile() const {
  if (configFilePath_.empty()) return {};
  const std::string path = configFilePath_.string();
  std::lock_guard fileLock(fileMu_);

  llm::LLMConfig cfg;
  std::string sandboxDir;
  {
    std::shared_lock lock(mu_);
    cfg = config_->snapshot();
    sandboxDir = sandboxDir_;
  }

  auto doc = readConfigFile(configFilePath_);
  // A server that started without the file gets one, rather than failing
  // every change.
  if (!doc && platform::isNotExist(doc.error())) doc = Value::Map{};
  if (!doc) return platform::fail(platform::errorf("failed to read config file %s: %w", path, doc.error()));

  std::string storedKey;
  if (isEnvReference(cfg.api_key)) {
    storedKey = cfg.api_key;
  } else if (!cfg.api_key.empty()) {
    auto sealed = sealer_->seal(cfg.api_key);
    if (!sealed) return platform::fail(platform::errorf("failed to seal api_key: %w", sealed.error()));
    storedKey = std::move(*sealed);
  }

  Value::Map llmBlock = tableAt(*doc, "llm");
  llmBlock["provider"] = Value(cfg.provider);
  llmBlock["base_url"] = Value(cfg.base_url);
  llmBlock["default_model"] = Value(cfg.default_model);
  llmBlock["api_key"] = Value(std::move(storedKey));
  Value::Map models;
  for (const auto& [name, entry] : tableAt(llmBlock, "models")) {
    if (entry.asMap()) models[name] = entry;
  }
  for (const auto& [name, model] : cfg.models) models[name] = Value(modelValue(model));
  llmBlock["models"] = Value(std::move(models));
  (*doc)["llm"] = Value(std::move(llmBlock));

  Value::Map sandbox = tableAt(*doc, "sandbox");
  sandbox["workspace_dir"] = Value(sandboxDir);
  (*doc)["sandbox"] = Value(std::move(sandbox));

  auto text = platform::yaml::encodeMapDocument(*doc);
  if (!text) return platform::fail(platform::errorf("failed to marshal config data: %w", text.error()));
  if (auto written = platform::fs::writeFileAtomic(configFilePath_, *text, {.mode = 0644}); !written) {
    return platform::fail(platform::errorf("failed to write config file %s: %w", path, written.error()));
  }
  return {};
}

void registerLLMConfigRoutes(http::Router& router, const HandlerDeps& deps) {
  const std::shared_ptr<LLMConfigHandler> h = deps.llmConfig;
  if (!h) return;
  router.add("GET", "/config/sandbox", [h](http::Ctx& c) { return h->GetSandboxConfig(c); });
  router.add("PUT", "/config/sandbox", [h](http::Ctx& c) { return h->UpdateSandboxConfig(c); });
  router.add("GET", "/config/llm/providers", [h](http::Ctx& c) { return h->GetProviders(c); });
  router.add("GET", "/config/llm", [h](http::Ctx& c) { return h->GetConfig(c); });
  router.add("PUT", "/config/llm", [h](http::Ctx& c) { return h->UpdateConfig(c); });
  router.add("POST", "/config/llm/test", [h](http::Ctx& c) { return h->TestConfig(c); });
  router.add("POST", "/config/llm/models", [h](http::Ctx& c) { return h->AddModel(c); });
  router.add("DELETE", "/config/llm/models/:name", [h](http::Ctx& c) { return h->DeleteModel(c); });
}

}  // namespace orbilune::handler
