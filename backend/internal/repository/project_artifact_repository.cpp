/*
 * Stores project artifacts in SQLite through one Crud member, with IDs and times filled in before
 * the insert. There is no update method here: an artifact is created, read, listed by its project
 * or deleted.
 */
#include "internal/repository/project_artifact_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteProjectArtifactRepository final : public ProjectArtifactRepository {
 public:
  SqliteProjectArtifactRepository(std::shared_ptr<platform::orm::Db> db,
                                  std::shared_ptr<const platform::WallClock> clock)
      : artifacts_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, ProjectArtifact& artifact) override {
    // An ID set by the caller is kept; otherwise the new one is written into the caller's object,
    // which is how the caller learns it.
    if (artifact.ID.empty()) artifact.ID = platform::newUUIDv4();
    // One clock reading serves both fields, so they are equal on a new artifact.
    artifact.CreatedAt = artifact.UpdatedAt = model::DateTime::nowUTC(*clock_);
    return artifacts_.create(ctx, artifact);
  }

  Result<std::optional<ProjectArtifact>> GetByID(const Context& ctx, const std::string& id) override {
    return artifacts_.getByID(ctx, id);
  }

  Result<std::vector<ProjectArtifact>> ListByProject(const Context& ctx, const std::string& projectID) override {
    // Artifacts with the same created_at come in no fixed order, as no second sort column is
    // given.
    return artifacts_.list(ctx, "WHERE project_id = ? ORDER BY created_at DESC", {projectID});
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return artifacts_.remove(ctx, id); }

 private:
  platform::orm::Crud<ProjectArtifact> artifacts_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<ProjectArtifactRepository> NewProjectArtifactRepository(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteProjectArtifactRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
