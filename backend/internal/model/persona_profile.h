/*
 * Maps a persona's texts and times to the table persona_profiles, with fields() naming the column
 * and constraints for each member.
 */
#pragma once
// A persona profile: the voice an agent role writes in (style, expertise,
// boundaries and examples).

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct PersonaProfile {
  std::string ID;
  std::string WorkspaceID;
  std::string Name;
  // This and the next three members are optional: their columns have neither notNull nor a
  // default, unlike Name.
  std::string Style;
  std::string Expertise;
  std::string Boundaries;
  std::string Examples;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "persona_profiles"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    // Only id is a key. Name has no unique constraint, so the table itself accepts two profiles of
    // the same name in one workspace.
    return std::tuple{orm::text("id", &PersonaProfile::ID).pk(),
                      orm::text("workspace_id", &PersonaProfile::WorkspaceID).notNull().indexed(),
                      orm::text("name", &PersonaProfile::Name).notNull(),
                      orm::text("style", &PersonaProfile::Style),
                      orm::text("expertise", &PersonaProfile::Expertise),
                      orm::text("boundaries", &PersonaProfile::Boundaries),
                      orm::text("examples", &PersonaProfile::Examples),
                      orm::text("created_at", &PersonaProfile::CreatedAt).notNull(),
                      orm::text("updated_at", &PersonaProfile::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
