#pragma once
// A skill's permissions: the record (SkillPermission, kept as JSON text)
// and the row of skill_permissions that holds it.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/text_time.h"
#include "pkg/platform/error.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

// A kind of action a skill performs. The checks know "file_read",
// "file_write", "network", "exec" and "execute"; no record permits others.
using SkillAction = std::string;

struct SkillPermission {
  std::string SkillID;
  bool AllowFileRead = false;
  bool AllowFileWrite = false;
  bool AllowNetwork = false;
  bool AllowExec = false;
  // Kept and returned; nothing enforces it.
  int64_t MaxExecTime = 0;
  std::vector<std::string> AllowedPaths;
  std::vector<std::string> BlockedHosts;

  friend bool operator==(const SkillPermission&, const SkillPermission&) = default;
};

// The record's JSON: keys skill_id, allow_file_read, allow_file_write,
// allow_network, allow_exec, max_exec_time, allowed_paths, blocked_hosts in
// that order; an empty list is null.
std::string marshalSkillPermission(const SkillPermission& p);
// Lenient reading: keys in any case, unknown keys ignored; a syntax error
// or a value of the wrong type fails.
platform::Result<SkillPermission> unmarshalSkillPermission(std::string_view json);

struct PermissionModel {
  std::string SkillID;
  std::string Config;
  DriverTime UpdatedAt;

  static constexpr std::string_view TableName() { return "skill_permissions"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("skill_id", &PermissionModel::SkillID).pk(),
        orm::text("config", &PermissionModel::Config),
        orm::text("updated_at", &PermissionModel::UpdatedAt)
    };
  }
};

}  // namespace orbilune::model
