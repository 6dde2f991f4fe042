/*
 * Answers requests for a workspace's playbooks and playbook runs, and executes a playbook.
 * Playbooks and runs are two independent record families, each over its own store, and their list,
 * create and update methods only forward to the matching family object. Execution bypasses both
 * families: it binds its own request, calls the playbook service and answers with the run the
 * service returns. One const handler carries all of this for the seven routes.
 */
#include "internal/handler/saas_playbooks.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_playbooks_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/playbooks.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSPlaybookHandler {
 public:
  SaaSPlaybookHandler(const repository::RecordStores& stores,
                      std::shared_ptr<const service::workspace::delivery::PlaybookService> playbooks);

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
  // Used by ExecutePlaybook alone; the six record methods work without it, yet registration adds
  // none of them when the service is absent.
  std::shared_ptr<const service::workspace::delivery::PlaybookService> service_;
  family::RecordFamilyRoutes<PlaybookFamily> playbooks_;
  family::RecordFamilyRoutes<PlaybookRunFamily> runs_;
};

}  // namespace

SaaSPlaybookHandler::SaaSPlaybookHandler(const repository::RecordStores& stores,
                                         std::shared_ptr<const workspace::delivery::PlaybookService> playbooks)
    : service_(std::move(playbooks)),
      playbooks_(stores.of<model::Playbook>()),
      runs_(stores.of<model::PlaybookRun>()) {}

Result<void> SaaSPlaybookHandler::ListPlaybooks(http::Ctx& c) const { return playbooks_.list(c); }
Result<void> SaaSPlaybookHandler::CreatePlaybook(http::Ctx& c) const { return playbooks_.answerCreate(c); }
// The playbook's scenario is set whatever the patch sends, so an empty scenario clears the stored
// one, while an empty name, steps or status leaves the stored value in place.
Result<void> SaaSPlaybookHandler::UpdatePlaybook(http::Ctx& c) const { return playbooks_.update(c, "playbookId"); }

// The family orders runs by started_at, newest first, and accepts playbook_id as its one filter.
Result<void> SaaSPlaybookHandler::ListPlaybookRuns(http::Ctx& c) const { return runs_.list(c); }
// Records a run that was carried out by hand, without calling the model. An empty status becomes
// kRunCompleted and an empty operator becomes kDefaultOperator, so a body with just a playbook_id
// yields a finished run.
Result<void> SaaSPlaybookHandler::CreatePlaybookRun(http::Ctx& c) const { return runs_.answerCreate(c); }
Result<void> SaaSPlaybookHandler::UpdatePlaybookRun(http::Ctx& c) const { return runs_.update(c, "runId"); }

Result<void> SaaSPlaybookHandler::ExecutePlaybook(http::Ctx& c) const {
  auto req = bindBody<ExecutePlaybookRequest>(c, "handler.ExecutePlaybookRequest");
  if (!req) return platform::fail(req.error());
  // The request is moved into the service, so nothing after this line may read it.
  auto run = service_->execute(c.context(), workspaceIdOf(c), std::move(*req));
  if (!run) return platform::fail(failure(run.error()));
  // Answers 201 because a successful execution stores a new run.
  return answerDataRecord(c, 201, *run);
}

void registerSaaSPlaybookRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.playbooks) return;
  // The handler is const, so a method added for a new route must be const as well to be callable
  // through this pointer.
  const auto h = std::make_shared<const SaaSPlaybookHandler>(*services.records, services.playbooks);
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
  // This POST path does not compete with "playbook-runs/:runId", which is registered for PATCH
  // only.
  addModelRoute(router, services, h, Access::member,
                "POST", "playbook-runs/execute", &SaaSPlaybookHandler::ExecutePlaybook);
}

}  // namespace orbilune::handler
