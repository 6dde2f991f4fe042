#pragma once
// Hands the children's environment a settings source until the end of the
// scope, then none again, also when the test stops early.

#include <utility>

#include "internal/service/skill/tools/child_environment.h"

namespace orbilune::service::skill::tools {

class ScopedLLMSettingsSource {
 public:
  explicit ScopedLLMSettingsSource(LLMSettingsSource source) { setLLMSettingsSource(std::move(source)); }
  ~ScopedLLMSettingsSource() { setLLMSettingsSource(nullptr); }
  ScopedLLMSettingsSource(const ScopedLLMSettingsSource&) = delete;
  ScopedLLMSettingsSource& operator=(const ScopedLLMSettingsSource&) = delete;
};

}  // namespace orbilune::service::skill::tools
