#pragma once
// Subscriptions and usage of the workspaces: the plan table, the rule that
// makes a workspace's first subscription, the billing summary of the
// current period and the change of plan, status or cycle. Limits are shown,
// never enforced.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/model/subscription.h"
#include "internal/model/workspace.h"
#include "internal/repository/subscription_repository.h"
#include "internal/repository/usage_event_repository.h"
#include "internal/repository/workspace_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::workspace::access {

struct PlanDefaults {
  int64_t monthlyPrice = 0;
  int64_t contentPlanLimit = 0;
  int64_t aiExecutionLimit = 0;
  int64_t leadLimit = 0;
};

// "pro" and "growth" by exact text (case-sensitive, untrimmed); any other
// plan key gets the starter numbers: 0, 30, 100, 200.
PlanDefaults planDefaults(std::string_view plan);

// The same day and time one calendar month later; a day the next month
// lacks carries over (31 January becomes 3 March in a common year).
orbilune::model::DateTime addCalendarMonth(const orbilune::model::DateTime& t);

// The new-subscription rule, for workspace creation, sign-up and the lazy
// creation below: the workspace's plan with its planDefaults, "trialing",
// "monthly", "CNY", the period [now, now + one calendar month).
orbilune::model::Subscription newSubscription(const orbilune::model::Workspace& workspace,
                                              const orbilune::model::DateTime& now);

// The read of the workspace in the path failed (a missing row or any
// storage error): the billing routes answer 404 "workspace not found".
const platform::Error& ErrWorkspaceNotFound();

struct BillingSummary {
  orbilune::model::Subscription subscription;
  // Event type to the summed quantity of the period's events: always
  // content_plan, ai_execution and lead, plus any other type met.
  std::map<std::string, int64_t> usage;
  // content_plan, ai_execution and lead from the subscription's limits.
  std::map<std::string, int64_t> limits;
};

// An empty field leaves its value as it is; values are stored as sent.
struct SubscriptionChange {
  std::string plan;
  std::string status;
  std::string billingCycle;
};

class BillingService {
 public:
  struct Stores {
    std::shared_ptr<repository::WorkspaceRepository> workspaces;
    std::shared_ptr<repository::SubscriptionRepository> subscriptions;
    std::shared_ptr<repository::UsageEventRepository> usageEvents;
  };
  BillingService(Stores stores, std::shared_ptr<const platform::WallClock> clock);

  // The workspace's subscription, made by the new-subscription rule when
  // it has none. Two first calls at once: the unique workspace_id lets one
  // insert through and the other fails with the database's error.
  platform::Result<orbilune::model::Subscription> ensureSubscription(const platform::Context& ctx,
                                                                     const orbilune::model::Workspace& workspace) const;

  // ErrWorkspaceNotFound, or the subscription or usage query's error.
  platform::Result<BillingSummary> billingSummary(const platform::Context& ctx, const std::string& workspaceID) const;

  // A plan resets the price and limits from planDefaults and becomes the
  // workspace's plan too; the subscription, then the workspace, are saved
  // in one transaction with updated_at now (also when nothing else changed).
  platform::Result<orbilune::model::Subscription> updateSubscription(const platform::Context& ctx,
                                                                     const std::string& workspaceID,
                                                                     const SubscriptionChange& change) const;

 private:
  platform::Result<orbilune::model::Workspace> workspace(const platform::Context& ctx, const std::string& id) const;

  Stores stores_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace orbilune::service::workspace::access
