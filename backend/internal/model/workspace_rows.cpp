#include "internal/model/workspace_rows.h"

namespace orbilune::model {

namespace {

orm::TableSpec idOnly(std::string_view table) { return orm::TableSpec{std::string(table), {orm::text("id").pk()}}; }

}  // namespace

const orm::TableSpec& User::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& Workspace::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& WorkspaceMember::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& AuthSession::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& Subscription::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& WorkspaceModelBinding::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& UsageEvent::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& Brand::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& ContentPlan::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& ContentAsset::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& ContentMetric::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& PlatformAccount::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& TrendItem::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& PublishJob::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& PlatformComment::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& Lead::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& AgentRole::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& AgentServiceOffering::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& AgentServiceOrder::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& ExternalAgent::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& PersonaProfile::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& Playbook::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

const orm::TableSpec& PlaybookRun::Spec() {
  static const orm::TableSpec spec = idOnly(TableName());
  return spec;
}

}  // namespace orbilune::model
