#pragma once
// What the workspace API takes of the server's own model and sandbox at run
// time: the provider, its default model, whether it has a key, and the
// sandbox directory, replaced by the language-model settings' change hooks
// while requests read them; and copies of the configuration blocks the
// workspace routes read, fixed at start-up.

#include <memory>
#include <shared_mutex>
#include <string>

#include "internal/config/config.h"
#include "pkg/llm/provider.h"

namespace orbilune::service::workspace {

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
    std::shared_ptr<llm::LLMProvider> provider;
    std::string defaultModel;  // trimmed here
    bool providerHasKey = false;
    std::string sandboxDir;  // sandbox.workspace_dir as configured
    WorkspaceSettings settings;
  };
  explicit WorkspaceRuntime(Options options);

  ModelSnapshot snapshot() const;

  // The provider-changed hook: the new provider, its default model (stored
  // trimmed) and whether its key is usable, replaced together.
  void SetProvider(std::shared_ptr<llm::LLMProvider> provider, const std::string& defaultModel, bool hasKey);
  // Stores the model name as given.
  void SetLLMDefaultModel(std::string model);
  // The sandbox-directory hook: stores dir as given, untrimmed.
  void SetSandboxDir(std::string dir);
  std::string SandboxDir() const;

  // Never changes after start-up, so no lock.
  const WorkspaceSettings& settings() const { return settings_; }

 private:
  const WorkspaceSettings settings_;

  mutable std::shared_mutex mu_;  // guards model_ and sandboxDir_
  ModelSnapshot model_;
  std::string sandboxDir_;
};

}  // namespace orbilune::service::workspace
