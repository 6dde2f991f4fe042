/*
 * Builds the list of table schemas that the automatic migration works from. Each entry is derived
 * at the call from a model type through schemaOf, so columns are described in the model headers
 * and not repeated here. Those headers are included in this source and not in models.h, which
 * keeps users of the list from depending on every model. The result is plain schema data: nothing
 * here opens a database or creates a table.
 */
#include "internal/repository/models.h"

#include "internal/model/agent.h"
#include "internal/model/agent_role.h"
#include "internal/model/agent_service_offering.h"
#include "internal/model/agent_service_order.h"
#include "internal/model/agent_skill.h"
#include "internal/model/auth_session.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_metric.h"
#include "internal/model/content_plan.h"
#include "internal/model/experience.h"
#include "internal/model/experience_item.h"
#include "internal/model/experience_lib.h"
#include "internal/model/experience_summary.h"
#include "internal/model/external_agent.h"
#include "internal/model/key_value.h"
#include "internal/model/lead.h"
#include "internal/model/message.h"
#include "internal/model/persona_profile.h"
#include "internal/model/platform_account.h"
#include "internal/model/platform_comment.h"
#include "internal/model/playbook.h"
#include "internal/model/playbook_run.h"
#include "internal/model/project.h"
#include "internal/model/project_agent.h"
#include "internal/model/project_artifact.h"
#include "internal/model/project_task_report.h"
#include "internal/model/publish_job.h"
#include "internal/model/sandbox_file.h"
#include "internal/model/schema_migration.h"
#include "internal/model/skill.h"
#include "internal/model/skill_audit.h"
#include "internal/model/skill_permission.h"
#include "internal/model/skill_test_case.h"
#include "internal/model/skill_test_report.h"
#include "internal/model/soul_match.h"
#include "internal/model/soul_profile.h"
#include "internal/model/subscription.h"
#include "internal/model/task.h"
#include "internal/model/task_template.h"
#include "internal/model/trend_item.h"
#include "internal/model/usage_event.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "internal/model/workspace_member.h"
#include "internal/model/workspace_model_binding.h"
#include "pkg/platform/orm/entity.h"

namespace orbilune::repository {

namespace orm = platform::orm;

// Returns a new vector on each call, so a caller may change or reorder its copy without affecting
// others. Nothing checks the list for completeness: a model type that is left out still compiles,
// and its table is simply absent from the result. A type entered twice would likewise appear
// twice.
std::vector<orm::TableSchema> allRowTypes() {
  // The vector keeps the order written here, from Agent first to PlaybookRun last, so moving a
  // line changes the order callers see. Similar names are separate entries: ExperienceModel,
  // ExperienceItem, ExperienceSummary and ExperienceLibModel each have their own line, and so do
  // Skill and AgentSkill. Adding a type also needs its model header among the includes above,
  // since schemaOf has to see the type.
  return {
      orm::schemaOf<model::Agent>(),
      orm::schemaOf<model::Project>(),
      orm::schemaOf<model::ProjectAgent>(),
      orm::schemaOf<model::MessageModel>(),
      orm::schemaOf<model::Task>(),
      orm::schemaOf<model::Skill>(),
      orm::schemaOf<model::AgentSkill>(),
      orm::schemaOf<model::ExperienceModel>(),
      orm::schemaOf<model::TaskTemplate>(),
      orm::schemaOf<model::SchemaMigrationModel>(),
      orm::schemaOf<model::SandboxFile>(),
      orm::schemaOf<model::ProjectArtifact>(),
      orm::schemaOf<model::KeyValueModel>(),
      orm::schemaOf<model::SkillAudit>(),
      orm::schemaOf<model::PermissionModel>(),
      orm::schemaOf<model::SkillTestCase>(),
      orm::schemaOf<model::SkillTestReport>(),
      orm::schemaOf<model::ProjectTaskReport>(),
      orm::schemaOf<model::ExperienceItem>(),
      orm::schemaOf<model::ExperienceSummary>(),
      orm::schemaOf<model::SoulProfile>(),
      orm::schemaOf<model::SoulMatch>(),
      orm::schemaOf<model::ExperienceLibModel>(),
      orm::schemaOf<model::User>(),
      orm::schemaOf<model::Workspace>(),
      orm::schemaOf<model::WorkspaceMember>(),
      orm::schemaOf<model::AuthSession>(),
      orm::schemaOf<model::Subscription>(),
      orm::schemaOf<model::WorkspaceModelBinding>(),
      orm::schemaOf<model::UsageEvent>(),
      orm::schemaOf<model::Brand>(),
      orm::schemaOf<model::ContentPlan>(),
      orm::schemaOf<model::ContentAsset>(),
      orm::schemaOf<model::ContentMetric>(),
      orm::schemaOf<model::PlatformAccount>(),
      orm::schemaOf<model::TrendItem>(),
      orm::schemaOf<model::PublishJob>(),
      orm::schemaOf<model::PlatformComment>(),
      orm::schemaOf<model::Lead>(),
      orm::schemaOf<model::AgentRole>(),
      orm::schemaOf<model::AgentServiceOffering>(),
      orm::schemaOf<model::AgentServiceOrder>(),
      orm::schemaOf<model::ExternalAgent>(),
      orm::schemaOf<model::PersonaProfile>(),
      orm::schemaOf<model::Playbook>(),
      orm::schemaOf<model::PlaybookRun>(),
  };
}

}  // namespace orbilune::repository
