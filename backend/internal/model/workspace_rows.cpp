/*
 * Builds the table schemas behind the row types of workspace_rows.h. Each schema() hands its own
 * TableName() to idOnly and keeps the result in a function-local static. The schema is therefore
 * built on the first call, and later calls return a reference to that same object.
 */
#include "internal/model/workspace_rows.h"

namespace orbilune::model {

namespace {

// The table name is copied into the schema, which then holds one text column, id, as its primary
// key. For "brands" that gives a table brands with the single column id.
orm::TableSchema idOnly(std::string_view table) { return orm::TableSchema{std::string(table), {orm::text("id").pk()}}; }

}  // namespace

// TableName() resolves to the enclosing struct's own function, which is why the same body yields a
// different schema in each type.
const orm::TableSchema& User::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& Workspace::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& WorkspaceMember::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

// C++ guarantees that a local static is initialized once even when several threads make the first
// call together, so no lock is needed here.
const orm::TableSchema& AuthSession::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& Subscription::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& WorkspaceModelBinding::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& UsageEvent::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

// Callers get a const reference to the shared object; it is not rebuilt or changed after the first
// call.
const orm::TableSchema& Brand::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& ContentPlan::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& ContentAsset::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& ContentMetric::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& PlatformAccount::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& TrendItem::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& PublishJob::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& PlatformComment::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& Lead::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

// To give one type more columns, replace the idOnly call in its own schema(); a change inside
// idOnly would reach every table in this file.
const orm::TableSchema& AgentRole::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& AgentServiceOffering::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& AgentServiceOrder::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& ExternalAgent::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& PersonaProfile::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

const orm::TableSchema& Playbook::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

// Shares nothing with Playbook's schema: the two statics are separate objects for separate tables.
const orm::TableSchema& PlaybookRun::schema() {
  static const orm::TableSchema schema = idOnly(TableName());
  return schema;
}

}  // namespace orbilune::model
