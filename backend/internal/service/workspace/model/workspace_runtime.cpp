/*
 * Copies the configuration blocks once at construction and answers each model or sandbox question
 * from the live settings, or with empty values when there are none.
 */
#include "internal/service/workspace/model/workspace_runtime.h"

#include <utility>

#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::model {

WorkspaceSettings WorkspaceSettings::from(const config::Config& cfg) {
  return {.officialAuth = cfg.official_auth,
          .modelRouter = cfg.model_router,
          .trendData = cfg.trend_data,
          .downloads = cfg.downloads};
}

WorkspaceRuntime::WorkspaceRuntime(Options options)
    : settings_(std::move(options.settings)), live_(std::move(options.live)) {}

ModelSnapshot WorkspaceRuntime::snapshot() const {
  if (!live_) return {};
  llm::LiveSettings::Model now = live_->model();
  // Worked out before the return, because moving now.provider out leaves it null and a later test
  // would see no provider.
  const bool hasDefault = now.provider && now.hasKey;
  return {.provider = std::move(now.provider),
          .defaultModel = std::string(platform::trimSpace(now.defaultModel)),
          .hasDefaultProvider = hasDefault};
}

std::string WorkspaceRuntime::SandboxDir() const { return live_ ? live_->sandboxDir() : std::string(); }

}  // namespace orbilune::service::workspace::model
