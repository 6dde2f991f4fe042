/*
 * Plan names are turned into prices and limits, which are kept on a workspace's subscription and
 * set against its recorded usage. Both the summary and the update load the workspace first, then
 * its subscription, which is created on first need, so even reading a summary may write a row. The
 * plan name stands on both workspace and subscription, and an update changes the two together. The
 * service holds only its stores and clock.
 */
#include "internal/service/workspace/access/billing_service.h"

#include <chrono>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "pkg/platform/text.h"

namespace orbilune::service::workspace::access {

using orbilune::model::DateTime;
using platform::Context;
using platform::Result;

// The match is exact and case-sensitive; any other name, the empty one and "Pro" included, gets
// the last row: price 0 and limits 30, 100 and 200.
PlanDefaults planDefaults(std::string_view plan) {
  if (plan == "pro") return {49900, 500, 2000, 5000};
  if (plan == "growth") return {19900, 120, 500, 1000};
  return {0, 30, 100, 200};
}

// January 31, 2025 at 10:00 gives February 1 plus 30 days, so March 3 at 10:00; December carries
// into the next year. The day is taken in UTC, and the offset of t is put back on the result at
// the end.
DateTime addCalendarMonth(const DateTime& t) {
  namespace chr = std::chrono;
  const chr::sys_seconds at{chr::seconds(t.unix())};
  // floor, unlike a truncating cast, also rounds down before 1970, so the time of day added back
  // below is not negative.
  const chr::sys_days day = chr::floor<chr::days>(at);
  const chr::year_month_day ymd{day};
  // The first of next month plus the day's offset: an overflowing day runs on.
  const chr::year_month_day first = (ymd.year() / ymd.month() / 1) + chr::months(1);
  const chr::sys_days shifted = chr::sys_days(first) + chr::days(static_cast<unsigned>(ymd.day()) - 1);
  // The split above worked in whole seconds, so the fraction is added back here before the cast to
  // the system clock's resolution.
  const chr::sys_time<chr::nanoseconds> moved = shifted + (at - day) + chr::nanoseconds(t.nanosecond());
  return DateTime(chr::time_point_cast<chr::system_clock::duration>(moved), chr::seconds(t.offsetSeconds()));
}

// Limits and price are copied into the row, so a later change to planDefaults leaves stored
// subscriptions as they are. A "growth" workspace starts with 19900 and limits of 120, 500 and
// 1000.
orbilune::model::Subscription newSubscription(const orbilune::model::Workspace& workspace, const DateTime& now) {
  const PlanDefaults plan = planDefaults(workspace.Plan);
  return {.ID = platform::newUUIDv4(),
          .WorkspaceID = workspace.ID,
          .Plan = workspace.Plan,
          .Status = "trialing",
          .BillingCycle = "monthly",
          .MonthlyPrice = plan.monthlyPrice,
          .Currency = "CNY",
          .ContentPlanLimit = plan.contentPlanLimit,
          .AIExecutionLimit = plan.aiExecutionLimit,
          .LeadLimit = plan.leadLimit,
          .CurrentPeriodStart = now,
          .CurrentPeriodEnd = addCalendarMonth(now),
          .CreatedAt = now,
          .UpdatedAt = now};
}

const platform::Error& ErrWorkspaceNotFound() {
  // Built once on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const platform::Error err = errors::notFound("workspace not found");
  return err;
}

BillingService::BillingService(Stores stores, std::shared_ptr<const platform::WallClock> clock)
    : stores_(std::move(stores)), clock_(std::move(clock)) {}

Result<orbilune::model::Workspace> BillingService::workspace(const Context& ctx, const std::string& id) const {
  auto found = stores_.workspaces->GetByID(ctx, id);
  if (!found || !*found) return platform::fail(ErrWorkspaceNotFound());
  return std::move(**found);
}

// A stored subscription comes back as it is, even if its plan differs from the workspace's. A
// failed lookup is returned as an error rather than taken for a missing row, which would lead to a
// second insert.
Result<orbilune::model::Subscription> BillingService::ensureSubscription(
    const Context& ctx, const orbilune::model::Workspace& workspace) const {
  auto found = stores_.subscriptions->GetByWorkspace(ctx, workspace.ID);
  if (!found) return platform::fail(found.error());
  if (*found) return std::move(**found);
  orbilune::model::Subscription made = newSubscription(workspace, DateTime::nowUTC(*clock_));
  if (auto r = stores_.subscriptions->Create(ctx, made); !r) return platform::fail(r.error());
  return made;
}

Result<BillingSummary> BillingService::billingSummary(const Context& ctx, const std::string& workspaceID) const {
  auto ws = workspace(ctx, workspaceID);
  if (!ws) return platform::fail(ws.error());
  auto sub = ensureSubscription(ctx, *ws);
  if (!sub) return platform::fail(sub.error());
  // The subscription's own period bounds the count, and it must be read before sub is moved into
  // the summary below.
  auto used = stores_.usageEvents->QuantitiesByType(ctx, ws->ID, sub->CurrentPeriodStart, sub->CurrentPeriodEnd);
  if (!used) return platform::fail(used.error());

  BillingSummary summary{.subscription = std::move(*sub)};
  // Starting from zero keeps all three types in the answer when nothing was recorded. A type
  // outside these three is added by the loop and has no entry in limits.
  summary.usage = {{std::string(workspace::model::kUsageContentPlan), 0},
                   {std::string(workspace::model::kUsageAIExecution), 0},
                   {std::string(workspace::model::kUsageLead), 0}};
  for (const auto& [type, quantity] : *used) summary.usage[type] += quantity;
  summary.limits = {{std::string(workspace::model::kUsageContentPlan), summary.subscription.ContentPlanLimit},
                    {std::string(workspace::model::kUsageAIExecution), summary.subscription.AIExecutionLimit},
                    {std::string(workspace::model::kUsageLead), summary.subscription.LeadLimit}};
  return summary;
}

Result<orbilune::model::Subscription> BillingService::updateSubscription(const Context& ctx,
                                                                         const std::string& workspaceID,
                                                                         const SubscriptionChange& change) const {
  auto ws = workspace(ctx, workspaceID);
  if (!ws) return platform::fail(ws.error());
  auto sub = ensureSubscription(ctx, *ws);
  if (!sub) return platform::fail(sub.error());

  // Naming a plan rewrites price and all three limits, even if it is the current plan. Going from
  // "growth" to "pro" gives 49900 and 500, 2000 and 5000, while the current period and its counted
  // usage carry on.
  if (!change.plan.empty()) {
    const PlanDefaults plan = planDefaults(change.plan);
    sub->Plan = change.plan;
    // The workspace must follow, since newSubscription reads the plan from there.
    ws->Plan = change.plan;
    sub->MonthlyPrice = plan.monthlyPrice;
    sub->ContentPlanLimit = plan.contentPlanLimit;
    sub->AIExecutionLimit = plan.aiExecutionLimit;
    sub->LeadLimit = plan.leadLimit;
  }
  if (!change.status.empty()) sub->Status = change.status;
  if (!change.billingCycle.empty()) sub->BillingCycle = change.billingCycle;
  // One time stamps both rows, also when every field of the change is empty.
  const DateTime now = DateTime::nowUTC(*clock_);
  sub->UpdatedAt = now;
  ws->UpdatedAt = now;
  if (auto r = stores_.subscriptions->SaveWithWorkspace(ctx, *sub, *ws); !r) return platform::fail(r.error());
  return std::move(*sub);
}

}  // namespace orbilune::service::workspace::access
