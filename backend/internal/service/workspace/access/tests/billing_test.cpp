// Plans, the first subscription, the billing summary's period and usage,
// subscription changes, and usage recording.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "internal/service/workspace/access/tests/workspace_fixture.h"
#include "pkg/platform/text.h"

namespace orbilune::service::workspace::access::testing {
namespace {

using namespace std::chrono;
using orbilune::model::DateTime;

// Turns a calendar day plus a time since midnight into a DateTime. The zero second argument keeps
// it in UTC, which is why every expected text in the month table ends in Z.
DateTime utcTime(sys_days day, seconds time = seconds(0)) {
  return DateTime(system_clock::time_point(day + time), seconds(0));
}

// The lookup is by exact key: "Pro" differs in case and " growth" has a leading space, so both get
// the starter numbers, as does the empty plan. No plan name is an error, so a misspelt one shows
// up only as a price of 0 and the small limits.
TEST(PlanDefaults, ExactKeysAndTheStarterNumbersForAnythingElse) {
  struct Case {
    const char* plan;
    PlanDefaults want;
  };
  const Case cases[] = {{"pro", {49900, 500, 2000, 5000}}, {"growth", {19900, 120, 500, 1000}},
                        {"starter", {0, 30, 100, 200}},    {"", {0, 30, 100, 200}},
                        {"Pro", {0, 30, 100, 200}},        {" growth", {0, 30, 100, 200}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    const PlanDefaults got = planDefaults(c.plan);
    EXPECT_EQ(got.monthlyPrice, c.want.monthlyPrice);
    EXPECT_EQ(got.contentPlanLimit, c.want.contentPlanLimit);
    EXPECT_EQ(got.aiExecutionLimit, c.want.aiExecutionLimit);
    EXPECT_EQ(got.leadLimit, c.want.leadLimit);
  }
}

// Only the month is raised, and days the target month lacks run on into the one after. 31 January
// 2023 becomes 31 February; that February has 28 days, so the 3 left over give 3 March. In 2024
// February has 29 days and the result is 2 March. 15 December moves into the next year.
TEST(CalendarMonth, SameDayAndTimeNextMonthWithTheMissingDaysCarriedOver) {
  struct Case {
    DateTime from;
    std::string want;
  };
  const Case cases[] = {
      {utcTime(2023y / 1 / 31, 10h + 20min + 30s), "2023-03-03T10:20:30Z"},
      {utcTime(2024y / 1 / 31), "2024-03-02T00:00:00Z"},  // a leap year's February
      {utcTime(2024y / 3 / 31), "2024-05-01T00:00:00Z"},
      {utcTime(2023y / 12 / 15, 23h + 59min + 59s), "2024-01-15T23:59:59Z"},
      {utcTime(2024y / 2 / 29), "2024-03-29T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.rfc3339());
    EXPECT_EQ(addCalendarMonth(c.from).rfc3339(), c.want);
  }
}

class Billing : public WorkspaceServiceTest {
 protected:
  // The base SetUp is hidden by this override, so it has to be called by name, and before
  // seedMember, which works on what the base fixture prepares. No subscription is seeded; the
  // tests rely on the first summary to make it.
  void SetUp() override {
    WorkspaceServiceTest::SetUp();
    seedMember("u1", "w1");
  }
  // Writes straight to the repository instead of going through recordUsage, so a test can pick any
  // time and workspace. The ASSERT here leaves only this helper when the insert fails; the calling
  // test is marked failed but runs on.
  void event(const std::string& type, int64_t quantity, const DateTime& at, const std::string& workspace = "w1") {
    orbilune::model::UsageEvent e{.ID = platform::newUUIDv4(),
                                  .WorkspaceID = workspace,
                                  .EventType = type,
                                  .Quantity = quantity,
                                  .CreatedAt = at};
    ASSERT_TRUE(repos.usageEvents->Create(ctx, e));
  }
};

// Reading the summary has a side effect: for a workspace without a subscription it stores a
// starter trial whose period begins at the clock's current time and ends one calendar month later.
TEST_F(Billing, TheFirstSummaryMakesTheSubscriptionAndTheNextShowsTheSameOne) {
  auto first = billing.billingSummary(ctx, "w1");
  ASSERT_TRUE(first) << first.error().message();
  const orbilune::model::Subscription& sub = first->subscription;
  EXPECT_EQ(sub.Plan, "starter");
  EXPECT_EQ(sub.Status, "trialing");
  EXPECT_EQ(sub.BillingCycle, "monthly");
  EXPECT_EQ(sub.Currency, "CNY");
  EXPECT_EQ(sub.MonthlyPrice, 0);
  EXPECT_EQ(sub.CurrentPeriodStart.rfc3339(), "2024-01-02T03:04:05Z");
  EXPECT_EQ(sub.CurrentPeriodEnd.rfc3339(), "2024-02-02T03:04:05Z");
  // The three known event types are present with 0 even when nothing was recorded, so a reader of
  // the map need not handle them as absent.
  EXPECT_EQ(first->usage, (std::map<std::string, int64_t>{{"ai_execution", 0}, {"content_plan", 0}, {"lead", 0}}));
  EXPECT_EQ(first->limits, (std::map<std::string, int64_t>{{"ai_execution", 100}, {"content_plan", 30}, {"lead", 200}}));

  // With the clock moved on, a subscription made anew would be a second row with another ID; the
  // equal ID and the row count of 1 rule that out.
  clock->advance(hours(1));
  auto second = billing.billingSummary(ctx, "w1");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->subscription.ID, sub.ID);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM subscriptions"), 1);
}

TEST_F(Billing, UsageCountsFromThePeriodsStartUpToButNotItsEnd) {
  // This call is needed for its side effect: it stores the subscription and so pins the period to
  // start at kNow before any event is written.
  ASSERT_TRUE(billing.billingSummary(ctx, "w1"));
  const DateTime start = utcAt(kNow);
  // The period runs from 2024-01-02T03:04:05Z to 2024-02-02T03:04:05Z, start included and end
  // excluded. The content_plan events of 2 at the start and 1 a second before the end make 3; the
  // 40 exactly at the end belong to the next period.
  const DateTime end = addCalendarMonth(start);
  event("content_plan", 2, start);
  event("content_plan", 1, utcAt(end.unix() - 1));
  event("content_plan", 40, end);
  // One second before the start, so these 50 must not count. The lead event after it falls inside
  // the period but belongs to another workspace, which leaves lead at 0 too.
  event("ai_execution", 50, utcAt(kNow - 1));
  event("lead", 7, start, "w2");
  // A type outside the three known ones is still summed and gets its own key in the usage map.
  event("video_render", 3, start);
  auto summary = billing.billingSummary(ctx, "w1");
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->usage, (std::map<std::string, int64_t>{
                                {"ai_execution", 0}, {"content_plan", 3}, {"lead", 0}, {"video_render", 3}}));
}

// Both entry points check the workspace before they store anything; the final count shows that the
// lazy creation leaves no subscription behind for an unknown ID.
TEST_F(Billing, AnUnknownWorkspaceIsNotFound) {
  auto summary = billing.billingSummary(ctx, "nope");
  ASSERT_FALSE(summary);
  EXPECT_TRUE(platform::is(summary.error(), ErrWorkspaceNotFound()));
  auto changed = billing.updateSubscription(ctx, "nope", {.plan = "pro"});
  ASSERT_FALSE(changed);
  EXPECT_TRUE(platform::is(changed.error(), ErrWorkspaceNotFound()));
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM subscriptions"), 0);
}

TEST_F(Billing, ChangesSetWhatTheyNameAndThePlanResetsPriceAndLimits) {
  ASSERT_TRUE(billing.billingSummary(ctx, "w1"));
  struct Case {
    const char* name;
    SubscriptionChange change;
    std::string plan, status, cycle;
    int64_t price, contentPlans, aiExecutions, leads;
  };
  // The cases build on each other: each change applies to the row the previous one left, so their
  // order matters. A plan is stored as sent while its numbers come from planDefaults, which is how
  // "Pro" ends with price 0 and 30/100/200. Fields left out of a change keep their values.
  const Case cases[] = {
      {"growth", {.plan = "growth"}, "growth", "trialing", "monthly", 19900, 120, 500, 1000},
      {"status only", {.status = "active"}, "growth", "active", "monthly", 19900, 120, 500, 1000},
      {"a capital P is any other plan", {.plan = "Pro"}, "Pro", "active", "monthly", 0, 30, 100, 200},
      {"stored as sent", {.status = " Past Due ", .billingCycle = "yearly"}, "Pro", " Past Due ", "yearly", 0, 30,
       100, 200},
      {"nothing", {}, "Pro", " Past Due ", "yearly", 0, 30, 100, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new minute for each case makes the UpdatedAt checks meaningful: they match only if this
    // very call saved the row, even for the change that names nothing.
    clock->advance(minutes(1));
    auto sub = billing.updateSubscription(ctx, "w1", c.change);
    ASSERT_TRUE(sub) << sub.error().message();
    EXPECT_EQ(sub->Plan, c.plan);
    EXPECT_EQ(sub->Status, c.status);
    EXPECT_EQ(sub->BillingCycle, c.cycle);
    EXPECT_EQ(sub->MonthlyPrice, c.price);
    EXPECT_EQ(sub->ContentPlanLimit, c.contentPlans);
    EXPECT_EQ(sub->AIExecutionLimit, c.aiExecutions);
    EXPECT_EQ(sub->LeadLimit, c.leads);
    const int64_t now = system_clock::to_time_t(clock->now());
    EXPECT_EQ(sub->UpdatedAt.unix(), now);
    // The workspace follows the plan and is saved with it every time.
    auto ws = repos.workspaces->GetByID(ctx, "w1");
    // Two separate checks: the query succeeded, and it found a row.
    ASSERT_TRUE(ws && *ws);
    EXPECT_EQ((*ws)->Plan, c.plan);
    EXPECT_EQ((*ws)->UpdatedAt.unix(), now);
    // The period is never moved.
    EXPECT_EQ(sub->CurrentPeriodStart.unix(), kNow);
  }
}

TEST_F(Billing, RecordingRaisesAQuantityBelowOneAndNeverFails) {
  // 0 and -5 are raised to 1, while 1 and 3 stay, so three rows hold quantity 1 and the sum is 1 +
  // 1 + 1 + 3 = 6.
  for (int64_t q : {0, -5, 1, 3}) usage.recordUsage(ctx, "w1", "lead", q, "ref", "");
  const auto rows = store.count("SELECT COUNT(*) FROM usage_events WHERE quantity = 1");
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(store.count("SELECT SUM(quantity) FROM usage_events"), 6);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM usage_events WHERE reference_id = 'ref' AND created_at = ?",
                        {utcAt(kNow).Value()}),
            4);
  // A failing insert is dropped.
  store.exec("DROP TABLE usage_events");
  // There is no result to check; the test passes when the call returns normally although its table
  // is gone.
  usage.recordUsage(ctx, "w1", "lead", 1, "ref", "");
}

TEST(ProviderUsageMetadata, FourTextMembersInTheirOrderCompact) {
  EXPECT_EQ(workspace::model::providerUsageMetadata("", "", "", ""),
            R"({"model":"","provider":"","routing_mode":"","source":""})");
  EXPECT_EQ(
      workspace::model::providerUsageMetadata("orbilune", "claude-3-5-sonnet", "single", "workspace_binding"),
      R"({"model":"claude-3-5-sonnet","provider":"orbilune","routing_mode":"single","source":"workspace_binding"})");
  EXPECT_EQ(workspace::model::providerUsageMetadata("a\"b", "<m>", "", ""),
            R"({"model":"\u003cm\u003e","provider":"a\"b","routing_mode":"","source":""})");
}

}  // namespace
}  // namespace orbilune::service::workspace::access::testing
