#pragma once
// One stored setting. UpdatedAt is RFC 3339 in the local zone, whole
// seconds; "Z" when that zone is UTC.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct KeyValueModel {
  std::string Key;
  std::string Value;
  std::string UpdatedAt;

  static constexpr std::string_view TableName() { return "key_values"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("key", &KeyValueModel::Key).pk(),
        orm::text("value", &KeyValueModel::Value),
        orm::text("updated_at", &KeyValueModel::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
