/*
 * Maps the replies of the two settings routes to typed results. The calls that can fail pass the
 * ApiError through transform unchanged, while the export folder call completes on both outcomes.
 * Nothing is cached here: each call sends its own request.
 */
#include "app/services/local_config_service.h"

#include "app/files/export_folder.h"
#include "app/models/json_read.h"
#include "app/services/api_service.h"

namespace orbilune::app::services {

ConfigCall<core::Json> LocalConfigService::llmConfig() {
  return api_.get(QStringLiteral("/config/llm")).transform<core::Json>([](const ApiCall::Outcome& r) -> std::expected<core::Json, ApiError> {
    if (!r) return std::unexpected(r.error());
    return r->data;
  });
}

core::Pending<QString, Never> LocalConfigService::exportFolder() {
  core::Completer<QString, Never> folder;
  // A failed call hands resolveExportFolder an empty text, just as a config without a sandbox
  // does, so both take the same fallback.
  api_.get(QStringLiteral("/config/llm")).then([folder](const ApiCall::Outcome& r) mutable {
    folder.complete(files::resolveExportFolder(r ? llmSandboxDir(r->data) : QString()));
  });
  return folder.pending();
}

ConfigCall<std::optional<QString>> LocalConfigService::sandboxDir() {
  return api_.get(QStringLiteral("/config/sandbox"))
      .transform<std::optional<QString>>([](const ApiCall::Outcome& r) -> std::expected<std::optional<QString>, ApiError> {
        if (!r) return std::unexpected(r.error());
        if (!r->data.is_object()) return std::optional<QString>();
        const auto dir = r->data.find("workspace_dir");
        // The value is not trimmed here, unlike in llmSandboxDir.
        if (dir == r->data.end() || dir->is_null()) return std::optional<QString>();
        return std::optional<QString>(models::textForm(*dir));
      });
}

ConfigCall<std::monostate> LocalConfigService::setSandboxDir(const QString& workspaceDir) {
  return api_.put(QStringLiteral("/config/sandbox"), core::Json{{"workspace_dir", workspaceDir.toStdString()}})
      .transform<std::monostate>([](const ApiCall::Outcome& r) -> std::expected<std::monostate, ApiError> {
        if (!r) return std::unexpected(r.error());
        return std::monostate{};
      });
}

// Stops with an empty text at the first level that is missing or has the wrong type: {"sandbox":
// null} gives the same as {}.
QString LocalConfigService::llmSandboxDir(const core::Json& config) {
  if (!config.is_object()) return {};
  const auto sandbox = config.find("sandbox");
  if (sandbox == config.end() || !sandbox->is_object()) return {};
  const auto dir = sandbox->find("workspace_dir");
  if (dir == sandbox->end() || dir->is_null()) return {};
  return models::textForm(*dir).trimmed();
}

}  // namespace orbilune::app::services
