#pragma once
// Turns a provider name from the `llm` block into a ready client and caches
// it by name, so every consumer of one name shares one client.

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "pkg/llm/provider.h"
#include "pkg/llm/shared_llm_config.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/error.h"
#include "pkg/platform/httpclient/client.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform {
class Env;
}

namespace orbilune::llm {

// An environment variable's value; empty when it is not set.
using EnvLookup = std::function<std::string(std::string_view name)>;

// What the factory reads besides the `llm` block; tests put their own in.
struct FactoryEnvironment {
  EnvLookup env;
  platform::Endpoints endpoints;  // the vendors' default base URLs

  // env's variables (as they were at start) and its endpoint table.
  static FactoryEnvironment of(std::shared_ptr<const platform::Env> env);
};

// The outside endpoint whose URL a provider name uses when no base URL is
// configured; nullopt for "custom" and for names no vendor has.
std::optional<platform::Endpoint> vendorEndpoint(std::string_view provider);

// A new client for name from exactly this key and base URL, cached nowhere
// and with no environment lookup: an empty base URL takes the vendor's
// default from endpoints, and one trailing "/" is cut. Fails with
// "unsupported provider: <name>" for a name that has no client. With
// outbound the client's calls go out under that policy (an address someone
// other than the operator chose), else on the process's shared client.
platform::Result<std::shared_ptr<LLMProvider>> NewProviderClient(
    const std::string& name, std::string baseURL, std::string apiKey, const platform::Endpoints& endpoints,
    std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);

// The base URL a client for name gets: baseURL, else the vendor's default
// from endpoints when baseURL is empty and the name has one.
std::string clientBaseURL(std::string_view name, std::string baseURL, const platform::Endpoints& endpoints);

class ProviderFactory {
 public:
  ProviderFactory(std::shared_ptr<SharedLLMConfig> config, platform::Logger logger, FactoryEnvironment environment);

  // The cached client for name, else a new one from the block's key and
  // base URL as they are now. Names are exact ("Claude" is not "claude").
  platform::Result<std::shared_ptr<LLMProvider>> GetProvider(const std::string& name);
  // Empties the cache and builds the provider llm.provider names now.
  // Clients handed out before stay usable by their holders.
  platform::Result<std::shared_ptr<LLMProvider>> RefreshProvider();

  // Whether a client made now for name gets a key that is not blank: the
  // block's key after "$NAME" resolution (a variable that is not set gives
  // none), else for the Anthropic-speaking names ANTHROPIC_AUTH_TOKEN or
  // ANTHROPIC_API_KEY, as the client itself would get them.
  bool hasAPIKey(const std::string& name) const;
  // The base URL the block gives a client made now for name, before a
  // vendor's default: llm.base_url after "$NAME" resolution, else for the
  // Anthropic-speaking names ANTHROPIC_BASE_URL.
  std::string configuredBaseURL(const std::string& name) const;

  // "$NAME" or "${NAME}" as the whole value: the variable's value when it
  // is set and not empty; anything else comes back as it is.
  std::string resolveEnvVar(std::string_view value) const;

  const std::shared_ptr<SharedLLMConfig>& config() const { return config_; }

 private:
  platform::Result<std::shared_ptr<LLMProvider>> create(const std::string& name) const;
  // The key and the base URL a client for name gets from cfg.
  std::string keyFor(const LLMConfig& cfg, const std::string& name) const;
  std::string baseURLOf(const LLMConfig& cfg, const std::string& name) const;

  const std::shared_ptr<SharedLLMConfig> config_;
  const platform::Logger logger_;
  const FactoryEnvironment environment_;

  // Lock order: mu_, then the config's own lock (held only to copy it).
  mutable std::shared_mutex mu_;  // guards providers_
  std::map<std::string, std::shared_ptr<LLMProvider>, std::less<>> providers_;
};

std::shared_ptr<ProviderFactory> NewProviderFactory(std::shared_ptr<SharedLLMConfig> config, platform::Logger logger,
                                                    FactoryEnvironment environment);

// The first of the variables whose value is not blank, trimmed; empty when none is.
std::string firstEnv(const EnvLookup& env, std::initializer_list<std::string_view> names);

}  // namespace orbilune::llm
