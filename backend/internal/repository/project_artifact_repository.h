/*
 * Interface for recording artifacts under a project and finding them again by their own id or by
 * the project's. It offers no way to change a stored artifact.
 */
#pragma once
// Files a project's work produced (table project_artifacts).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/project_artifact.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::ProjectArtifact;

class ProjectArtifactRepository {
 public:
  virtual ~ProjectArtifactRepository() = default;

  // Takes the artifact by reference because it fills an empty ID and overwrites both times,
  // whatever the caller had set.
  virtual platform::Result<void> Create(const platform::Context& ctx,
                                        ProjectArtifact& artifact) = 0;
  // An unknown id gives an empty optional inside a successful Result, so check both levels before
  // using the record.
  virtual platform::Result<std::optional<ProjectArtifact>> GetByID(const platform::Context& ctx,
                                                                   const std::string& id) = 0;
  // Newest first.
  virtual platform::Result<std::vector<ProjectArtifact>> ListByProject(
      const platform::Context& ctx, const std::string& projectID) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
};

std::shared_ptr<ProjectArtifactRepository> NewProjectArtifactRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
