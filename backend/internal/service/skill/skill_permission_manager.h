#pragma once
// SkillPermissionManager: one permission record per skill, and the checks
// over it. Whatever no record allows is refused; a skill without a record
// may do nothing. Keeps no state beyond the table.

#include <memory>
#include <optional>
#include <string>

#include "internal/model/skill_permission.h"
#include "internal/repository/skill_permission_repository.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::skill {

class SkillPermissionManager {
 public:
  explicit SkillPermissionManager(std::shared_ptr<repository::SkillPermissionRepository> permissions);

  // Nothing when the record permits kind: "exec" and "execute" need
  // AllowExec, "network" AllowNetwork, "file_read" AllowFileRead,
  // "file_write" AllowFileWrite. Otherwise the refusal; a storage or
  // reading error is returned as it is.
  platform::Result<void> Enforce(const std::string& skillID, const model::SkillAction& kind) const;
  // Enforce as a flag: no record or an unknown kind is false, no error.
  platform::Result<bool> Check(const std::string& skillID, const std::string& kind) const;
  // AllowNetwork set and host not listed (exactly) in BlockedHosts.
  platform::Result<bool> AllowNetwork(const std::string& skillID, const std::string& host) const;
  // path is one of AllowedPaths, byte for byte: no prefix or directory match.
  platform::Result<bool> AllowPath(const std::string& skillID, const std::string& path) const;
  // The record; no record is the storage layer's ErrRecordNotFound().
  platform::Result<model::SkillPermission> GetPermission(const std::string& skillID) const;
  // Stores the record under its SkillID, replacing an earlier one.
  platform::Result<void> UpsertPermission(const platform::Context& ctx, const model::SkillPermission& perm) const;

 private:
  platform::Result<std::optional<model::SkillPermission>> getPermission(const std::string& skillID) const;

  const std::shared_ptr<repository::SkillPermissionRepository> permissions_;
};

std::shared_ptr<SkillPermissionManager> NewSkillPermissionManager(std::shared_ptr<platform::orm::Db> db,
                                                                  std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::service::skill
