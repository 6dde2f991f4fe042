/*
 * Maps a row of the subscriptions table onto a plain struct and describes that table at compile
 * time. TableName() names the table and fields() pairs column names with members, constraints and
 * defaults, so both can be read from the type without an instance. The struct has no methods that
 * check or change a subscription; code that holds one sets the members directly.
 */
#pragma once
// A workspace's subscription: plan, status, cycle, price and the usage
// limits of the current period (shown, never enforced).

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Subscription {
  std::string ID;
  std::string WorkspaceID;
  std::string Plan;
  std::string Status;
  std::string BillingCycle;
  // The zeros here are not the column defaults: the limits declare 30, 100 and 200 below. An
  // insert that takes declared defaults for zero fields stores those, while a whole-record save
  // writes 0 as it is.
  int64_t MonthlyPrice = 0;
  std::string Currency;
  int64_t ContentPlanLimit = 0;
  int64_t AIExecutionLimit = 0;
  int64_t LeadLimit = 0;
  DateTime CurrentPeriodStart;
  DateTime CurrentPeriodEnd;  // exclusive
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "subscriptions"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    // The unique workspace_id allows one subscription per workspace, so a second insert for the
    // same one fails. The period columns have no default, and a DateTime left unset is still
    // written as 0, which passes NOT NULL but reads back as 1970.
    return std::tuple{
        orm::text("id", &Subscription::ID).pk(),
        orm::text("workspace_id", &Subscription::WorkspaceID).notNull().unique(),
        orm::text("plan", &Subscription::Plan).notNull().defaultText("starter"),
        orm::text("status", &Subscription::Status).notNull().defaultText("trialing").indexed(),
        orm::text("billing_cycle", &Subscription::BillingCycle).notNull().defaultText("monthly"),
        orm::integer("monthly_price", &Subscription::MonthlyPrice).notNull().defaultInt(0),
        orm::text("currency", &Subscription::Currency).notNull().defaultText("CNY"),
        orm::integer("content_plan_limit", &Subscription::ContentPlanLimit).notNull().defaultInt(30),
        orm::integer("ai_execution_limit", &Subscription::AIExecutionLimit).notNull().defaultInt(100),
        orm::integer("lead_limit", &Subscription::LeadLimit).notNull().defaultInt(200),
        orm::text("current_period_start", &Subscription::CurrentPeriodStart).notNull().indexed(),
        orm::text("current_period_end", &Subscription::CurrentPeriodEnd).notNull().indexed(),
        orm::text("created_at", &Subscription::CreatedAt).notNull(),
        orm::text("updated_at", &Subscription::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
