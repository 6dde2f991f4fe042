/*
 * Describes one agent_roles row as a struct of plain values, with its table name and column list
 * beside it as compile-time data. Each entry in fields() ties a column name to a member pointer,
 * so a renamed member fails to compile until its entry follows, while a mistyped column name still
 * compiles. The struct checks nothing itself: null rules, defaults and indexes are declared on the
 * columns.
 */
#pragma once
// An agent role of a workspace: a named language-model agent of the content
// pipeline with its duty, skills, permission scope, instance count and status.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AgentRole {
  std::string ID;
  std::string WorkspaceID;
  std::string RoleKey;  // not unique
  std::string GroupName;
  std::string Name;
  std::string Description;
  std::string Duty;
  std::string Persona;
  std::string PersonaID;
  std::string Skills;
  std::string PublicSkills;
  std::string PrivateSkills;
  std::string PermissionScope;
  // A role built in code starts at 0, whereas the instance_count column declares a default of 1;
  // set it explicitly when the count matters.
  int64_t InstanceCount = 0;
  std::string ConfigJSON;  // stored as sent, never parsed
  std::string Status;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "agent_roles"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    // The defaults named here belong to the column declarations. A default-constructed AgentRole
    // still has empty GroupName, PermissionScope and Status, not "self_media", "pre_publish_only"
    // and "idle".
    return std::tuple{orm::text("id", &AgentRole::ID).pk(),
                      orm::text("workspace_id", &AgentRole::WorkspaceID).notNull().indexed(),
                      orm::text("role_key", &AgentRole::RoleKey).indexed(),
                      orm::text("group_name", &AgentRole::GroupName).notNull().defaultText("self_media"),
                      orm::text("name", &AgentRole::Name).notNull(),
                      orm::text("description", &AgentRole::Description),
                      orm::text("duty", &AgentRole::Duty),
                      orm::text("persona", &AgentRole::Persona),
                      orm::text("persona_id", &AgentRole::PersonaID).indexed(),
                      orm::text("skills", &AgentRole::Skills),
                      orm::text("public_skills", &AgentRole::PublicSkills),
                      orm::text("private_skills", &AgentRole::PrivateSkills),
                      orm::text("permission_scope", &AgentRole::PermissionScope)
                          .notNull()
                          .defaultText("pre_publish_only"),
                      orm::integer("instance_count", &AgentRole::InstanceCount).notNull().defaultInt(1),
                      orm::text("config_json", &AgentRole::ConfigJSON),
                      orm::text("status", &AgentRole::Status).notNull().defaultText("idle"),
                      orm::text("created_at", &AgentRole::CreatedAt).notNull(),
                      orm::text("updated_at", &AgentRole::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
