#include "internal/handler/saas_playbooks.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_playbooks_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/model/agent_role.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

// The task the route table picks an execution's model by.
constexpr std::string_view kExecutionTask = "planning";

namespace {

class SaaSPlaybookHandler {
 public:
  SaaSPlaybookHandler(const repository::RecordStores& stores,
                      std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm,
                      std::shared_ptr<const service::workspace::model::UsageRecorder> usage);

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
  std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm_;
  std::shared_ptr<const service::workspace::model::UsageRecorder> usage_;
  family::RecordFamilyRoutes<PlaybookFamily> playbooks_;
  family::RecordFamilyRoutes<PlaybookRunFamily> runs_;
  repository::WorkspaceRecords<model::AgentRole> roles_;
};

}  // namespace

SaaSPlaybookHandler::SaaSPlaybookHandler(const repository::RecordStores& stores,
                                         std::shared_ptr<const workspace::model::WorkspaceLLM> llm,
                                         std::shared_ptr<const workspace::model::UsageRecorder> usage)
    : llm_(std::move(llm)),
      usage_(std::move(usage)),
      playbooks_(stores.of<model::Playbook>()),
      runs_(stores.of<model::PlaybookRun>()),
      roles_(stores.of<model::AgentRole>()) {}

namespace {

// The fixed answer of an execution when neither the workspace nor the server has a model.
constexpr std::string_view kExecuteNoModel =
    "AI model is not configured. Please configure an available model provider or API key in settings.";

}  // namespace

Result<void> SaaSPlaybookHandler::ListPlaybooks(http::Ctx& c) const { return playbooks_.list(c); }
Result<void> SaaSPlaybookHandler::CreatePlaybook(http::Ctx& c) const { return playbooks_.answerCreate(c); }
Result<void> SaaSPlaybookHandler::UpdatePlaybook(http::Ctx& c) const { return playbooks_.update(c, "playbookId"); }

Result<void> SaaSPlaybookHandler::ListPlaybookRuns(http::Ctx& c) const { return runs_.list(c); }
Result<void> SaaSPlaybookHandler::CreatePlaybookRun(http::Ctx& c) const { return runs_.answerCreate(c); }
Result<void> SaaSPlaybookHandler::UpdatePlaybookRun(http::Ctx& c) const { return runs_.update(c, "runId"); }

namespace {

// The prompt of an execution: the playbook, the operator it shows (a role's
// name or the operator) and the input, in three blocks.
std::string executionPrompt(const model::Playbook& playbook, std::string_view shownOperator, std::string_view input) {
  std::string p =
      "You are OrbiLune's social media SOP execution agent. Run the workflow from the playbook and input, then "
      "produce an actionable result.\n\n";
  p += "SOP name: " + playbook.Name + "\n";
  p += "Scenario: " + playbook.Scenario + "\n";
  p += "Steps: " + playbook.Steps + "\n";
  p += "Operator: " + std::string(shownOperator) + "\n";
  p += "Input: " + std::string(input) + "\n\n";
  p += "Please output an execution summary, step-by-step results, risks or gaps, and next actions.";
  return p;
}

}  // namespace

Result<void> SaaSPlaybookHandler::ExecutePlaybook(http::Ctx& c) const {
  auto req = bindBody<ExecutePlaybookRequest>(c, "handler.ExecutePlaybookRequest");
  if (!req) return platform::fail(req.error());
  if (req->PlaybookID.empty()) return platform::fail(refuse(400, "playbook_id is required"));
  if (req->Operator.empty()) req->Operator = std::string(kDefaultOperator);
  const std::string workspaceID = workspaceIdOf(c);

  // Whatever keeps the playbook from being read, the caller sees it as missing.
  auto playbook = playbooks_.records().find(c.context(), workspaceID, req->PlaybookID);
  if (!playbook || !*playbook) return platform::fail(refuse(404, "playbook not found"));

  // A role that cannot be read leaves the operator in the prompt.
  std::string shown = req->Operator;
  if (!req->RoleID.empty()) {
    auto role = roles_.find(c.context(), workspaceID, req->RoleID);
    if (role && *role && !(*role)->Name.empty()) shown = (*role)->Name;
  }

  auto out = llm_->generateTextForTask(c.context(), workspaceID, kExecutionTask,
                                       executionPrompt(**playbook, shown, req->Input));
  if (!out) return platform::fail(generationFailure(out.error(), kExecuteNoModel));

  // The run keeps the request's operator, never the role's name.
  model::PlaybookRun run{.PlaybookID = req->PlaybookID,
                         .Operator = req->Operator,
                         .Input = req->Input,
                         .Output = out->text,
                         .Status = std::string(kRunCompleted)};
  auto stored = runs_.store(c.context(), workspaceID, std::move(run));
  if (!stored) return platform::fail(failure(stored.error()));
  // Its outcome never changes the answer: the run is stored.
  usage_->recordUsage(c.context(), workspaceID, std::string(workspace::model::kUsageAIExecution), 1, stored->ID,
                      out->usageMetadata());
  return answerDataRecord(c, 201, *stored);
}

void registerSaaSPlaybookRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.usage || !services.workspaceLLM) return;
  const auto h = std::make_shared<const SaaSPlaybookHandler>(*services.records,
                                                             services.workspaceLLM, services.usage);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "playbooks", &SaaSPlaybookHandler::ListPlaybooks);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "playbooks", &SaaSPlaybookHandler::CreatePlaybook);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "playbooks/:playbookId", &SaaSPlaybookHandler::UpdatePlaybook);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "playbook-runs", &SaaSPlaybookHandler::ListPlaybookRuns);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "playbook-runs", &SaaSPlaybookHandler::CreatePlaybookRun);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "playbook-runs/:runId", &SaaSPlaybookHandler::UpdatePlaybookRun);
  addModelRoute(router, services, h, Access::member,
                "POST", "playbook-runs/execute", &SaaSPlaybookHandler::ExecutePlaybook);
}

}  // namespace orbilune::handler
