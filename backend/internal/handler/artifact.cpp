/*
 * Lists, creates and deletes the artifacts of a project and lists its output folders, all through
 * one shared ArtifactService. The project id comes from the path in every route. Creation accepts
 * a multipart form or JSON, and both fill the same CreateRequest before the service is called.
 * Service errors pass through failed(), and addRoute's answerErrors writes whatever error a
 * handler returns.
 */
#include "internal/handler/artifact.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/artifact_wire.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/service/artifact/artifact_service.h"
#include "pkg/platform/http/multipart.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using platform::Result;
using service::artifact::ArtifactService;

// Times are written in the zone the row carries; no conversion to local time happens here.
artifact_wire::Artifact toWire(const model::ProjectArtifact& a) {
  return {.id = a.ID,
          .project_id = a.ProjectID,
          .category = a.Category,
          .name = a.Name,
          .file_path = a.FilePath,
          .file_size = a.FileSize,
          .description = a.Description,
          .creator = a.Creator,
          .created_at = a.CreatedAt.rfc3339(),
          .updated_at = a.UpdatedAt.rfc3339()};
}

// A form that does not parse reads as a form without fields.
artifact_wire::CreateRequest fromForm(const http::Ctx& c) {
  artifact_wire::CreateRequest req;
  auto form = http::readMultipartForm(c);
  if (!form) return req;
  // A missing field reads as an empty string, so Create cannot tell the two apart.
  req.name = form->value("name").value_or("");
  req.category = form->value("category").value_or("");
  req.description = form->value("description").value_or("");
  req.creator = form->value("creator").value_or("");
  req.file_path = form->value("file_path").value_or("");
  return req;
}

// The service's own ArtifactRefusal is looked for first and becomes a 400 with its message. Passed
// to failure() directly, an error that carries no errors::Refusal would be answered as a server
// fault.
platform::Error failed(const platform::Error& err) {
  if (const auto* r = platform::as<service::artifact::ArtifactRefusal>(err)) return refuse(400, r->message);
  return failure(err);
}

class ArtifactHandler {
 public:
  explicit ArtifactHandler(std::shared_ptr<const ArtifactService> artifacts) : artifacts_(std::move(artifacts)) {}

  Result<void> ListArtifacts(http::Ctx& c) const {
    auto rows = artifacts_->List(c.context(), std::string(c.param("projectId")));
    if (!rows) return platform::fail(failed(rows.error()));
    std::vector<artifact_wire::Artifact> items;
    for (const auto& a : *rows) items.push_back(toWire(a));
    return answerDataList(c, 200, items);
  }

  Result<void> CreateArtifact(http::Ctx& c) const {
    artifact_wire::CreateRequest req;
    // Searched for and not compared, because the header normally goes on with a boundary, as in
    // "multipart/form-data; boundary=x". Without the header, or with another type, the body is
    // bound below instead.
    if (c.header("Content-Type").value_or("").find("multipart/form-data") != std::string_view::npos) {
      req = fromForm(c);
    } else {
      // Unlike an unreadable form, which goes on to Create with empty fields, a body that does not
      // bind ends the request here.
      auto bound = bindBody<artifact_wire::CreateRequest>(c, "handler.CreateArtifactRequest", kFirstValue);
      if (!bound) return platform::fail(bound.error());
      req = std::move(*bound);
    }
    auto created = artifacts_->Create(c.context(), std::string(c.param("projectId")),
                                      {.category = std::move(req.category),
                                       .name = std::move(req.name),
                                       .filePath = std::move(req.file_path),
                                       .description = std::move(req.description),
                                       .creator = std::move(req.creator)});
    if (!created) return platform::fail(failed(created.error()));
    return answerDataRecord(c, 201, toWire(*created));
  }

  Result<void> DeleteArtifact(http::Ctx& c) const {
    // Both ids go to the service, so the artifact is named together with its project.
    auto removed = artifacts_->Delete(c.context(), std::string(c.param("projectId")), std::string(c.param("id")));
    if (!removed) return platform::fail(failed(removed.error()));
    // The call worked but removed nothing, which is a 404 and not a failure.
    if (!*removed) return platform::fail(notFound("artifact"));
    return c.noContent(204);
  }

  Result<void> ListArtifactOutputFolders(http::Ctx& c) const {
    auto folders = artifacts_->OutputFolders(c.context(), std::string(c.param("projectId")));
    if (!folders) return platform::fail(failed(folders.error()));
    artifact_wire::FoldersAnswer body;
    // The entry is filled by position, so name, path and update time must keep the order of the
    // wire type's members.
    for (auto& f : *folders) body.folders.push_back({std::move(f.name), std::move(f.path), std::move(f.updatedAt)});
    // Sent as the whole body, without the data wrapper that the artifact list has.
    return answer(c, 200, body);
  }

 private:
  const std::shared_ptr<const ArtifactService> artifacts_;
};

}  // namespace

void registerArtifactRoutes(http::Router& router, const Services& services) {
  if (!services.artifacts) return;
  // The lambdas share this one handler, and through it the service, for as long as the routes
  // exist.
  const auto h = std::make_shared<const ArtifactHandler>(services.artifacts);
  addRoute(router, "GET", "/api/projects/:projectId/artifacts", [h](http::Ctx& c) { return h->ListArtifacts(c); });
  addRoute(router, "POST", "/api/projects/:projectId/artifacts", [h](http::Ctx& c) { return h->CreateArtifact(c); });
  addRoute(router, "DELETE", "/api/projects/:projectId/artifacts/:id",
           [h](http::Ctx& c) { return h->DeleteArtifact(c); });
  addRoute(router, "GET", "/api/projects/:projectId/artifact-output-folders",
           [h](http::Ctx& c) { return h->ListArtifactOutputFolders(c); });
}

}  // namespace orbilune::handler
