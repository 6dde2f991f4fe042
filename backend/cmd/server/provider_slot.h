#pragma once
// The language-model provider as start-up makes it, with what made it: the
// live `llm` block that the settings handler edits and the factory that
// makes the next provider from that block.

#include <memory>
#include <string>

#include "pkg/llm/config_block.h"
#include "pkg/llm/provider.h"
#include "pkg/llm/provider_factory.h"
#include "pkg/llm/shared_llm_config.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::server {

struct ProviderSlot {
  std::shared_ptr<llm::SharedLLMConfig> llmConfig;
  std::shared_ptr<llm::ProviderFactory> factory;
  // The one provider every consumer shares; a new one after a settings
  // change reaches consumers only through their hooks.
  std::shared_ptr<llm::LLMProvider> provider;
  // llm.default_model as it was when provider was made.
  std::string defaultModel;
};

// The factory over a live copy of cfg and the provider cfg.provider names;
// the factory's error when that name has no client.
platform::Result<std::shared_ptr<ProviderSlot>> makeProviderSlot(
    const llm::LLMConfig& cfg, const platform::Logger& log, llm::FactoryEnvironment environment);

// Whether the provider the live llm block names now gets a usable key.
bool providerHasKey(const ProviderSlot& slot);

}  // namespace orbilune::server
