/*
 * Guards one settings block with a reader-writer lock: reads copy it out whole, edits change it in
 * place.
 */
#include "pkg/llm/shared_llm_config.h"

#include <mutex>

namespace orbilune::llm {

SharedLLMConfig::SharedLLMConfig(LLMConfig initial) : config_(std::move(initial)) {}

LLMConfig SharedLLMConfig::snapshot() const {
  std::shared_lock lock(mu_);
  return config_;
}

void SharedLLMConfig::update(const std::function<void(LLMConfig&)>& edit) {
  std::unique_lock lock(mu_);
  edit(config_);
}

}  // namespace orbilune::llm
