#pragma once
// The server's own settings routes at the root: the model configuration
// (read for its sandbox) and the sandbox directory. Screens reach them here,
// never through the HTTP client.

#include <QString>

#include <optional>
#include <variant>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/services/api_error.h"

namespace orbilune::app::services {

class ApiService;

template <class T>
using ConfigCall = core::Pending<T, ApiError>;
// For calls that never fail.
using Never = std::monostate;

class LocalConfigService {
 public:
  explicit LocalConfigService(ApiService& api) : api_(api) {}

  // The body of GET /config/llm.
  ConfigCall<core::Json> llmConfig();
  // The export folder (files::resolveExportFolder over the sandbox of
  // /config/llm); any failure of the call falls back. Never fails.
  core::Pending<QString, Never> exportFolder();
  // `workspace_dir` of GET /config/sandbox in its text form; nothing when
  // the reply names none (absent, null, or a body that is no object).
  ConfigCall<std::optional<QString>> sandboxDir();
  // PUT /config/sandbox with the text exactly as given.
  ConfigCall<std::monostate> setSandboxDir(const QString& workspaceDir);

  // `sandbox.workspace_dir` of a /config/llm body in its text form,
  // trimmed; empty when there is none (a null body included).
  static QString llmSandboxDir(const core::Json& llmConfig);

 private:
  ApiService& api_;
};

}  // namespace orbilune::app::services
