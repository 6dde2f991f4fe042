#pragma once
// A file migration that has run.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct SchemaMigrationModel {
  std::string Version;
  std::string AppliedAt;

  static constexpr std::string_view TableName() { return "schema_migrations"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("version", &SchemaMigrationModel::Version).pk(),
        orm::text("applied_at", &SchemaMigrationModel::AppliedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
