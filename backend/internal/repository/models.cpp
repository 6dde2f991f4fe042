#include "internal/repository/models.h"

#include "internal/model/experience.h"
#include "internal/model/rows.h"
#include "internal/model/workspace_rows.h"

namespace orbilune::repository {

using orm::integer;
using orm::numeric;
using orm::text;

const orm::TableSchema& AgentModel::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("name").notNull(), text("role_description"), text("status").defaultText("offline"),
       integer("max_load").defaultInt(1), integer("current_load").defaultInt(0), text("team_id").defaultText(""),
       text("soul_id").defaultText(""), text("persona"), text("created_at").notNull(),
       text("updated_at").notNull()}};
  return schema;
}

const orm::TableSchema& ProjectModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("name").notNull(), text("description"),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return schema;
}

const orm::TableSchema& ProjectAgentModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("project_id").pk(), text("agent_id").pk(), text("joined_at").notNull()}};
  return schema;
}

const orm::TableSchema& MessageModel::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("sender_type").notNull(),
       text("sender_id").notNull().indexed(), text("content").notNull(), text("content_type").defaultText("text"),
       text("created_at").notNull().indexed()}};
  return schema;
}

const orm::TableSchema& TaskModel::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("assignee_id").indexed(),
       text("type").notNull(), text("status").defaultText("pending"), integer("priority").defaultInt(0),
       integer("retry_count").defaultInt(0), integer("max_retries").defaultInt(3), text("payload").notNull(),
       text("result"), text("error"), text("output_address"), text("created_at").notNull(), text("started_at"),
       text("completed_at")}};
  return schema;
}

const orm::TableSchema& SkillModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("name").notNull().unique(), text("description"),
                                    text("definition"), numeric("enabled").defaultBool(true),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return schema;
}

const orm::TableSchema& AgentSkillModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("agent_id").pk(), text("skill_id").pk(), text("config")}};
  return schema;
}

const orm::TableSchema& ExperienceModel::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("agent_id").notNull().indexed(), text("content").notNull(), text("context").notNull(),
       integer("importance").defaultInt(1), text("last_accessed_at").notNull(), text("created_at").notNull()}};
  return schema;
}

const orm::TableSchema& SchemaMigrationModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()), {text("version").pk(), text("applied_at").notNull()}};
  return schema;
}

const orm::TableSchema& SandboxFileModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("project_id").notNull().indexed(),
                                    text("filename").notNull(), text("path").notNull(), integer("size").notNull(),
                                    text("created_at").notNull()}};
  return schema;
}

const orm::TableSchema& ProjectArtifactModel::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("category").notNull(), text("name").notNull(),
       text("file_path").notNull(), integer("file_size").notNull(), text("description"), text("creator"),
       text("created_at").notNull(), text("updated_at").notNull()}};
  return schema;
}

const orm::TableSchema& KeyValueModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("key").pk(), text("value"), text("updated_at").notNull()}};
  return schema;
}

const orm::Mapper<KeyValueModel>& KeyValueModel::mapper() {
  using R = KeyValueModel;
  static const orm::Mapper<R> m(schema(), {orm::field("key", &R::Key), orm::field("value", &R::Value),
                                         orm::field("updated_at", &R::UpdatedAt)});
  return m;
}

// No column is NOT NULL or has a default; the times hold the driver's time text.
const orm::TableSchema& taskTemplateSchema() {
  static const orm::TableSchema schema{std::string(kTaskTemplateTable),
                                   {text("id").pk(), text("name"), text("description"), text("type"),
                                    text("variables"), text("prompt"), numeric("is_built_in"), text("created_at"),
                                    text("updated_at")}};
  return schema;
}

const orm::TableSchema& ExperienceLibModel::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("title").notNull(), text("category"), text("scene"), text("error_reason"),
       text("solution"), text("forbidden"), text("tags"), numeric("verified").defaultBool(false),
       text("created_at").notNull(), text("updated_at").notNull()}};
  return schema;
}

std::vector<orm::TableSchema> allRowTypes() {
  using namespace model;
  return {
      AgentModel::schema(),
      ProjectModel::schema(),
      ProjectAgentModel::schema(),
      MessageModel::schema(),
      TaskModel::schema(),
      SkillModel::schema(),
      AgentSkillModel::schema(),
      ExperienceModel::schema(),
      taskTemplateSchema(),
      SchemaMigrationModel::schema(),
      SandboxFileModel::schema(),
      ProjectArtifactModel::schema(),
      KeyValueModel::schema(),
      SkillAudit::schema(),
      PermissionModel::schema(),
      SkillTestCase::schema(),
      SkillTestReport::schema(),
      ProjectTaskReport::schema(),
      ExperienceItem::schema(),
      ExperienceSummary::schema(),
      SoulProfile::schema(),
      SoulMatch::schema(),
      ExperienceLibModel::schema(),
      User::schema(),
      Workspace::schema(),
      WorkspaceMember::schema(),
      AuthSession::schema(),
      Subscription::schema(),
      WorkspaceModelBinding::schema(),
      UsageEvent::schema(),
      Brand::schema(),
      ContentPlan::schema(),
      ContentAsset::schema(),
      ContentMetric::schema(),
      PlatformAccount::schema(),
      TrendItem::schema(),
      PublishJob::schema(),
      PlatformComment::schema(),
      Lead::schema(),
      AgentRole::schema(),
      AgentServiceOffering::schema(),
      AgentServiceOrder::schema(),
      ExternalAgent::schema(),
      PersonaProfile::schema(),
      Playbook::schema(),
      PlaybookRun::schema(),
  };
}

}  // namespace orbilune::repository
