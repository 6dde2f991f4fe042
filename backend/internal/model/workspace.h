#pragma once
// A workspace: the tenant every workspace record belongs to.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Workspace {
  std::string ID;
  std::string Name;
  std::string OwnerID;  // the user who created it
  std::string Plan;     // the plan key, kept in step with its subscription
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "workspaces"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &Workspace::ID).pk(),
        orm::text("name", &Workspace::Name).notNull(),
        orm::text("owner_id", &Workspace::OwnerID).notNull().indexed(),
        orm::text("plan", &Workspace::Plan).notNull().defaultText("starter"),
        orm::text("created_at", &Workspace::CreatedAt).notNull(),
        orm::text("updated_at", &Workspace::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
