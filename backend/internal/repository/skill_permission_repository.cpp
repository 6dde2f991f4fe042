/*
 * Reads and writes one permission row for each skill, using the skill's id as the row key. Save
 * stamps the time itself, so a caller never has to set it.
 */
#include "internal/repository/skill_permission_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteSkillPermissionRepository final : public SkillPermissionRepository {
 public:
  SqliteSkillPermissionRepository(std::shared_ptr<platform::orm::Db> db,
                                  std::shared_ptr<const platform::WallClock> clock)
      : permissions_(std::move(db)), clock_(std::move(clock)) {}

  Result<std::optional<PermissionModel>> GetBySkillID(const Context& ctx, const std::string& skillID) override {
    // The skill id goes in as the primary key, so no separate query by skill is needed.
    return permissions_.getByID(ctx, skillID);
  }

  Result<void> Save(const Context& ctx, PermissionModel& row) override {
    // Changes the caller's object before the write, so the new time stays there even if the save
    // fails.
    row.UpdatedAt = model::DateTime::nowUTC(*clock_);
    // The whole row is passed on, so its other fields should hold the values to keep.
    return permissions_.mapper().save(permissions_.db(), ctx, row);
  }

 private:
  platform::orm::Crud<PermissionModel> permissions_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<SkillPermissionRepository> NewSkillPermissionRepository(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteSkillPermissionRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
