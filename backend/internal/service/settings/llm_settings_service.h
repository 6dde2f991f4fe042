#pragma once
// The language-model settings at run time: the supported providers, the
// live `llm` block with its key masked, a change that rebuilds the provider
// and hands it on, a connection test against one vendor, the model presets
// and the sandbox directory. Changes hold in memory at once and are written
// back into config.yaml with the key sealed (config::writeRuntimeSettings).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/chat.h"
#include "pkg/llm/config_block.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::llm {
class ProviderFactory;
class SharedLLMConfig;
}  // namespace orbilune::llm
namespace orbilune::platform::sealer {
class SecretSealer;
}

namespace orbilune::service::settings {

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

class LLMSettingsService {
 public:
  struct Options {
    platform::Logger logger;
    // Seals the key on write-back; null: one on the default key file.
    std::shared_ptr<const platform::sealer::SecretSealer> sealer;
    // The vendors' default base URLs for the connection test.
    std::reference_wrapper<const platform::Endpoints> endpoints = platform::processEndpoints();
    // config.yaml, where changes are written back; empty: nothing is.
    std::filesystem::path configFilePath;
    // Where the sandbox directory and each new provider (with its default
    // model and whether its key is usable) go, for every reader of them;
    // null: settings of its own, with no sandbox directory.
    std::shared_ptr<llm::LiveSettings> live;
  };

  LLMSettingsService(std::shared_ptr<llm::SharedLLMConfig> config, std::shared_ptr<llm::ProviderFactory> providers,
                     Options options);
  ~LLMSettingsService();
  LLMSettingsService(const LLMSettingsService&) = delete;
  LLMSettingsService& operator=(const LLMSettingsService&) = delete;

  std::vector<ProviderInfo> providers() const;

  struct Current {
    llm::LLMConfig llm;  // its key masked
    std::string sandboxDir;
  };
  Current current() const;

  struct Change {
    std::string provider;  // each empty one keeps what is set
    std::string apiKey;    // the masked form keeps the stored key too
    std::string baseURL;
    std::string defaultModel;
    std::optional<std::map<std::string, llm::ModelConfig>> models;  // absent: unchanged
    std::optional<std::string> sandboxDir;                          // absent or empty: unchanged
  };
  struct ChangeOutcome {
    // Set when the provider could not be rebuilt: the change holds in
    // memory but is neither handed on nor written back.
    std::optional<std::string> refreshFailure;
    std::string sandboxDir;
  };
  // Fails with a BadInput refusal for a provider not in the table (nothing
  // changed) or with the write-back's error.
  platform::Result<ChangeOutcome> update(const Change& change);

  struct Probe {
    std::string provider;  // empty: the stored provider, key and base URL
    std::string apiKey;    // the masked form: the stored key, for the stored provider and base URL only
    std::string baseURL;
    std::string model;     // empty: the provider's test model
  };
  // The vendor's answer to one short chat, or its failure; a probe without
  // a key, provider or needed base URL fails with a BadInput refusal.
  platform::Result<platform::Result<llm::ChatResponse>> test(const platform::Context& ctx, const Probe& probe) const;

  // A preset under name (a max_tokens of 0 is 4096).
  void addModel(const std::string& name, llm::ModelConfig model);
  // False when there is none of that name.
  bool deleteModel(const std::string& name);

  std::string sandboxDir() const;
  // Sets the directory (trimmed; empty is a BadInput refusal) in the live
  // settings and writes back; the directory as set.
  platform::Result<std::string> updateSandboxDir(const std::string& dir);

  // Writes the live block and the sandbox directory into config.yaml;
  // nothing without a path.
  platform::Result<void> saveConfigToFile() const;

 private:
  const std::shared_ptr<llm::SharedLLMConfig> config_;
  const std::shared_ptr<llm::ProviderFactory> providers_;
  const platform::Logger logger_;
  const std::shared_ptr<const platform::sealer::SecretSealer> sealer_;
  const platform::Endpoints& endpoints_;

  const std::filesystem::path configFilePath_;
  const std::shared_ptr<llm::LiveSettings> live_;

  // Lock order: fileMu_, then mu_, then the block's own lock (held only
  // inside its snapshot/update) and the factory's. A change holds mu_ for
  // writing from its first edit to the end of the hand-over, so two changes
  // never interleave or hand over out of order.
  mutable std::shared_mutex mu_;  // orders edits of the block and the live settings
  // One write-back at a time, each from the state current when it starts.
  mutable std::mutex fileMu_;
};

}  // namespace orbilune::service::settings
