#pragma once
// Storage of skill permission records (table skill_permissions), one row a
// skill. A missing row is no record and no error.

#include <memory>
#include <optional>
#include <string>

#include "internal/model/skill_permission.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::PermissionModel;

class SkillPermissionRepository {
 public:
  virtual ~SkillPermissionRepository() = default;

  virtual platform::Result<std::optional<PermissionModel>> GetBySkillID(const platform::Context& ctx,
                                                                        const std::string& skillID) = 0;
  // Inserts the row or replaces the skill's row; stamps UpdatedAt.
  virtual platform::Result<void> Save(const platform::Context& ctx, PermissionModel& row) = 0;
};

std::shared_ptr<SkillPermissionRepository> NewSkillPermissionRepository(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
