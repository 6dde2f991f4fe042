#pragma once
// Row types of the workspace and social-operations tables. They start with
// the primary key only; the subsystems that work on these tables declare
// their further columns here, and the automatic migration adds them to
// existing files.

#include <string_view>

#include "pkg/platform/orm/orm.h"

namespace orbilune::model {

namespace orm = platform::orm;

struct User {
  static constexpr std::string_view TableName() { return "users"; }
  static const orm::TableSpec& Spec();
};

struct Workspace {
  static constexpr std::string_view TableName() { return "workspaces"; }
  static const orm::TableSpec& Spec();
};

struct WorkspaceMember {
  static constexpr std::string_view TableName() { return "workspace_members"; }
  static const orm::TableSpec& Spec();
};

struct AuthSession {
  static constexpr std::string_view TableName() { return "auth_sessions"; }
  static const orm::TableSpec& Spec();
};

struct Subscription {
  static constexpr std::string_view TableName() { return "subscriptions"; }
  static const orm::TableSpec& Spec();
};

struct WorkspaceModelBinding {
  static constexpr std::string_view TableName() { return "workspace_model_bindings"; }
  static const orm::TableSpec& Spec();
};

struct UsageEvent {
  static constexpr std::string_view TableName() { return "usage_events"; }
  static const orm::TableSpec& Spec();
};

struct Brand {
  static constexpr std::string_view TableName() { return "brands"; }
  static const orm::TableSpec& Spec();
};

struct ContentPlan {
  static constexpr std::string_view TableName() { return "content_plans"; }
  static const orm::TableSpec& Spec();
};

struct ContentAsset {
  static constexpr std::string_view TableName() { return "content_assets"; }
  static const orm::TableSpec& Spec();
};

struct ContentMetric {
  static constexpr std::string_view TableName() { return "content_metrics"; }
  static const orm::TableSpec& Spec();
};

struct PlatformAccount {
  static constexpr std::string_view TableName() { return "platform_accounts"; }
  static const orm::TableSpec& Spec();
};

struct TrendItem {
  static constexpr std::string_view TableName() { return "trend_items"; }
  static const orm::TableSpec& Spec();
};

struct PublishJob {
  static constexpr std::string_view TableName() { return "publish_jobs"; }
  static const orm::TableSpec& Spec();
};

struct PlatformComment {
  static constexpr std::string_view TableName() { return "platform_comments"; }
  static const orm::TableSpec& Spec();
};

struct Lead {
  static constexpr std::string_view TableName() { return "leads"; }
  static const orm::TableSpec& Spec();
};

struct AgentRole {
  static constexpr std::string_view TableName() { return "agent_roles"; }
  static const orm::TableSpec& Spec();
};

struct AgentServiceOffering {
  static constexpr std::string_view TableName() { return "agent_service_offerings"; }
  static const orm::TableSpec& Spec();
};

struct AgentServiceOrder {
  static constexpr std::string_view TableName() { return "agent_service_orders"; }
  static const orm::TableSpec& Spec();
};

struct ExternalAgent {
  static constexpr std::string_view TableName() { return "external_agents"; }
  static const orm::TableSpec& Spec();
};

struct PersonaProfile {
  static constexpr std::string_view TableName() { return "persona_profiles"; }
  static const orm::TableSpec& Spec();
};

struct Playbook {
  static constexpr std::string_view TableName() { return "playbooks"; }
  static const orm::TableSpec& Spec();
};

struct PlaybookRun {
  static constexpr std::string_view TableName() { return "playbook_runs"; }
  static const orm::TableSpec& Spec();
};

}  // namespace orbilune::model
