/*
 * Holds the workspace settings together with a model choice and sandbox directory that can be
 * replaced while other threads read them. Readers copy the value out under a shared lock; setters
 * move the new one in under an exclusive lock.
 */
#include "internal/service/workspace/workspace_runtime.h"

#include <mutex>
#include <utility>

#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace {

WorkspaceSettings WorkspaceSettings::from(const config::Config& cfg) {
  return {.officialAuth = cfg.official_auth,
          .modelRouter = cfg.model_router,
          .trendData = cfg.trend_data,
          .downloads = cfg.downloads};
}

WorkspaceRuntime::WorkspaceRuntime(Options options)
    : settings_(std::move(options.settings)), sandboxDir_(std::move(options.sandboxDir)) {
  // Going through the setter applies the same trimming and key rule as later changes.
  SetProvider(std::move(options.provider), options.defaultModel, options.providerHasKey);
}

// A whole copy keeps provider, model name and flag consistent with each other, even if a setter
// runs right afterwards.
ModelSnapshot WorkspaceRuntime::snapshot() const {
  std::shared_lock lock(mu_);
  return model_;
}

void WorkspaceRuntime::SetProvider(std::shared_ptr<llm::LLMProvider> provider, const std::string& defaultModel,
                                   bool hasKey) {
  ModelSnapshot next{.provider = std::move(provider),
                     .defaultModel = std::string(platform::trimSpace(defaultModel)),
                     .hasDefaultProvider = false};
  // Tests next.provider because the argument has already been moved from.
  next.hasDefaultProvider = next.provider && hasKey;
  std::unique_lock lock(mu_);
  model_ = std::move(next);
}

void WorkspaceRuntime::SetLLMDefaultModel(std::string model) {
  std::unique_lock lock(mu_);
  model_.defaultModel = std::move(model);
}

void WorkspaceRuntime::SetSandboxDir(std::string dir) {
  std::unique_lock lock(mu_);
  sandboxDir_ = std::move(dir);
}

std::string WorkspaceRuntime::SandboxDir() const {
  std::shared_lock lock(mu_);
  return sandboxDir_;
}

}  // namespace orbilune::service::workspace
