/*
 * Builds the table descriptions for row types that carry no column members of their own. Each
 * schema() holds its description in a function-local static, so it is built on the first call,
 * with initialization that is safe across threads, and later calls return a reference to the same
 * object. The column lists repeat those that the model headers give in fields(), so a column
 * change has to be made in both places.
 */
#include "internal/model/rows.h"

namespace orbilune::model {

using orm::integer;
using orm::numeric;
using orm::real;
using orm::text;

// The explicit std::string is needed because a string_view does not convert to a string
// implicitly. allowed defaults to false, so a row inserted without it reads as not allowed.
const orm::TableSchema& SkillAudit::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("skill_id").notNull().indexed(),
                                    text("agent_id").notNull().indexed(), text("action").notNull(), text("args"),
                                    text("result"), numeric("allowed").defaultBool(false),
                                    text("timestamp").notNull().indexed()}};
  return schema;
}

// skill_id is the primary key itself, so a skill has at most one permission row. config and
// updated_at may both be NULL.
const orm::TableSchema& PermissionModel::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("skill_id").pk(), text("config"), text("updated_at")}};
  return schema;
}

const orm::TableSchema& SkillTestCase::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("skill_id").notNull().indexed(), text("name").notNull(),
                                    text("action_name").notNull(), text("input_args").notNull(),
                                    text("expected_result"), numeric("is_dangerous").defaultBool(false),
                                    text("created_at").notNull()}};
  return schema;
}

// The four counters and coverage default to 0 but are not marked notNull, so an explicit NULL is
// still possible in them.
const orm::TableSchema& SkillTestReport::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("skill_id").notNull().indexed(), text("version"), integer("total").defaultInt(0),
       integer("passed").defaultInt(0), integer("failed").defaultInt(0), integer("skipped").defaultInt(0),
       real("coverage").defaultReal(0), text("results"), text("category").indexed(), text("date").indexed(),
       text("generated_at").notNull()}};
  return schema;
}

const orm::TableSchema& ProjectTaskReport::schema() {
  static const orm::TableSchema schema{
      std::string(TableName()),
      {text("id").pk(), text("project_id").notNull().indexed(), text("task_id").indexed(),
       text("task_type").indexed(), text("status").notNull(), integer("duration").defaultInt(0), text("output"),
       text("error"), text("category").indexed(), text("date").indexed(), text("generated_at").notNull()}};
  return schema;
}

// name is unique as well as id, so two profiles cannot share a name.
const orm::TableSchema& SoulProfile::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("name").notNull().unique(), text("description"),
                                    text("habits"), text("skills"), text("personality"), text("category").indexed(),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return schema;
}

// The two id columns are indexed separately with no unique rule on the pair, so the same
// coordinator and profile can appear in several rows.
const orm::TableSchema& SoulMatch::schema() {
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("coordinator_id").notNull().indexed(),
                                    text("soul_profile_id").notNull().indexed(), real("match_score").defaultReal(0),
                                    text("created_at").notNull(), text("updated_at").notNull()}};
  return schema;
}

}  // namespace orbilune::model
