/*
 * Stores projects in SQLite through one Crud member and stamps their times from the injected
 * clock. Create sets both times, Update renews the second, and each changes the caller's object
 * before it is written.
 */
#include "internal/repository/project_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteProjectRepository final : public ProjectRepository {
 public:
  SqliteProjectRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : projects_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, Project& project) override {
    if (project.ID.empty()) project.ID = platform::newUUIDv4();
    // Any times the caller set are replaced, and one reading keeps the two equal.
    project.CreatedAt = project.UpdatedAt = model::DateTime::nowUTC(*clock_);
    return projects_.create(ctx, project);
  }

  Result<std::optional<Project>> GetByID(const Context& ctx, const std::string& id) override {
    return projects_.getByID(ctx, id);
  }

  Result<std::vector<Project>> List(const Context& ctx) override {
    return projects_.list(ctx, "ORDER BY created_at DESC");
  }

  Result<void> Update(const Context& ctx, Project& project) override {
    project.UpdatedAt = model::DateTime::nowUTC(*clock_);
    // The upsert writes the record back as a whole, so pass a project that was loaded first;
    // fields left blank would replace stored ones. Of two overlapping updates, the later wins.
    return projects_.upsert(ctx, project);
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return projects_.remove(ctx, id); }

 private:
  platform::orm::Crud<Project> projects_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<ProjectRepository> NewProjectRepository(std::shared_ptr<platform::orm::Db> db,
                                                        std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteProjectRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
