/*
 * Builds the slot in dependency order: the shared config is made from cfg, the factory is handed
 * that same config object, and the factory then makes the first provider. If that last step fails,
 * the half-built slot is dropped and the factory's error is returned.
 */
#include "cmd/server/provider_slot.h"

namespace orbilune::server {

platform::Result<std::shared_ptr<ProviderSlot>> makeProviderSlot(const llm::LLMConfig& cfg,
                                                                  const platform::Logger& log,
                                                                  llm::FactoryEnvironment environment) {
  auto slot = std::make_shared<ProviderSlot>();
  slot->llmConfig = std::make_shared<llm::SharedLLMConfig>(cfg);
  slot->factory = std::make_shared<llm::ProviderFactory>(slot->llmConfig, log, std::move(environment));
  auto provider = slot->factory->GetProvider(cfg.provider);
  if (!provider) return platform::fail(provider.error());
  slot->provider = std::move(*provider);
  slot->defaultModel = cfg.default_model;
  return slot;
}

// Asks about the provider named in a fresh snapshot, so the answer follows later edits of the
// block, which slot.provider and slot.defaultModel do not.
bool providerHasKey(const ProviderSlot& slot) { return slot.factory->hasAPIKey(slot.llmConfig->snapshot().provider); }

}  // namespace orbilune::server
