#pragma once
// A skill's permission configuration.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct PermissionModel {
  std::string SkillID;
  std::string Config;
  std::string UpdatedAt;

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
