/*
 * Maps a skill to its row in the skills table, with the definition passing through the RawJson
 * codecs.
 */
#pragma once
// A skill and its definition (raw JSON).

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "internal/model/raw_json.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Skill {
  std::string ID;
  std::string Name;
  std::string Description;
  // Bound as a blob by its codec although the column is declared text; NULL and zero-length values
  // both read back as absent.
  RawJson Definition;
  // Starts false in a new object while the column default is true, so code creating an enabled
  // skill should set it explicitly.
  bool Enabled = false;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "skills"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &Skill::ID).pk(),
        orm::text("name", &Skill::Name).notNull().unique(),
        orm::text("description", &Skill::Description),
        orm::text("definition", &Skill::Definition),
        orm::numeric("enabled", &Skill::Enabled).defaultBool(true),
        orm::text("created_at", &Skill::CreatedAt).notNull(),
        orm::text("updated_at", &Skill::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
