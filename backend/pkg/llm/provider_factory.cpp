/*
 * Turns a provider name into a vendor client: one table gives the client kind and default URL, the
 * config and environment give the key and base URL. GetProvider answers from a cache and on a miss
 * goes through create, which resolves key and URL and passes them to NewProviderClient to pick the
 * class. The cache is keyed by name alone, so a config change reaches a cached name after
 * RefreshProvider has emptied it. hasAPIKey and configuredBaseURL use the same resolving helpers
 * as create, so their answers match what a new client would get.
 */
#include "pkg/llm/provider_factory.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "pkg/llm/claude_provider.h"
#include "pkg/llm/minimax_provider.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/platform/utf8.h"
#include "pkg/platform/env.h"
#include "pkg/platform/format.h"

namespace orbilune::llm {

using platform::Result;
using platform::fail;

namespace {

// OpenAI and OpenAIEndpoint build the same class; they differ in whether a path is appended to the
// base URL.
enum class Client { OpenAI, OpenAIEndpoint, Claude, MiniMax };

// One row of the name table. An empty endpoint means the name has no default URL, so an empty base
// URL stays empty.
struct ProviderKind {
  std::string_view name;
  Client client;
  std::optional<platform::Endpoint> endpoint;  // the default base URL
  // The default ends in the vendor's version path, so requests go to
  // "<default>/chat/completions" rather than "<default>/v1/chat/completions".
  bool versionedDefault = false;
};

using platform::Endpoint;
// The size must match the rows: one row too few would leave a last entry with an empty name, which
// findKind would return for "".
constexpr std::array<ProviderKind, 14> kProviders = {{
    {"openai", Client::OpenAI, Endpoint::OpenAI},
    {"deepseek", Client::OpenAI, Endpoint::DeepSeek, true},
    {"kimi", Client::OpenAI, Endpoint::Kimi, true},
    {"qwen", Client::OpenAI, Endpoint::Qwen, true},
    {"ernie", Client::OpenAI, Endpoint::Ernie, true},
    {"spark", Client::OpenAI, Endpoint::Spark, true},
    {"glm", Client::OpenAI, Endpoint::Glm, true},
    {"volcengine", Client::OpenAI, Endpoint::Volcengine, true},
    {"ollama", Client::OpenAI, Endpoint::Ollama},
    {"lmstudio", Client::OpenAI, Endpoint::Ollama},  // the same local port
    {"custom", Client::OpenAIEndpoint, std::nullopt},
    {"claude", Client::Claude, Endpoint::Claude},
    {"orbilune", Client::Claude, Endpoint::OrbiluneGateway},
    {"minimax", Client::MiniMax, Endpoint::MiniMax},
}};

// The result points into the constant table, so it stays valid; nullptr means the name is unknown.
const ProviderKind* findKind(std::string_view name) {
  for (const auto& k : kProviders) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// These are the names with Client::Claude in the table. A new row of that kind must be added here
// too, or it gets no ANTHROPIC_ fallbacks.
bool speaksAnthropic(std::string_view name) { return name == "claude" || name == "orbilune"; }

// "$NAME" or "${NAME}", the forms resolveEnvVar looks up.
bool isVariableReference(std::string_view value) {
  if (value.size() < 2 || value.front() != '$') return false;
  return value[1] != '{' || value.ends_with('}');
}

}  // namespace

FactoryEnvironment FactoryEnvironment::of(std::shared_ptr<const platform::Env> env) {
  // Read before the return because the lambda's capture moves env away, and braced initializers
  // run left to right: a call on env after it would find a null pointer.
  const platform::Endpoints endpoints = env->endpoints();
  return {[env = std::move(env)](std::string_view name) { return env->variable(name); }, endpoints};
}

std::optional<platform::Endpoint> vendorEndpoint(std::string_view provider) {
  const ProviderKind* kind = findKind(provider);
  return kind ? kind->endpoint : std::nullopt;
}

ProviderFactory::ProviderFactory(std::shared_ptr<SharedLLMConfig> config, platform::Logger logger,
                                 FactoryEnvironment environment)
    : config_(std::move(config)), logger_(std::move(logger)), environment_(std::move(environment)) {}

Result<std::shared_ptr<LLMProvider>> ProviderFactory::GetProvider(const std::string& name) {
  {
    // Cache hits share this lock. It is released before the exclusive one is taken, since a
    // shared_mutex cannot be upgraded and waiting while holding it would deadlock.
    std::shared_lock lock(mu_);
    if (auto it = providers_.find(name); it != providers_.end()) return it->second;
  }
  std::unique_lock lock(mu_);
  // Another caller may have built it between the two locks.
  if (auto it = providers_.find(name); it != providers_.end()) return it->second;
  // Built under the exclusive lock, so callers that miss on one name together get one client. A
  // failure is not cached, and the next call tries again.
  auto made = create(name);
  if (!made) return made;
  providers_.emplace(name, *made);
  return made;
}

Result<std::shared_ptr<LLMProvider>> ProviderFactory::RefreshProvider() {
  {
    // The block ends before GetProvider, which locks the same non-recursive mutex. If building
    // then fails, the cache stays empty.
    std::unique_lock lock(mu_);
    providers_ = {};
  }
  return GetProvider(config_->snapshot().provider);
}

Result<std::shared_ptr<LLMProvider>> ProviderFactory::create(const std::string& name) const {
  // One snapshot serves both key and URL, so a config change midway cannot pair an old key with a
  // new address.
  const LLMConfig cfg = config_->snapshot();

  std::string key = keyFor(cfg, name);
  // The base URL as configured, never the key.
  logger_.debug().str("provider", name).str("base_url", cfg.base_url).msg("creating LLM provider");

  return NewProviderClient(name, baseURLOf(cfg, name), std::move(key), environment_.endpoints);
}

std::string ProviderFactory::baseURLOf(const LLMConfig& cfg, const std::string& name) const {
  std::string baseURL = resolveEnvVar(cfg.base_url);
  // Blank text "  " for "claude" with the variable unset becomes "", which later takes the
  // vendor's default; for "openai" it stays "  ".
  if (platform::trimSpace(baseURL).empty() && speaksAnthropic(name)) baseURL = firstEnv(environment_.env, {"ANTHROPIC_BASE_URL"});
  return baseURL;
}

std::string ProviderFactory::configuredBaseURL(const std::string& name) const {
  return baseURLOf(config_->snapshot(), name);
}

std::string clientBaseURL(std::string_view name, std::string baseURL, const platform::Endpoints& endpoints) {
  const ProviderKind* kind = findKind(name);
  // Blanks are a (broken) base URL the user chose, not a missing one.
  if (baseURL.empty() && kind && kind->endpoint) return endpoints.url(*kind->endpoint);
  return baseURL;
}

Result<std::shared_ptr<LLMProvider>> NewProviderClient(const std::string& name, std::string baseURL,
                                                       std::string apiKey, const platform::Endpoints& endpoints,
                                                       std::optional<platform::httpclient::OutboundPolicy> outbound) {
  const ProviderKind* kind = findKind(name);
  // Must be worked out before the next line fills in the default, after which baseURL no longer
  // shows whether the user gave one.
  const bool usesDefault = baseURL.empty() && kind && kind->endpoint;
  baseURL = clientBaseURL(name, std::move(baseURL), endpoints);
  if (baseURL.ends_with('/')) baseURL.pop_back();

  if (!kind) return fail(platform::sprintf("unsupported provider: %s", name));
  switch (kind->client) {
    case Client::OpenAI:
      // A default "host/api/v3" gives "host/api/v3/chat/completions"; NewOpenAIProvider would make
      // it "host/api/v3/v1/chat/completions". A configured URL takes the ordinary route even when
      // it equals the default.
      if (usesDefault && kind->versionedDefault) {
        return NewOpenAIEndpointProvider(baseURL + "/chat/completions", apiKey, std::move(outbound));
      }
      return NewOpenAIProvider(baseURL, apiKey, std::move(outbound));
    case Client::OpenAIEndpoint: return NewOpenAIEndpointProvider(baseURL, apiKey, std::move(outbound));
    case Client::Claude: return NewClaudeProvider(baseURL, apiKey, std::move(outbound));
    case Client::MiniMax: return NewMiniMaxProvider(baseURL, apiKey, std::move(outbound));
  }
  // Each enumerator returns above; this covers a value outside the enum.
  return fail(platform::sprintf("unsupported provider: %s", name));
}

std::string ProviderFactory::keyFor(const LLMConfig& cfg, const std::string& name) const {
  std::string key = resolveEnvVar(cfg.api_key);
  if (platform::trimSpace(key).empty() && speaksAnthropic(name)) {
    // The order is the priority: the auth token wins when both are set.
    key = firstEnv(environment_.env, {"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_API_KEY"});
  }
  return key;
}

bool ProviderFactory::hasAPIKey(const std::string& name) const {
  const LLMConfig cfg = config_->snapshot();
  const std::string key = keyFor(cfg, name);
  // A reference to a variable that is not set stays as written: no key.
  if (key == cfg.api_key && isVariableReference(key)) return false;
  return !platform::trimSpace(key).empty();
}

std::string ProviderFactory::resolveEnvVar(std::string_view value) const {
  if (value.size() < 2 || value.front() != '$') return std::string(value);
  std::string_view name = value.substr(1);
  // "${KEY}" leaves "{KEY}" here and then "KEY"; an unclosed "${KEY" comes back as written. The
  // size check above makes front() valid.
  if (name.front() == '{') {
    if (!name.ends_with('}')) return std::string(value);
    name = name.substr(1, name.size() - 2);
  }
  std::string resolved = environment_.env(name);
  // A variable set to nothing counts as unset, and hasAPIKey relies on getting the reference back
  // unchanged.
  return resolved.empty() ? std::string(value) : resolved;
}

std::shared_ptr<ProviderFactory> NewProviderFactory(std::shared_ptr<SharedLLMConfig> config, platform::Logger logger,
                                                    FactoryEnvironment environment) {
  return std::make_shared<ProviderFactory>(std::move(config), std::move(logger), std::move(environment));
}

std::string firstEnv(const EnvLookup& env, std::initializer_list<std::string_view> names) {
  for (const auto name : names) {
    const std::string value = env(name);
    // Blank values are passed over: "  " followed by " k " gives "k". The trimmed view points into
    // value, hence the copy.
    if (const auto trimmed = platform::trimSpace(value); !trimmed.empty()) return std::string(trimmed);
  }
  return {};
}

}  // namespace orbilune::llm
