// The summary, advice and data desk over a migrated database: what each
// counts, and the failure rules of their reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/service/workspace/delivery/social_ops.h"
#include "internal/service/workspace/delivery/tests/fixed_now.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/json/record.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::workspace::delivery {
namespace {

// Runs the service against a migrated database holding rows of two workspaces, then drops tables
// to see which reads may fail. The summary still answers and reports lost parts as 0 or null,
// while the advice and the data desk return an error once the jobs are gone. The steps depend on
// their order, because each drop stays in force for the checks after it. hasAdvice only looks for
// a type in the returned list.
bool hasAdvice(const std::vector<AISuggestion>& advice, const std::string& type) {
  for (const auto& a : advice) {
    if (a.Type == type) return true;
  }
  return false;
}

class SocialOpsServiceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no statement is sent to a
  // database that did not open.
  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  const platform::Context ctx = platform::Context::Background();
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  // Members are built in the order they are declared. The trend service needs the store and the
  // clock, and ops needs all three, so the order must stay; destruction runs in reverse and ends
  // the services before the database.
  orbilune::testing::MigratedDb store;
  std::shared_ptr<const trends::TrendService> trends =
      std::make_shared<trends::TrendService>(store.repos.trendItems, config::Default().trend_data, clock, "https://site.test/");
  SocialOpsService ops{store.repos.socialOps, trends, clock};
};

TEST_F(SocialOpsServiceTest, TheSummaryCountsOnlyItsWorkspaceAndNeverFails) {
  const std::string at = std::to_string(kNow);
  // The healthy account a3 belongs to ws-2. If it leaked in, the counts would be 3 and 2 instead
  // of 2 and 1.
  store.exec("INSERT INTO platform_accounts (id, workspace_id, platform, account_name, health_status, created_at, "
             "updated_at) VALUES ('a1','ws-1','douyin','n','healthy',?,?), ('a2','ws-1','douyin','n','pending',?,?), "
             "('a3','ws-2','douyin','n','healthy',?,?)",
             {at, at, at, at, at, at});
  // j1 is scheduled, published and pending review at once, so it adds to three counts. j2 binds
  // only two values because its schedule is NULL, which makes eight values for the three rows. The
  // 99 views of j3 belong to ws-2 and would turn the total of 10 into 109.
  store.exec("INSERT INTO publish_jobs (id, workspace_id, brand_id, platform, title, review_status, publish_status, "
             "scheduled_at, metrics_snapshot, created_at, updated_at) VALUES "
             "('j1','ws-1','','douyin','t','pending_review','published',?,"
             "'{\"views\":10,\"likes\":2,\"leads\":1}',?,?),"
             "('j2','ws-1','','douyin','t','approved','draft',NULL,'{\"views\":1.5}',?,?),"
             "('j3','ws-2','','douyin','t','pending_review','published',?,'{\"views\":99}',?,?)",
             {at, at, at, at, at, at, at, at});
  // "suggested" and "needs_review" count as pending replies and "replied" does not, which gives 2.
  store.exec("INSERT INTO platform_comments (id, workspace_id, publish_job_id, platform, content, reply_status, "
             "created_at, updated_at) VALUES ('c1','ws-1','j1','douyin','x','suggested',?,?),"
             "('c2','ws-1','j1','douyin','x','needs_review',?,?),('c3','ws-1','j1','douyin','x','replied',?,?)",
             {at, at, at, at, at, at});

  SocialOpsSummary s = ops.summary(ctx, "ws-1");
  EXPECT_EQ(s.Accounts, 2);
  EXPECT_EQ(s.HealthyAccounts, 1);
  EXPECT_EQ(s.PendingReview, 1);
  EXPECT_EQ(s.ScheduledJobs, 1);
  EXPECT_EQ(s.PublishedJobs, 1);
  EXPECT_EQ(s.PendingReplies, 2);
  // The fractional views of j2 add nothing, so only the 10 of j1 remain.
  EXPECT_EQ(s.TotalViews, 10);
  EXPECT_EQ(s.TotalEngagement, 2);
  EXPECT_EQ(s.TotalLeads, 1);
  ASSERT_TRUE(s.Distribution);
  EXPECT_TRUE(s.ReviewRequired);

  // The comment count reads as 0 for the advice; losing the jobs fails it but not the summary.
  store.exec("DROP TABLE platform_comments");
  auto advice = ops.buildAIAdvice(ctx, "ws-1");
  ASSERT_TRUE(advice) << advice.error().message();
  EXPECT_FALSE(hasAdvice(*advice, "comment_ops"));
  store.exec("DROP TABLE publish_jobs");
  store.exec("DROP TABLE trend_items");
  EXPECT_FALSE(ops.buildAIAdvice(ctx, "ws-1"));
  EXPECT_FALSE(ops.dataDesk(ctx, "ws-1"));
  // The accounts table is still there, so its count stays 2: a failed read zeroes its own figures
  // and does not stop the others.
  s = ops.summary(ctx, "ws-1");
  EXPECT_EQ(s.Accounts, 2);
  EXPECT_EQ(s.PendingReplies, 0);
  EXPECT_EQ(s.PublishedJobs, 0);
  EXPECT_EQ(s.TotalViews, 0);
  EXPECT_FALSE(s.Distribution);
  auto json = platform::json::writeRecord(s);
  ASSERT_TRUE(json);
  // The missing distribution is written as an explicit null rather than left out, and
  // review_required stays true.
  EXPECT_NE(json->find(R"("distribution":null,"review_required":true)"), std::string::npos) << *json;
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
