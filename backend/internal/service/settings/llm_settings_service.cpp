/*
 * Keeps the language-model settings in step between the shared config block, the live settings
 * that other code reads, and the config file. A change is checked against the fixed provider
 * table, applied in memory under mu_, and written out by saveConfigToFile once mu_ is released.
 * current() reads both sources under the shared lock and masks the key in its copy; that masked
 * form is recognised when it comes back, so it does not replace the stored key. The connection
 * test builds a client of its own and leaves the stored settings as they are.
 */
#include "internal/service/settings/llm_settings_service.h"

#include <array>

#include "internal/config/settings_writer.h"
#include "internal/errors/refusal.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/llm/shared_llm_config.h"
#include "pkg/platform/format.h"
#include "pkg/platform/host.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::settings {

using platform::Result;

namespace {

constexpr std::string_view kUnsupportedProvider = "unsupported provider";
constexpr std::string_view kTestPrompt = "Hello, respond with just 'OK'";
constexpr std::int64_t kTestMaxTokens = 10;
constexpr std::int64_t kPresetMaxTokens = 4096;

// The settings routes answer with HTML-escaped texts.
platform::Error refused(std::string_view message) {
  return errors::badInput(std::string(message), errors::RefusalEscaping::Html);
}

// Rows own none of their text: the views point at literals and the word lists at arrays that live
// as long as the static table. Strings made at run time would need owning members.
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
  // The size has to change together with the rows. A larger number than there are rows still
  // compiles and leaves rows with an empty id at the end, which supportedProviders would list.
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

// Ids are compared exactly, so "openai" is found and "OpenAI" is not. The pointer leads into the
// static table and stays valid after the call; null means there is no such id.
const ProviderRow* findProvider(std::string_view id) {
  for (const auto& row : providerRows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace

std::vector<ProviderInfo> supportedProviders(const platform::Endpoints& endpoints) {
  std::vector<ProviderInfo> out;
  for (const auto& row : providerRows()) {
    ProviderInfo info{std::string(row.id), std::string(row.name), std::string(row.description), {}};
    // The relay's host comes from the endpoints passed in, so its description is built on each
    // call and cannot sit in the static table.
    if (row.id == "orbilune") {
      info.description =
          "系统内置 " + std::string(platform::hostOfUrl(endpoints.url(platform::Endpoint::OrbiluneGateway))) + " 模型中转站";
    }
    for (const auto word : row.supports) info.supports.emplace_back(word);
    out.push_back(std::move(info));
  }
  return out;
}

// For example, the 12-byte "abcdefghijkl" becomes "abcd...ijkl". Every non-empty result must
// satisfy isMaskedAPIKey, or a client sending it back through update would have the mask stored as
// the key.
std::string maskAPIKey(std::string_view key) {
  if (key.empty()) return "";
  if (key.size() <= 8) return "****";
  return std::string(key.substr(0, 4)) + "..." + std::string(key.substr(key.size() - 4));
}

// White space around the key is ignored, so " **** " counts as masked. An empty key does not,
// which is why update checks for it separately.
bool isMaskedAPIKey(std::string_view key) {
  const std::string_view trimmed = platform::trimSpace(key);
  return trimmed == "****" || trimmed.find("...") != std::string_view::npos;
}

// live_ is declared after config_, so the fallback LiveSettings can share the config_ already set;
// the parameter has been moved from by then. endpoints_ is a reference, so the Endpoints object
// must outlive the service.
LLMSettingsService::LLMSettingsService(std::shared_ptr<llm::SharedLLMConfig> config,
                                       std::shared_ptr<llm::ProviderFactory> providers, Options options)
    : config_(std::move(config)),
      providers_(std::move(providers)),
      logger_(std::move(options.logger)),
      sealer_(options.sealer ? std::move(options.sealer) : std::make_shared<const platform::sealer::SecretSealer>()),
      endpoints_(options.endpoints.get()),
      configFilePath_(std::move(options.configFilePath)),
      live_(options.live ? std::move(options.live)
                         : std::make_shared<llm::LiveSettings>(config_, llm::LiveSettings::Model{}, "")) {}

LLMSettingsService::~LLMSettingsService() = default;

std::vector<ProviderInfo> LLMSettingsService::providers() const { return supportedProviders(endpoints_); }

LLMSettingsService::Current LLMSettingsService::current() const {
  // Holding mu_ across both reads keeps a concurrent update from showing its new block beside the
  // old sandbox directory.
  std::shared_lock lock(mu_);
  Current out{config_->snapshot(), live_->sandboxDir()};
  out.llm.api_key = maskAPIKey(out.llm.api_key);
  return out;
}

Result<LLMSettingsService::ChangeOutcome> LLMSettingsService::update(const Change& req) {
  bool sandboxChanged = false;
  ChangeOutcome outcome;
  {
    std::unique_lock lock(mu_);
    if (!req.provider.empty() && !findProvider(req.provider)) return platform::fail(refused(kUnsupportedProvider));
    config_->update([&](llm::LLMConfig& cfg) {
      if (!req.provider.empty()) cfg.provider = req.provider;
      // The masked key from GET, or none, keeps the stored one.
      if (!req.apiKey.empty() && !isMaskedAPIKey(req.apiKey)) cfg.api_key = req.apiKey;
      if (!req.baseURL.empty()) cfg.base_url = req.baseURL;
      if (!req.defaultModel.empty()) cfg.default_model = req.defaultModel;
      // A given map replaces all presets instead of merging with them, so an empty map removes
      // every one.
      if (req.models) cfg.models = *req.models;
    });
    if (req.sandboxDir && !req.sandboxDir->empty()) {
      live_->setSandboxDir(*req.sandboxDir);
      sandboxChanged = true;
    }
    // The rebuild follows the edits so that it can work from them. If it fails, setModel is not
    // reached and live_ keeps its earlier model, while the block and any new sandbox directory
    // stay changed and the file is not written.
    auto provider = providers_->RefreshProvider();
    if (!provider) {
      outcome.refreshFailure = provider.error().message();
      return outcome;
    }
    // Read back from the block because the request may have left the provider or default model
    // empty; the snapshot holds the merged values.
    const llm::LLMConfig now = config_->snapshot();
    live_->setModel(
        {.provider = *provider, .defaultModel = now.default_model, .hasKey = providers_->hasAPIKey(now.provider)});
    outcome.sandboxDir = live_->sandboxDir();
  }

  // Runs after the block above has released mu_: saveConfigToFile locks mu_ again, and
  // std::shared_mutex must not be locked twice by one thread. A failed write returns the error but
  // does not undo the change in memory.
  if (auto saved = saveConfigToFile(); !saved) {
    logger_.error().msg(platform::sprintf("Failed to save config to file: %v", saved.error()));
    return platform::fail(saved.error());
  }
  if (sandboxChanged) logger_.info().msg(platform::sprintf("Sandbox directory updated to: %s", outcome.sandboxDir));
  return outcome;
}

// The outer result fails when the probe is refused before any request is sent; the inner one
// carries what the vendor's chat call returned.
Result<Result<llm::ChatResponse>> LLMSettingsService::test(const platform::Context& ctx, const Probe& req) const {
  std::string provider = req.provider;
  std::string key = req.apiKey;
  std::string baseURL = req.baseURL;
  // Without a provider, the request's own key and base URL are dropped for the stored ones; only
  // its model still counts.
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
  // Also reached when a masked key was cleared above, so a mask sent for another provider or base
  // URL ends here.
  if (key.empty()) return platform::fail(refused("api_key is required"));

  const ProviderRow* row = findProvider(provider);
  if (!row) return platform::fail(refused(kUnsupportedProvider));
  if (row->id == "custom" && baseURL.empty()) return platform::fail(refused("自定义模式需要填写Base URL"));
  auto client = llm::NewProviderClient(provider, baseURL, key, endpoints_);
  if (!client) return platform::fail(refused(kUnsupportedProvider));

  llm::ChatRequest chat;
  chat.Model = req.model.empty() ? std::string(row->testModel) : req.model;
  chat.Messages = {{"user", std::string(kTestPrompt)}};
  chat.MaxTokens = kTestMaxTokens;
  return (*client)->Chat(ctx, chat);
}

// Replaces a preset of the same name. Only memory changes here; the file gets the preset at the
// next successful saveConfigToFile.
void LLMSettingsService::addModel(const std::string& name, llm::ModelConfig model) {
  if (model.max_tokens == 0) model.max_tokens = kPresetMaxTokens;
  std::unique_lock lock(mu_);
  config_->update([&](llm::LLMConfig& cfg) { cfg.models[name] = model; });
}

bool LLMSettingsService::deleteModel(const std::string& name) {
  bool removed = false;
  std::unique_lock lock(mu_);
  config_->update([&](llm::LLMConfig& cfg) { removed = cfg.models.erase(name) > 0; });
  return removed;
}

std::string LLMSettingsService::sandboxDir() const { return live_->sandboxDir(); }

Result<std::string> LLMSettingsService::updateSandboxDir(const std::string& requested) {
  const std::string dir(platform::trimSpace(requested));
  if (dir.empty()) return platform::fail(refused("workspace_dir is required"));
  {
    // The scope ends before the write-back, which takes mu_ itself.
    std::unique_lock lock(mu_);
    live_->setSandboxDir(dir);
  }
  if (auto saved = saveConfigToFile(); !saved) {
    logger_.error().msg(platform::sprintf("Failed to save sandbox config to file: %v", saved.error()));
    return platform::fail(saved.error());
  }
  logger_.info().msg(platform::sprintf("Sandbox directory updated to: %s", dir));
  return dir;
}

Result<void> LLMSettingsService::saveConfigToFile() const {
  if (configFilePath_.empty()) return {};
  // Taken before the snapshot, so writers queue here and each reads the state only when its turn
  // comes. With the snapshot first, a slower writer could put older settings over newer ones.
  std::lock_guard fileLock(fileMu_);
  llm::LLMConfig cfg;
  std::string sandboxDir;
  {
    // Held only while copying, so readers and changes do not wait for the file to be written.
    std::shared_lock lock(mu_);
    cfg = config_->snapshot();
    sandboxDir = live_->sandboxDir();
  }
  return config::writeRuntimeSettings(configFilePath_, cfg, sandboxDir, *sealer_);
}

}  // namespace orbilune::service::settings
