/*
 * Serves the project routes by calling ProjectService and turning its records into wire items.
 * Lookups, updates and deletions come back in two layers, a failure of the call outside and a
 * missing project inside, and the handlers check them in that order, the second ending in the
 * shared 404. Successful answers that carry a project go through toProjectItem, which adds a
 * directory worked out from the project's id. The handler's two members are set once at
 * registration and never changed, so concurrent requests share them without a lock.
 */
#include "internal/handler/project.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/project_wire.h"
#include "internal/handler/services.h"
#include "internal/service/project/file_roots.h"
#include "internal/service/project/project_service.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using platform::fs::DirectorySources;
using service::project::getArtifactBaseDir;
using service::project::getProjectRootDir;
using platform::Result;
using service::project::ProjectService;

// Built at the first use and then shared; C++ makes the initialization of a local static safe when
// several threads arrive at once. It is const because all requests see the same object.
const platform::Error& projectNotFound() {
  static const platform::Error err = refuseHtml(404, "project not found");
  return err;
}

class ProjectHandler {
 public:
  ProjectHandler(std::shared_ptr<const ProjectService> projects, DirectorySources dirs)
      : projects_(std::move(projects)), dirs_(std::move(dirs)) {}

  Result<void> ListProjects(http::Ctx& c) const {
    auto rows = projects_->List(c.context());
    if (!rows) return platform::fail(failure(rows.error(), kHtml));
    std::vector<project_wire::ProjectItem> items;
    // The final size is known, so the list is allocated once.
    items.reserve(rows->size());
    for (const auto& p : *rows) items.push_back(toProjectItem(p));
    return answerDataList(c, 200, items);
  }

  Result<void> CreateProject(http::Ctx& c) const {
    auto req = bindBody<project_wire::ProjectRequest>(c, "handler.CreateProjectRequest");
    if (!req) return platform::fail(req.error());
    // Not trimmed: any non-empty name passes.
    if (req->Name.empty()) return platform::fail(refuseHtml(400, "name is required"));
    // Name and Description are moved out, so req must not be read after this call; the answer is
    // built from the created record instead.
    auto created = projects_->Create(c.context(), std::move(req->Name), std::move(req->Description));
    if (!created) return platform::fail(failure(created.error(), kHtml));
    return answerDataRecord(c, 201, toProjectItem(*created));
  }

  Result<void> GetSandboxConfig(http::Ctx& c) const {
    // The two directories have different sources: the sandbox base is asked of the service, the
    // artifact base is worked out from dirs_ on each request.
    return answer(c, 200,
                  project_wire::SandboxConfig{.sandbox_base = projects_->SandboxBase(),
                                              .artifact_base = getArtifactBaseDir(dirs_)});
  }

  Result<void> GetProject(http::Ctx& c) const {
    auto found = projects_->Get(c.context(), std::string(c.param("id")));
    if (!found) return platform::fail(failure(found.error(), kHtml));
    // The call worked but found no project with this id. This has to be checked before the double
    // dereference below, which needs a value.
    if (!*found) return platform::fail(projectNotFound());
    return answerDataRecord(c, 200, toProjectItem(**found));
  }

  Result<void> UpdateProject(http::Ctx& c) const {
    // Bound before the lookup: a bad body is 400 even for a missing project.
    auto req = bindBody<project_wire::ProjectRequest>(c, "handler.UpdateProjectRequest");
    if (!req) return platform::fail(req.error());
    // The cast picks the ProjectChange base out of the request, and only that part is moved into
    // the service.
    auto updated = projects_->Update(c.context(), std::string(c.param("id")),
                                     std::move(static_cast<service::project::ProjectChange&>(*req)));
    if (!updated) return platform::fail(failure(updated.error(), kHtml));
    if (!*updated) return platform::fail(projectNotFound());
    return answerDataRecord(c, 200, toProjectItem(**updated));
  }

  Result<void> DeleteProject(http::Ctx& c) const {
    auto removed = projects_->Delete(c.context(), std::string(c.param("id")));
    if (!removed) return platform::fail(failure(removed.error(), kHtml));
    // False means there was nothing to delete, so a second DELETE for the same id gives 404 and
    // not another 204.
    if (!*removed) return platform::fail(projectNotFound());
    return c.noContent(204);
  }

 private:
  // The times print in the record's own zone: UTC when just stamped, the
  // local offset when read back.
  project_wire::ProjectItem toProjectItem(const model::Project& p) const {
    // Not all of this is stored: root_dir is derived from the id and dirs_ each time, and status
    // is the constant idle for any project.
    return {.id = p.ID,
            .name = p.Name,
            .description = p.Description,
            .root_dir = getProjectRootDir(p.ID, dirs_),
            .status = "idle",
            .created_at = p.CreatedAt.rfc3339(),
            .updated_at = p.UpdatedAt.rfc3339()};
  }

  const std::shared_ptr<const ProjectService> projects_;
  // Taken from the process when the routes are registered, and used for both root_dir and the
  // artifact base, so the two rest on the same sources.
  const DirectorySources dirs_;
};

}  // namespace

void registerProjectRoutes(http::Router& router, const Services& services) {
  if (!services.projects) return;
  const auto h = std::make_shared<const ProjectHandler>(services.projects, DirectorySources::process());
  addRoute(router, "GET", "/projects", [h](http::Ctx& c) { return h->ListProjects(c); });
  addRoute(router, "POST", "/projects", [h](http::Ctx& c) { return h->CreateProject(c); });
  // This path also fits the pattern /projects/:id. Registered ahead of it, it cannot be taken for
  // a project with the id sandbox-config should routes be tried in order.
  addRoute(router, "GET", "/projects/sandbox-config", [h](http::Ctx& c) { return h->GetSandboxConfig(c); });
  addRoute(router, "GET", "/projects/:id", [h](http::Ctx& c) { return h->GetProject(c); });
  addRoute(router, "PUT", "/projects/:id", [h](http::Ctx& c) { return h->UpdateProject(c); });
  addRoute(router, "DELETE", "/projects/:id", [h](http::Ctx& c) { return h->DeleteProject(c); });
}

}  // namespace orbilune::handler
