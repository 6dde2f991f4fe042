/*
 * Sends the two agent import requests through the shared client and reduces each reply to success
 * or the client's error.
 */
#include "app/services/agent_import_service.h"

#include "app/services/api_service.h"

namespace orbilune::app::services {

namespace {
// The error passes through whole, so a caller can still tell a 401 from a lost connection; a
// reply's status and data are dropped.
std::expected<std::monostate, ApiError> anySuccess(const ApiCall::Outcome& r) {
  if (!r) return std::unexpected(r.error());
  return std::monostate{};
}
}  // namespace

ImportCall AgentImportService::status() {
  return api_.get(QStringLiteral("/api/agency-agents/status")).transform<std::monostate>(anySuccess);
}

ImportCall AgentImportService::importAgents(const QList<models::ImportedAgent>& agents) {
  core::Json items = core::Json::array();
  for (const models::ImportedAgent& a : agents) items.push_back(models::writeRecord(a));
  return api_.post(QStringLiteral("/api/agency-agents/import"), core::Json{{"action", "import"}, {"agents", items}})
      .transform<std::monostate>(anySuccess);
}

}  // namespace orbilune::app::services
