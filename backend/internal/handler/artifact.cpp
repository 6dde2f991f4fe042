#include "internal/handler/artifact.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "internal/config/dev_team_store.h"
#include "internal/handler/handler_deps.h"
#include "internal/handler/json_body.h"
#include "internal/handler/data_reply.h"
#include "internal/repository/project_agent_repository.h"
#include "internal/repository/project_artifact_repository.h"
#include "internal/service/path_text.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/multipart.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/text.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using Json = nlohmann::ordered_json;

struct CreateArtifactRequest {
  std::string category;
  std::string name;
  std::string filePath;
  std::string description;
  std::string creator;
};

Json artifactItem(const model::ProjectArtifact& a) {
  Json j;
  j["id"] = a.ID;
  j["project_id"] = a.ProjectID;
  j["category"] = a.Category;
  j["name"] = a.Name;
  j["file_path"] = a.FilePath;
  j["file_size"] = a.FileSize;
  j["description"] = a.Description;
  j["creator"] = a.Creator;
  j["created_at"] = a.CreatedAt.rfc3339();
  j["updated_at"] = a.UpdatedAt.rfc3339();
  return j;
}

std::string dataAnswer(Json data) {
  Json body;
  body["data"] = std::move(data);
  return platform::json::dumpJson(body);
}

// A form that does not parse reads as a form without fields.
CreateArtifactRequest fromForm(const http::Ctx& c) {
  CreateArtifactRequest req;
  auto form = http::readMultipartForm(c);
  if (!form) return req;
  req.name = form->value("name").value_or("");
  req.category = form->value("category").value_or("");
  req.description = form->value("description").value_or("");
  req.creator = form->value("creator").value_or("");
  req.filePath = form->value("file_path").value_or("");
  return req;
}

std::optional<CreateArtifactRequest> fromJson(std::string_view body) {
  auto doc = decodeFirstValue(body);
  if (!doc) return std::nullopt;
  CreateArtifactRequest req;
  if (doc->is_null()) return req;
  if (!doc->is_object()) return std::nullopt;
  namespace pj = platform::json;
  for (auto r : {pj::readField(*doc, "category", req.category), pj::readField(*doc, "name", req.name),
                 pj::readField(*doc, "file_path", req.filePath), pj::readField(*doc, "description", req.description),
                 pj::readField(*doc, "creator", req.creator)}) {
    if (!r) return std::nullopt;
  }
  return req;
}

bool knownCategory(std::string_view category) {
  return std::find(kArtifactCategories.begin(), kArtifactCategories.end(), category) != kArtifactCategories.end();
}

// The project id names one directory under the base: never the base's
// parent, the base itself or a deeper path.
bool usableAsDirectoryName(std::string_view projectID) {
  return !projectID.empty() && projectID != "." && projectID != ".." &&
         projectID.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

ArtifactHandler::ArtifactHandler(std::shared_ptr<repository::ProjectArtifactRepository> repo,
                                 std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo,
                                 std::shared_ptr<const config::DevTeamStore> devTeams, DirectorySources dirs)
    : repo_(std::move(repo)),
      projectAgentRepo_(std::move(projectAgentRepo)),
      devTeams_(std::move(devTeams)),
      dirs_(std::move(dirs)) {}

platform::Result<void> ArtifactHandler::ListArtifacts(http::Ctx& c) const {
  auto rows = repo_->ListByProject(c.context(), std::string(c.param("projectId")));
  if (!rows) return answerError(c, 500, rows.error().message());
  Json items = Json::array();
  for (const auto& a : *rows) items.push_back(artifactItem(a));
  return c.sendJson(200, dataAnswer(std::move(items)));
}

platform::Result<void> ArtifactHandler::CreateArtifact(http::Ctx& c) const {
  const std::string projectID(c.param("projectId"));
  CreateArtifactRequest req;
  if (c.header("Content-Type").value_or("").find("multipart/form-data") != std::string_view::npos) {
    req = fromForm(c);
  } else if (auto bound = fromJson(c.body())) {
    req = std::move(*bound);
  } else {
    return answerError(c, 400, "invalid request body");
  }
  if (req.name.empty()) return answerError(c, 400, "name is required");
  if (req.filePath.empty()) return answerError(c, 400, "file_path is required");
  if (req.category.empty()) req.category = kDefaultArtifactCategory;
  if (!knownCategory(req.category)) {
    return answerError(c, 400, "invalid category; valid values: 文档/代码/设计稿/数据/报告/其他");
  }
  if (!usableAsDirectoryName(projectID)) return answerError(c, 400, "invalid project id");

  const std::string projectDir = service::joinPath(getArtifactBaseDir(dirs_), projectID);
  const std::string resolved = req.filePath.starts_with('/') ? req.filePath
                                                             : service::joinPath(projectDir, req.filePath);
  if (auto made = platform::fs::makeDirs(projectDir, 0755, 0755); !made) {
    return answerError(c, 500, "failed to create artifact directory: " + made.error().message());
  }
  int64_t size = 0;
  if (auto info = platform::fs::stat(resolved)) size = static_cast<int64_t>(info->size);

  model::ProjectArtifact record;
  record.ID = platform::newUUIDv4();
  record.ProjectID = projectID;
  record.Category = req.category;
  record.Name = req.name;
  record.FilePath = resolved;
  record.FileSize = size;
  record.Description = req.description;
  record.Creator = req.creator;
  if (auto created = repo_->Create(c.context(), record); !created) {
    return answerError(c, 500, created.error().message());
  }
  return c.sendJson(201, dataAnswer(artifactItem(record)));
}

platform::Result<void> ArtifactHandler::DeleteArtifact(http::Ctx& c) const {
  const std::string id(c.param("id"));
  auto found = repo_->GetByID(c.context(), id);
  if (!found) return answerError(c, 500, found.error().message());
  // Through another project's path the record is not there.
  if (!*found || (*found)->ProjectID != c.param("projectId")) return answerError(c, 404, "artifact not found");
  if (auto removed = repo_->Delete(c.context(), id); !removed) return answerError(c, 500, removed.error().message());
  return c.noContent(204);
}

platform::Result<void> ArtifactHandler::ListArtifactOutputFolders(http::Ctx& c) const {
  const std::string outputDir =
      service::joinPath(resolveTeamSandboxDir(c.context(), std::string(c.param("projectId"))), "output");
  Json folders = Json::array();
  auto entries = platform::fs::readDir(outputDir);
  if (!entries) {
    if (!platform::isNotExist(entries.error())) {
      return answerError(c, 500, "failed to read output directory: " + entries.error().message());
    }
  } else {
    for (const auto& e : *entries) {
      if (!e.isDirectory) continue;
      const std::string path = service::joinPath(outputDir, e.name);
      auto info = platform::fs::lstat(path);
      if (!info) continue;
      Json item;
      item["name"] = e.name;
      item["path"] = path;
      item["updated_at"] = platform::rfc3339Local(info->modTime);
      folders.push_back(std::move(item));
    }
  }
  Json body;
  body["folders"] = std::move(folders);
  return c.sendJson(200, platform::json::dumpJson(body));
}

std::string ArtifactHandler::resolveTeamSandboxDir(const platform::Context& ctx, const std::string& projectID) const {
  if (projectAgentRepo_ && devTeams_) {
    auto agents = projectAgentRepo_->GetAgentsByProject(ctx, projectID);
    if (agents && !agents->empty() && !agents->front().TeamID.empty()) {
      const std::string& teamID = agents->front().TeamID;
      std::string sandbox = devTeams_->withRead([&teamID](const config::DevTeamsConfig& teams) {
        const config::DevTeam* team = teams.GetTeam(teamID);
        return team ? team->SandboxDir : std::string();
      });
      if (!sandbox.empty()) return sandbox;
    }
  }
  return getArtifactBaseDir(dirs_);
}

std::shared_ptr<ArtifactHandler> NewArtifactHandler(std::shared_ptr<repository::ProjectArtifactRepository> repo,
                                                    std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo,
                                                    std::shared_ptr<const config::DevTeamStore> devTeams,
                                                    DirectorySources dirs) {
  return std::make_shared<ArtifactHandler>(std::move(repo), std::move(projectAgentRepo), std::move(devTeams),
                                           std::move(dirs));
}

void registerArtifactRoutes(http::Router& router, const HandlerDeps& deps) {
  const auto h = deps.artifacts;
  if (!h) return;
  router.add("GET", "/api/projects/:projectId/artifacts", [h](http::Ctx& c) { return h->ListArtifacts(c); });
  router.add("POST", "/api/projects/:projectId/artifacts", [h](http::Ctx& c) { return h->CreateArtifact(c); });
  router.add("DELETE", "/api/projects/:projectId/artifacts/:id", [h](http::Ctx& c) { return h->DeleteArtifact(c); });
  router.add("GET", "/api/projects/:projectId/artifact-output-folders",
             [h](http::Ctx& c) { return h->ListArtifactOutputFolders(c); });
}

}  // namespace orbilune::handler
