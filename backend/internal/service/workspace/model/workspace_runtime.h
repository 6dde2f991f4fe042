#pragma once
// What the workspace API takes of the server's own model and sandbox at run
// time: the provider, its default model, whether it has a key, and the
// sandbox directory, read from the live settings as the language-model
// settings last left them; and copies of the configuration blocks the
// workspace routes read, fixed at start-up.

#include <memory>
#include <string>

#include "internal/config/config.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/provider.h"

namespace orbilune::service::workspace::model {

// One consistent view of the server's model, taken once at a request's start.
struct ModelSnapshot {
  // The server's provider; may be null (no provider at all).
  std::shared_ptr<llm::LLMProvider> provider;
  // llm.default_model, trimmed.
  std::string defaultModel;
  // Whether the server has a default provider: a provider is present and
  // the key it was built with is not blank (llm.api_key after unsealing and
  // "$NAME" resolution, a variable that is not set counting as none; for the
  // Anthropic-speaking providers the ANTHROPIC_* variables the client falls
  // back to). A keyless client built at start-up does not count.
  bool hasDefaultProvider = false;
};

// The configuration blocks the workspace routes read, copied at start-up;
// a later rewrite of config.yaml does not reach them.
struct WorkspaceSettings {
  config::OfficialAuthConfig officialAuth;
  config::ModelRouterConfig modelRouter;
  config::TrendDataConfig trendData;
  config::DownloadsConfig downloads;

  static WorkspaceSettings from(const config::Config& cfg);
};

class WorkspaceRuntime {
 public:
  struct Options {
    // The server's provider and sandbox as they change; null: none.
    std::shared_ptr<const llm::LiveSettings> live;
    WorkspaceSettings settings;
  };
  explicit WorkspaceRuntime(Options options);

  // The default model trimmed; a provider without a usable key is no
  // default provider.
  ModelSnapshot snapshot() const;
  // As stored, untrimmed.
  std::string SandboxDir() const;

  // Never changes after start-up.
  const WorkspaceSettings& settings() const { return settings_; }

 private:
  const WorkspaceSettings settings_;
  const std::shared_ptr<const llm::LiveSettings> live_;
};

}  // namespace orbilune::service::workspace::model
