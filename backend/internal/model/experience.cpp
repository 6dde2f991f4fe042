/*
 * Builds the table schemas and row mappers of ExperienceItem and ExperienceSummary. Each is a
 * function-local static, built on the first call and returned by reference from then on. A mapper
 * asks for its schema() while being built, so callers need not set them up in order.
 */
#include "internal/model/experience.h"

namespace orbilune::model {

using orm::integer;
using orm::real;
using orm::text;

const orm::TableSchema& ExperienceItem::schema() {
  // C++ runs this initialisation once, even when several threads make the first call together.
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("type").notNull().indexed(), text("category").indexed(),
                                    text("content").notNull(), text("tags"), integer("frequency").defaultInt(1),
                                    text("created_at").notNull(), text("last_updated").notNull()}};
  return schema;
}

const orm::Mapper<ExperienceItem>& ExperienceItem::mapper() {
  using R = ExperienceItem;
  // Pairs column names with members; a column added to schema() needs its entry here too.
  static const orm::Mapper<R> m(
      schema(), {orm::field("id", &R::ID), orm::field("type", &R::Type), orm::field("category", &R::Category),
               orm::field("content", &R::Content), orm::field("tags", &R::Tags),
               orm::field("frequency", &R::Frequency), orm::field("created_at", &R::CreatedAt),
               orm::field("last_updated", &R::LastUpdated)});
  return m;
}

const orm::TableSchema& ExperienceSummary::schema() {
  // The unique date limits the table to one summary per date.
  static const orm::TableSchema schema{std::string(TableName()),
                                   {text("id").pk(), text("date").notNull().unique(),
                                    integer("total_tasks").defaultInt(0), real("success_rate").defaultReal(0),
                                    text("key_insights"), text("created_at").notNull()}};
  return schema;
}

const orm::Mapper<ExperienceSummary>& ExperienceSummary::mapper() {
  using R = ExperienceSummary;
  // Constraints and defaults stay in the schema; these entries give only names and members.
  static const orm::Mapper<R> m(
      schema(), {orm::field("id", &R::ID), orm::field("date", &R::Date), orm::field("total_tasks", &R::TotalTasks),
               orm::field("success_rate", &R::SuccessRate), orm::field("key_insights", &R::KeyInsights),
               orm::field("created_at", &R::CreatedAt)});
  return m;
}

}  // namespace orbilune::model
