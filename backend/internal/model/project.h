/*
 * Maps a project row to the projects table by pairing each column with a struct member.
 */
#pragma once
// A project.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Project {
  std::string ID;
  std::string Name;
  std::string Description;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "projects"; }
  // Each entry ties a column name to a member pointer, so a new member is not mapped until it is
  // added here; description alone may be NULL besides the key's own rule.
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &Project::ID).pk(),
        orm::text("name", &Project::Name).notNull(),
        orm::text("description", &Project::Description),
        orm::text("created_at", &Project::CreatedAt).notNull(),
        orm::text("updated_at", &Project::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
