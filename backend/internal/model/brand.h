/*
 * Describes the brands table to the ORM through static members, so no Brand object is needed to
 * learn its name or columns. fields() ties column names to members; a member added to the struct
 * gets a column only once it is listed there too.
 */
#pragma once
// A brand of a workspace: whom its content speaks for and to.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Brand {
  std::string ID;
  std::string WorkspaceID;
  std::string Name;
  // Starts as an empty string: the default "mixed" belongs to the column, not to this member.
  std::string Platform;
  std::string Positioning;
  std::string Audience;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "brands"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    // Positioning and audience carry no notNull(), unlike the other columns.
    return std::tuple{orm::text("id", &Brand::ID).pk(),
                      orm::text("workspace_id", &Brand::WorkspaceID).notNull().indexed(),
                      orm::text("name", &Brand::Name).notNull(),
                      orm::text("platform", &Brand::Platform).notNull().defaultText("mixed"),
                      orm::text("positioning", &Brand::Positioning),
                      orm::text("audience", &Brand::Audience),
                      orm::text("created_at", &Brand::CreatedAt).notNull(),
                      orm::text("updated_at", &Brand::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
