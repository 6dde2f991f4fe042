#pragma once
// Children for the tests: started for real on this process's Env, or handed
// to a runner that only records them; and live settings that name the
// model's key and base URL as a settings edit would leave them.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/service/skill/tools/child_environment.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/shared_llm_config.h"
#include "pkg/platform/env.h"
#include "pkg/platform/process/process.h"

namespace orbilune::service::skill::tools {

// Real children over this process's Env as it is now (after any ScopedEnv).
inline ChildEnvironment processChildren(std::shared_ptr<const llm::LiveSettings> live = nullptr) {
  return ChildEnvironment(platform::processEnv(), platform::process::systemRunner(), std::move(live));
}

inline std::shared_ptr<const llm::LiveSettings> liveNaming(std::string apiKey, std::string baseURL) {
  llm::LLMConfig block;
  block.api_key = std::move(apiKey);
  block.base_url = std::move(baseURL);
  return std::make_shared<llm::LiveSettings>(std::make_shared<llm::SharedLLMConfig>(std::move(block)),
                                             llm::LiveSettings::Model{}, "");
}

// processChildren under live settings whose llm.api_key and llm.base_url
// are the given texts.
inline ChildEnvironment childrenNaming(std::string apiKey, std::string baseURL) {
  return processChildren(liveNaming(std::move(apiKey), std::move(baseURL)));
}

// Starts nothing: keeps each command it is handed, whole, and answers with
// the outcome it was made with.
class RecordingRunner final : public platform::process::Runner {
 public:
  explicit RecordingRunner(platform::process::Outcome answer = {.exitCode = 0}) : answer_(std::move(answer)) {}

  platform::Result<platform::process::Outcome> run(const platform::Context&,
                                                   const platform::process::Command& cmd) const override {
    const std::lock_guard lock(mu_);
    commands_.push_back(cmd);
    return answer_;
  }

  std::vector<platform::process::Command> commands() const {
    const std::lock_guard lock(mu_);
    return commands_;
  }

 private:
  const platform::process::Outcome answer_;
  mutable std::mutex mu_;  // guards commands_
  mutable std::vector<platform::process::Command> commands_;
};

}  // namespace orbilune::service::skill::tools
