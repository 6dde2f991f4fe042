/*
 * Describes the content_plans table to the ORM. The members hold one row, and fields() names the
 * column for each of them together with its key, null, index and default rules. A renamed or added
 * member has to be carried into that list as well.
 */
#pragma once
// A content plan: a topic planned for one platform of a brand, with a goal,
// a status and, once scheduled, its planned publication time.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ContentPlan {
  std::string ID;
  std::string WorkspaceID;
  std::string BrandID;
  std::string Title;
  std::string Platform;
  std::string ContentType;
  // Source, ContentType and Status start empty in a fresh object; "manual", "post" and "idea" are
  // defaults of their columns.
  std::string Source;
  std::string Goal;
  std::string Status;
  // Indexed but without notNull(), so the schema does not demand an assignee.
  std::string AssigneeRoleID;
  // Holds no value until the plan is scheduled; omitEmpty() goes with that, while CreatedAt and
  // UpdatedAt are plain required times.
  std::optional<DateTime> ScheduledAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "content_plans"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{orm::text("id", &ContentPlan::ID).pk(),
                      orm::text("workspace_id", &ContentPlan::WorkspaceID).notNull().indexed(),
                      orm::text("brand_id", &ContentPlan::BrandID).notNull().indexed(),
                      orm::text("title", &ContentPlan::Title).notNull(),
                      orm::text("platform", &ContentPlan::Platform).notNull(),
                      orm::text("content_type", &ContentPlan::ContentType).notNull().defaultText("post"),
                      orm::text("source", &ContentPlan::Source).notNull().defaultText("manual"),
                      orm::text("goal", &ContentPlan::Goal),
                      orm::text("status", &ContentPlan::Status).notNull().defaultText("idea").indexed(),
                      orm::text("assignee_role_id", &ContentPlan::AssigneeRoleID).indexed(),
                      orm::text("scheduled_at", &ContentPlan::ScheduledAt).omitEmpty(),
                      orm::text("created_at", &ContentPlan::CreatedAt).notNull(),
                      orm::text("updated_at", &ContentPlan::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
