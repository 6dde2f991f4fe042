#pragma once
// A user's membership of a workspace, one row per pair. Roles "owner",
// "admin" and "model_admin" administer the model gateway; any other role
// text is an ordinary member.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct WorkspaceMember {
  std::string WorkspaceID;
  std::string UserID;
  std::string Role;
  DateTime JoinedAt;

  static constexpr std::string_view TableName() { return "workspace_members"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("workspace_id", &WorkspaceMember::WorkspaceID).pk().notNull(),
        orm::text("user_id", &WorkspaceMember::UserID).pk().notNull().indexed(),  // a user's workspaces
        orm::text("role", &WorkspaceMember::Role).notNull().defaultText("owner"),
        orm::text("joined_at", &WorkspaceMember::JoinedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
