#include "internal/repository/project_repository.h"

#include "internal/repository/record_mappers.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteProjectRepository final : public ProjectRepository {
 public:
  explicit SqliteProjectRepository(std::shared_ptr<platform::orm::Db> db) : db_(std::move(db)) {}

  Result<void> Create(const Context& ctx, Project& project) override {
    if (project.ID.empty()) project.ID = platform::newUUIDv4();
    project.CreatedAt = project.UpdatedAt = model::DateTime::nowUTC();
    return projectMapper().insert(*db_, ctx, project);
  }

  Result<std::optional<Project>> GetByID(const Context& ctx, const std::string& id) override {
    return optionalRecord(projectMapper().findOne(*db_, ctx, "WHERE id = ?", {id}));
  }

  Result<std::vector<Project>> List(const Context& ctx) override {
    return projectMapper().findMany(*db_, ctx, "ORDER BY created_at DESC");
  }

  Result<void> Update(const Context& ctx, Project& project) override {
    project.UpdatedAt = model::DateTime::nowUTC();
    return saveRecord(*db_, ctx, projectMapper(), project, project.ID);
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    if (auto r = projectMapper().remove(*db_, ctx, {id}); !r) return platform::fail(r.error());
    return {};
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
};

}  // namespace

std::shared_ptr<ProjectRepository> NewProjectRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteProjectRepository>(std::move(db));
}

}  // namespace orbilune::repository
