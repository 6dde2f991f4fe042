#include "internal/repository/models.h"

#include "internal/model/experience.h"
#include "internal/model/rows.h"
#include "internal/model/workspace_rows.h"

namespace orbilune::repository {

using orm::integer;
using orm::numeric;
using orm::text;

const orm::TableSpec& AgentModel::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("name").notNull(), text("role_description"), text("status").defaultText("offline"),
       integer("max_load").defaultInt(1), integer("current_load").defaultInt(0), text("team_id").defaultText(""),
       text("soul_id").defaultText(""), text("persona"), text("created_at").notNull(),
       text("updated_at").notNull()}};
  return spec;
}

const orm::TableSpec& ProjectModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("id").pk(), text("name").notNull(), text("description"),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return spec;
}

const orm::TableSpec& ProjectAgentModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("project_id").pk(), text("agent_id").pk(), text("joined_at").notNull()}};
  return spec;
}

const orm::TableSpec& MessageModel::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("sender_type").notNull(),
       text("sender_id").notNull().indexed(), text("content").notNull(), text("content_type").defaultText("text"),
       text("created_at").notNull().indexed()}};
  return spec;
}

const orm::TableSpec& TaskModel::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("assignee_id").indexed(),
       text("type").notNull(), text("status").defaultText("pending"), integer("priority").defaultInt(0),
       integer("retry_count").defaultInt(0), integer("max_retries").defaultInt(3), text("payload").notNull(),
       text("result"), text("error"), text("output_address"), text("created_at").notNull(), text("started_at"),
       text("completed_at")}};
  return spec;
}

const orm::TableSpec& SkillModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("id").pk(), text("name").notNull().unique(), text("description"),
                                    text("definition"), numeric("enabled").defaultBool(true),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return spec;
}

const orm::TableSpec& AgentSkillModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("agent_id").pk(), text("skill_id").pk(), text("config")}};
  return spec;
}

const orm::TableSpec& ExperienceModel::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("agent_id").notNull().indexed(), text("content").notNull(), text("context").notNull(),
       integer("importance").defaultInt(1), text("last_accessed_at").notNull(), text("created_at").notNull()}};
  return spec;
}

const orm::TableSpec& SchemaMigrationModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()), {text("version").pk(), text("applied_at").notNull()}};
  return spec;
}

const orm::TableSpec& SandboxFileModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("id").pk(), text("project_id").notNull().indexed(),
                                    text("filename").notNull(), text("path").notNull(), integer("size").notNull(),
                                    text("created_at").notNull()}};
  return spec;
}

const orm::TableSpec& ProjectArtifactModel::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("category").notNull(), text("name").notNull(),
       text("file_path").notNull(), integer("file_size").notNull(), text("description"), text("creator"),
       text("created_at").notNull(), text("updated_at").notNull()}};
  return spec;
}

const orm::TableSpec& KeyValueModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("key").pk(), text("value"), text("updated_at").notNull()}};
  return spec;
}

const orm::Mapper<KeyValueModel>& KeyValueModel::mapper() {
  using R = KeyValueModel;
  static const orm::Mapper<R> m(Spec(), {orm::field("key", &R::Key), orm::field("value", &R::Value),
                                         orm::field("updated_at", &R::UpdatedAt)});
  return m;
}

// No column is NOT NULL or has a default; the times hold the driver's time text.
const orm::TableSpec& TaskTemplateSpec() {
  static const orm::TableSpec spec{std::string(kTaskTemplateTable),
                                   {text("id").pk(), text("name"), text("description"), text("type"),
                                    text("variables"), text("prompt"), numeric("is_built_in"), text("created_at"),
                                    text("updated_at")}};
  return spec;
}

const orm::TableSpec& ExperienceLibModel::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("title").notNull(), text("category"), text("scene"), text("error_reason"),
       text("solution"), text("forbidden"), text("tags"), numeric("verified").defaultBool(false),
       text("created_at").notNull(), text("updated_at").notNull()}};
  return spec;
}

std::vector<orm::TableSpec> allRowTypes() {
  using namespace model;
  return {
      AgentModel::Spec(),
      ProjectModel::Spec(),
      ProjectAgentModel::Spec(),
      MessageModel::Spec(),
      TaskModel::Spec(),
      SkillModel::Spec(),
      AgentSkillModel::Spec(),
      ExperienceModel::Spec(),
      TaskTemplateSpec(),
      SchemaMigrationModel::Spec(),
      SandboxFileModel::Spec(),
      ProjectArtifactModel::Spec(),
      KeyValueModel::Spec(),
      SkillAudit::Spec(),
      PermissionModel::Spec(),
      SkillTestCase::Spec(),
      SkillTestReport::Spec(),
      ProjectTaskReport::Spec(),
      ExperienceItem::Spec(),
      ExperienceSummary::Spec(),
      SoulProfile::Spec(),
      SoulMatch::Spec(),
      ExperienceLibModel::Spec(),
      User::Spec(),
      Workspace::Spec(),
      WorkspaceMember::Spec(),
      AuthSession::Spec(),
      Subscription::Spec(),
      WorkspaceModelBinding::Spec(),
      UsageEvent::Spec(),
      Brand::Spec(),
      ContentPlan::Spec(),
      ContentAsset::Spec(),
      ContentMetric::Spec(),
      PlatformAccount::Spec(),
      TrendItem::Spec(),
      PublishJob::Spec(),
      PlatformComment::Spec(),
      Lead::Spec(),
      AgentRole::Spec(),
      AgentServiceOffering::Spec(),
      AgentServiceOrder::Spec(),
      ExternalAgent::Spec(),
      PersonaProfile::Spec(),
      Playbook::Spec(),
      PlaybookRun::Spec(),
  };
}

}  // namespace orbilune::repository
