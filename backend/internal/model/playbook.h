/*
 * Maps a playbook to the table playbooks, with fields() tying each member to its column,
 * constraints and defaults.
 */
#pragma once
// A playbook of a workspace: a named standard procedure, its scenario and its
// steps written out as one free text.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Playbook {
  std::string ID;
  std::string WorkspaceID;
  std::string Name;
  std::string Scenario;
  // Required by its column, while Scenario may be null. notNull rules out NULL only, not an empty
  // text.
  std::string Steps;
  // A new Playbook holds an empty text here; "active" is the default of the column, not of the
  // member.
  std::string Status;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "playbooks"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{orm::text("id", &Playbook::ID).pk(),
                      orm::text("workspace_id", &Playbook::WorkspaceID).notNull().indexed(),
                      orm::text("name", &Playbook::Name).notNull(),
                      orm::text("scenario", &Playbook::Scenario),
                      orm::text("steps", &Playbook::Steps).notNull(),
                      orm::text("status", &Playbook::Status).notNull().defaultText("active"),
                      orm::text("created_at", &Playbook::CreatedAt).notNull(),
                      orm::text("updated_at", &Playbook::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
