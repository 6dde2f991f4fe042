#pragma once
// The language-model settings at run time: the supported providers, the
// live `llm` block with its key masked, a change that rebuilds the provider
// and hands it on, a connection test against one vendor, the model presets
// and the sandbox directory. Changes hold in memory at once and are written
// back into config.yaml with the key sealed.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/provider.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/llm/shared_llm_config.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::sealer {
class SecretSealer;
}

namespace orbilune::handler {

struct HandlerDeps;

struct ProviderInfo {
  std::string id;
  std::string name;
  std::string description;
  std::vector<std::string> supports;  // "streaming", "function_calling", "vision", "local"
};

// The 14 providers in the order the app lists them; their ids are the only
// names a change may set. The first row names the official relay's host.
std::vector<ProviderInfo> supportedProviders(const platform::Endpoints& endpoints);

// "" for no key, "****" up to 8 bytes, else the first and last 4 bytes
// around "...".
std::string maskAPIKey(std::string_view key);
// The masked form GET hands out ("****" or anything with "..."), which never
// replaces the stored key.
bool isMaskedAPIKey(std::string_view key);

class LLMConfigHandler {
 public:
  using SandboxDirHook = std::function<void(const std::string& dir)>;
  using ProviderHook = std::function<void(std::shared_ptr<llm::LLMProvider> provider, const std::string& defaultModel)>;

  struct Options {
    platform::Logger logger;
    // Seals the key on write-back; null: one on the default key file.
    std::shared_ptr<const platform::sealer::SecretSealer> sealer;
    // The vendors' default base URLs for the connection test.
    std::reference_wrapper<const platform::Endpoints> endpoints = platform::processEndpoints();
  };

  LLMConfigHandler(std::shared_ptr<llm::SharedLLMConfig> config, std::shared_ptr<llm::ProviderFactory> providers,
                   Options options);
  ~LLMConfigHandler();
  LLMConfigHandler(const LLMConfigHandler&) = delete;
  LLMConfigHandler& operator=(const LLMConfigHandler&) = delete;

  // Start-up calls these before the routes serve; each only stores.
  // Empty: nothing is written back.
  void SetConfigFilePath(std::filesystem::path path);
  // The hub's hand-over (its room dialogue's RefreshLLMProvider).
  void SetWSServer(ProviderHook hubRefresh);
  void SetSandboxDir(std::string dir);
  // The workspace API's SetSandboxDir.
  void SetSandboxDirChangeHook(SandboxDirHook hook);
  // Gives the workspace API the new provider and default model.
  void SetProviderChangeHook(ProviderHook hook);

  platform::Result<void> GetProviders(platform::http::Ctx& c) const;
  platform::Result<void> GetConfig(platform::http::Ctx& c) const;
  platform::Result<void> UpdateConfig(platform::http::Ctx& c);
  platform::Result<void> TestConfig(platform::http::Ctx& c) const;
  platform::Result<void> AddModel(platform::http::Ctx& c);
  platform::Result<void> DeleteModel(platform::http::Ctx& c);
  platform::Result<void> GetSandboxConfig(platform::http::Ctx& c) const;
  platform::Result<void> UpdateSandboxConfig(platform::http::Ctx& c);

  // Writes the live block and the sandbox directory into config.yaml (see
  // the .cpp for what is kept of the file); nothing without a path.
  platform::Result<void> saveConfigToFile() const;

 private:
  const std::shared_ptr<llm::SharedLLMConfig> config_;
  const std::shared_ptr<llm::ProviderFactory> providers_;
  const platform::Logger logger_;
  const std::shared_ptr<const platform::sealer::SecretSealer> sealer_;
  const platform::Endpoints& endpoints_;

  // Set at start-up, read-only while serving.
  std::filesystem::path configFilePath_;
  ProviderHook hubRefresh_;
  SandboxDirHook onSandboxDirChanged_;
  ProviderHook onProviderChanged_;

  // Lock order: fileMu_, then mu_, then the block's own lock (held only
  // inside its snapshot/update) and the factory's. A change holds mu_ for
  // writing from its first edit to the end of the hand-over, so two changes
  // never interleave or hand over out of order.
  mutable std::shared_mutex mu_;  // guards sandboxDir_ and orders edits of the block
  std::string sandboxDir_;
  // One write-back at a time, each from the state current when it starts.
  mutable std::mutex fileMu_;
};

// The eight settings routes at the root; nothing without deps.llmConfig.
void registerLLMConfigRoutes(platform::http::Router& router, const HandlerDeps& deps);

}  // namespace orbilune::handler
