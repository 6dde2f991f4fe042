#pragma once
// The completion view of the language model for services that only need
// text in and text out (the skill tester, the memory store).

#include <string>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::completion {

class LLMProvider {
 public:
  virtual ~LLMProvider() = default;
  // The model's reply to prompt, or the provider's error unchanged.
  virtual platform::Result<std::string> Complete(const platform::Context& ctx, const std::string& prompt) const = 0;
};

}  // namespace orbilune::service::completion
