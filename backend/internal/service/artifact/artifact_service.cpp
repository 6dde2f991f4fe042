/*
 * Keeps the records of a project's artifacts and lists the output folders of its team. Create
 * checks the request, works out the file's path, makes the project's directory and then stores a
 * record; it never writes the artifact file itself. Delete removes only the record. OutputFolders
 * uses no records at all and reads the disk under the team's sandbox, or under the base directory
 * when no sandbox is found. The base directory is asked for through a function at each use, so a
 * changed value takes effect without a new service.
 */
#include "internal/service/artifact/artifact_service.h"

#include <algorithm>
#include <utility>

#include "internal/config/dev_team_store.h"
#include "internal/errors/refusal.h"
#include "internal/repository/project_agent_repository.h"
#include "internal/repository/project_artifact_repository.h"
#include "internal/service/common/path_text.h"
#include "internal/service/project/team_sandbox_dir.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/text.h"

namespace orbilune::service::artifact {

using platform::Context;
using platform::Result;

namespace {

// For mistakes in the request; filesystem failures are built as platform::Error with the cause
// attached instead.
platform::Error refused(std::string message) { return errors::badInput(std::move(message)); }

// Matches the whole text exactly. The message in Create spells out the valid values by hand, so a
// change to kArtifactCategories has to be made there too.
bool knownCategory(std::string_view category) {
  return std::find(kArtifactCategories.begin(), kArtifactCategories.end(), category) != kArtifactCategories.end();
}

// The project id names one directory under the base: never the base's
// parent, the base itself or a deeper path.
bool usableAsDirectoryName(std::string_view projectID) {
  // Dots are refused only as the whole name: ".." and "a/b" fail, "p..1" passes. The backslash is
  // refused on every platform.
  return !projectID.empty() && projectID != "." && projectID != ".." &&
         projectID.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

ArtifactService::ArtifactService(std::shared_ptr<repository::ProjectArtifactRepository> repo,
                                 std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo,
                                 std::shared_ptr<const config::DevTeamStore> devTeams,
                                 std::function<std::string()> baseDir)
    : repo_(std::move(repo)),
      projectAgentRepo_(std::move(projectAgentRepo)),
      devTeams_(std::move(devTeams)),
      baseDir_(std::move(baseDir)) {}

Result<std::vector<model::ProjectArtifact>> ArtifactService::List(const Context& ctx,
                                                                  const std::string& projectID) const {
  return repo_->ListByProject(ctx, projectID);
}

Result<model::ProjectArtifact> ArtifactService::Create(const Context& ctx, const std::string& projectID,
                                                       NewArtifact req) const {
  if (req.name.empty()) return platform::fail(refused("name is required"));
  if (req.filePath.empty()) return platform::fail(refused("file_path is required"));
  // Filled in before the check below, so the default has to be one of kArtifactCategories itself.
  if (req.category.empty()) req.category = kDefaultArtifactCategory;
  if (!knownCategory(req.category)) {
    return platform::fail(refused("invalid category; valid values: 文档/代码/设计稿/数据/报告/其他"));
  }
  // Has to come before the id is joined into a path and a directory is made from it.
  if (!usableAsDirectoryName(projectID)) return platform::fail(refused("invalid project id"));

  const std::string projectDir = common::joinPath(baseDir_(), projectID);
  // With base "/data" and project "p1", "out/a.md" becomes "/data/p1/out/a.md", while "/tmp/a.md"
  // is kept as sent.
  const std::string resolved =
      req.filePath.starts_with('/') ? req.filePath : common::joinPath(projectDir, req.filePath);
  // Only the project's own directory is asked for, not subfolders named in the file path. It comes
  // before the insert, so a failure here leaves no record.
  if (auto made = platform::fs::makeDirs(projectDir, 0755, 0755); !made) {
    return platform::fail(platform::Error("failed to create artifact directory: " + made.error().message(), made.error()));
  }
  int64_t size = 0;
  // The file need not exist yet: when stat fails, the record is still made with size 0. The size
  // is taken once and not updated here later.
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
  if (auto created = repo_->Create(ctx, record); !created) return platform::fail(created.error());
  return record;
}

Result<bool> ArtifactService::Delete(const Context& ctx, const std::string& projectID, const std::string& id) const {
  auto found = repo_->GetByID(ctx, id);
  if (!found) return platform::fail(found.error());
  // A record of another project is answered like a missing one, so an id works only together with
  // its own project.
  if (!*found || (*found)->ProjectID != projectID) return false;
  if (auto removed = repo_->Delete(ctx, id); !removed) return platform::fail(removed.error());
  return true;
}

Result<std::vector<OutputFolder>> ArtifactService::OutputFolders(const Context& ctx,
                                                                 const std::string& projectID) const {
  const std::string outputDir = common::joinPath(resolveTeamSandboxDir(ctx, projectID), "output");
  std::vector<OutputFolder> folders;
  auto entries = platform::fs::readDir(outputDir);
  if (!entries) {
    // No output directory yet means no folders, not an error; other read failures, such as denied
    // access, are reported.
    if (!platform::isNotExist(entries.error())) {
      return platform::fail(
          platform::Error("failed to read output directory: " + entries.error().message(), entries.error()));
    }
    return folders;
  }
  for (const auto& e : *entries) {
    if (!e.isDirectory) continue;
    const std::string path = common::joinPath(outputDir, e.name);
    // lstat does not follow a symbolic link, so the time is that of the entry itself. An entry
    // that can no longer be read, for example one removed since the listing, is left out.
    auto info = platform::fs::lstat(path);
    if (!info) continue;
    folders.push_back({e.name, path, platform::rfc3339Local(info->modTime)});
  }
  return folders;
}

std::string ArtifactService::resolveTeamSandboxDir(const Context& ctx, const std::string& projectID) const {
  // Both are needed for the lookup and are dereferenced, so either being null leads to the base
  // directory, as does an empty answer. With base "/data", OutputFolders then reads
  // "/data/output".
  if (projectAgentRepo_ && devTeams_) {
    std::string sandbox = project::teamSandboxDirOf(ctx, *projectAgentRepo_, *devTeams_, projectID);
    if (!sandbox.empty()) return sandbox;
  }
  return baseDir_();
}

}  // namespace orbilune::service::artifact
