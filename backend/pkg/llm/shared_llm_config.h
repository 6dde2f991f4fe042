#pragma once
// The live `llm` block, shared by the provider factory (which reads it when
// it builds a provider) and the LLM settings handler (which edits it).
// Readers take copies; a writer edits under the exclusive lock.
//
// Lock order: a writer must release this lock before it asks the factory
// for a provider (RefreshProvider), since the factory reads this block while
// it holds its own cache lock.

#include <functional>
#include <shared_mutex>

#include "pkg/llm/config_block.h"

namespace orbilune::llm {

class SharedLLMConfig {
 public:
  explicit SharedLLMConfig(LLMConfig initial = {});
  SharedLLMConfig(const SharedLLMConfig&) = delete;
  SharedLLMConfig& operator=(const SharedLLMConfig&) = delete;

  LLMConfig snapshot() const;
  // Runs edit on the block under the exclusive lock; edit must not call
  // back into this object or the factory.
  void update(const std::function<void(LLMConfig&)>& edit);

 private:
  mutable std::shared_mutex mu_;  // guards config_
  LLMConfig config_;
};

}  // namespace orbilune::llm
