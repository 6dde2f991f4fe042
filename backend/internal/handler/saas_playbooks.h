#pragma once
// The workspace's playbooks and their runs, each listed, created and updated
// as one record family (record_family.h), and the execution of a playbook by
// the workspace's language model, stored as a completed run and counted as
// one "ai_execution" usage event. Any member of the workspace may use every
// route.

#include <memory>
#include <string>
#include <string_view>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_playbooks_wire.h"
#include "internal/model/agent_role.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class RecordStores;
class UsageRecorder;
class WorkspaceAccess;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

// The fixed answer of an execution when neither the workspace nor the server has a model.
inline constexpr std::string_view kExecuteNoModel =
    "AI model is not configured. Please configure an available model provider or API key in settings.";

class SaaSPlaybookHandler {
 public:
  SaaSPlaybookHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                      const service::workspace::RecordStores& stores,
                      std::shared_ptr<const service::workspace::WorkspaceLLM> llm,
                      std::shared_ptr<const service::workspace::UsageRecorder> usage);

  // /api/saas/workspaces/:workspaceId/playbooks and /playbooks/:playbookId
  platform::Result<void> ListPlaybooks(platform::http::Ctx& c) const;
  platform::Result<void> CreatePlaybook(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePlaybook(platform::http::Ctx& c) const;
  // .../playbook-runs (?playbook_id=) and /playbook-runs/:runId
  platform::Result<void> ListPlaybookRuns(platform::http::Ctx& c) const;
  platform::Result<void> CreatePlaybookRun(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePlaybookRun(platform::http::Ctx& c) const;
  // POST .../playbook-runs/execute
  platform::Result<void> ExecutePlaybook(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::WorkspaceLLM> llm_;
  std::shared_ptr<const service::workspace::UsageRecorder> usage_;
  family::RecordFamilyRoutes<PlaybookFamily> playbooks_;
  family::RecordFamilyRoutes<PlaybookRunFamily> runs_;
  service::workspace::WorkspaceRecords<model::AgentRole> roles_;
};

// The prompt of an execution: the playbook, the operator it shows (a role's
// name or the operator) and the input, in three blocks.
std::string executionPrompt(const model::Playbook& playbook, std::string_view shownOperator, std::string_view input);

// The playbook and playbook run routes, execution among them in the route
// table's order. All reachable by remote peers; none without the workspace
// services.
void registerSaaSPlaybookRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
