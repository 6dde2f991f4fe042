#include "internal/repository/project_artifact_repository.h"

#include "internal/repository/record_mappers.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteProjectArtifactRepository final : public ProjectArtifactRepository {
 public:
  explicit SqliteProjectArtifactRepository(std::shared_ptr<platform::orm::Db> db)
      : db_(std::move(db)) {}

  Result<void> Create(const Context& ctx, ProjectArtifact& artifact) override {
    if (artifact.ID.empty()) artifact.ID = platform::newUUIDv4();
    artifact.CreatedAt = artifact.UpdatedAt = model::DateTime::nowUTC();
    return projectArtifactMapper().insert(*db_, ctx, artifact);
  }

  Result<std::optional<ProjectArtifact>> GetByID(const Context& ctx,
                                                 const std::string& id) override {
    return optionalRecord(projectArtifactMapper().findOne(*db_, ctx, "WHERE id = ?", {id}));
  }

  Result<std::vector<ProjectArtifact>> ListByProject(const Context& ctx,
                                                     const std::string& projectID) override {
    return projectArtifactMapper().findMany(
        *db_, ctx, "WHERE project_id = ? ORDER BY created_at DESC", {projectID});
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    if (auto r = projectArtifactMapper().remove(*db_, ctx, {id}); !r) {
      return platform::fail(r.error());
    }
    return {};
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
};

}  // namespace

std::shared_ptr<ProjectArtifactRepository> NewProjectArtifactRepository(
    std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteProjectArtifactRepository>(std::move(db));
}

}  // namespace orbilune::repository
