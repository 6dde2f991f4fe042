/*
 * Ties each row type to a table name and a schema through two static functions, so code templated
 * on the type can ask for both without an object. The structs hold no data members. TableName() is
 * a compile-time constant, while schema() is only declared here and defined in the source file,
 * where the schema is built on first use. The orm alias below is visible as model::orm to whatever
 * includes this header.
 */
#pragma once
// Row types of the workspace and social-operations tables. They start with
// the primary key only; the subsystems that work on these tables declare
// their further columns here, and the automatic migration adds them to
// existing files.

#include <string_view>

#include "pkg/platform/orm/schema.h"

namespace orbilune::model {

namespace orm = platform::orm;

// Sets the pattern the other types follow: the name is available at compile time, the schema at
// run time.
struct User {
  static constexpr std::string_view TableName() { return "users"; }
  // Returns a reference to a static object, so callers can hold on to it without owning or freeing
  // it.
  static const orm::TableSchema& schema();
};

struct Workspace {
  static constexpr std::string_view TableName() { return "workspaces"; }
  static const orm::TableSchema& schema();
};

struct WorkspaceMember {
  // The schema takes its table name from here, so changing this text points the type at a
  // different table.
  static constexpr std::string_view TableName() { return "workspace_members"; }
  static const orm::TableSchema& schema();
};

struct AuthSession {
  static constexpr std::string_view TableName() { return "auth_sessions"; }
  static const orm::TableSchema& schema();
};

struct Subscription {
  static constexpr std::string_view TableName() { return "subscriptions"; }
  static const orm::TableSchema& schema();
};

struct WorkspaceModelBinding {
  static constexpr std::string_view TableName() { return "workspace_model_bindings"; }
  static const orm::TableSchema& schema();
};

struct UsageEvent {
  // The view refers to a string literal, which lives as long as the program, so it can be stored
  // freely.
  static constexpr std::string_view TableName() { return "usage_events"; }
  static const orm::TableSchema& schema();
};

struct Brand {
  static constexpr std::string_view TableName() { return "brands"; }
  static const orm::TableSchema& schema();
};

struct ContentPlan {
  static constexpr std::string_view TableName() { return "content_plans"; }
  static const orm::TableSchema& schema();
};

struct ContentAsset {
  static constexpr std::string_view TableName() { return "content_assets"; }
  static const orm::TableSchema& schema();
};

struct ContentMetric {
  static constexpr std::string_view TableName() { return "content_metrics"; }
  static const orm::TableSchema& schema();
};

struct PlatformAccount {
  // Plain text with no quoting or schema prefix; the name must match the table in the database.
  static constexpr std::string_view TableName() { return "platform_accounts"; }
  static const orm::TableSchema& schema();
};

struct TrendItem {
  static constexpr std::string_view TableName() { return "trend_items"; }
  static const orm::TableSchema& schema();
};

struct PublishJob {
  static constexpr std::string_view TableName() { return "publish_jobs"; }
  static const orm::TableSchema& schema();
};

struct PlatformComment {
  static constexpr std::string_view TableName() { return "platform_comments"; }
  static const orm::TableSchema& schema();
};

struct Lead {
  static constexpr std::string_view TableName() { return "leads"; }
  static const orm::TableSchema& schema();
};

struct AgentRole {
  static constexpr std::string_view TableName() { return "agent_roles"; }
  static const orm::TableSchema& schema();
};

// Offerings and orders are independent types with separate tables; neither schema refers to the
// other.
struct AgentServiceOffering {
  static constexpr std::string_view TableName() { return "agent_service_offerings"; }
  static const orm::TableSchema& schema();
};

struct AgentServiceOrder {
  static constexpr std::string_view TableName() { return "agent_service_orders"; }
  static const orm::TableSchema& schema();
};

struct ExternalAgent {
  static constexpr std::string_view TableName() { return "external_agents"; }
  static const orm::TableSchema& schema();
};

struct PersonaProfile {
  static constexpr std::string_view TableName() { return "persona_profiles"; }
  static const orm::TableSchema& schema();
};

struct Playbook {
  static constexpr std::string_view TableName() { return "playbooks"; }
  static const orm::TableSchema& schema();
};

// The key is a text id, as in the other types here, so the database does not number the rows by
// itself.
struct PlaybookRun {
  static constexpr std::string_view TableName() { return "playbook_runs"; }
  static const orm::TableSchema& schema();
};

}  // namespace orbilune::model
