#include "internal/model/rows.h"

namespace orbilune::model {

using orm::integer;
using orm::numeric;
using orm::real;
using orm::text;

const orm::TableSpec& SkillAudit::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("id").pk(), text("skill_id").notNull().indexed(),
                                    text("agent_id").notNull().indexed(), text("action").notNull(), text("args"),
                                    text("result"), numeric("allowed").defaultBool(false),
                                    text("timestamp").notNull().indexed()}};
  return spec;
}

const orm::TableSpec& PermissionModel::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("skill_id").pk(), text("config"), text("updated_at")}};
  return spec;
}

const orm::TableSpec& SkillTestCase::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("id").pk(), text("skill_id").notNull().indexed(), text("name").notNull(),
                                    text("action_name").notNull(), text("input_args").notNull(),
                                    text("expected_result"), numeric("is_dangerous").defaultBool(false),
                                    text("created_at").notNull()}};
  return spec;
}

const orm::TableSpec& SkillTestReport::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("skill_id").notNull().indexed(), text("version"), integer("total").defaultInt(0),
       integer("passed").defaultInt(0), integer("failed").defaultInt(0), integer("skipped").defaultInt(0),
       real("coverage").defaultReal(0), text("results"), text("category").indexed(), text("date").indexed(),
       text("generated_at").notNull()}};
  return spec;
}

const orm::TableSpec& ProjectTaskReport::Spec() {
  static const orm::TableSpec spec{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("task_id").indexed(),
       text("task_type").indexed(), text("status").notNull(), integer("duration").defaultInt(0), text("output"),
       text("error"), text("category").indexed(), text("date").indexed(), text("generated_at").notNull()}};
  return spec;
}

const orm::TableSpec& SoulProfile::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("id").pk(), text("name").notNull().unique(), text("description"),
                                    text("habits"), text("skills"), text("personality"), text("category").indexed(),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return spec;
}

const orm::TableSpec& SoulMatch::Spec() {
  static const orm::TableSpec spec{std::string(TableName()),
                                   {text("id").pk(), text("coordinator_id").notNull().indexed(),
                                    text("soul_profile_id").notNull().indexed(), real("match_score").defaultReal(0),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return spec;
}

}  // namespace orbilune::model
