#pragma once
// Children's environment under live settings whose llm.api_key and
// llm.base_url are the given texts, as a settings edit would leave them.

#include <memory>
#include <string>

#include "internal/service/skill/tools/child_environment.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/shared_llm_config.h"

namespace orbilune::service::skill::tools {

inline ChildEnvironment childrenNaming(std::string apiKey, std::string baseURL) {
  llm::LLMConfig block;
  block.api_key = std::move(apiKey);
  block.base_url = std::move(baseURL);
  return ChildEnvironment(std::make_shared<llm::LiveSettings>(std::make_shared<llm::SharedLLMConfig>(std::move(block)),
                                                              llm::LiveSettings::Model{}, ""));
}

}  // namespace orbilune::service::skill::tools
