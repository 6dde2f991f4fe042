// The data desk: platform keys, the per-platform and per-account rows, the
// totals and the order of both lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/service/workspace/delivery/social_data_desk.h"
#include "internal/service/workspace/delivery/tests/fixed_now.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::workspace::delivery {
namespace {

using orbilune::model::DateTime;
using orbilune::model::PlatformAccount;
using orbilune::model::PublishJob;
using orbilune::model::TrendItem;
using Texts = std::vector<std::string>;

// Groups hand-built accounts, jobs and trends into platform rows, account rows and totals, and
// checks all three. A platform key is trimmed but keeps its letter case, and a blank one becomes
// "unknown". A job counts once for the platform written on it and separately for the account it
// names, so the two lists can differ. Both lists put the most views first, with heat or published
// jobs deciding between equals.
TEST(SocialDataDesk, PlatformKeysAccountRowsAndOrder) {
  const DateTime early = DateTime::fromUnix(kNow - 7200, 0, 0), late = DateTime::fromUnix(kNow - 60, 0, 0);
  // The first two accounts share the key "douyin" once the space is trimmed, "Douyin" forms its
  // own row, and the blank platform lands in "unknown".
  const std::vector<PlatformAccount> accounts = {
      {.ID = "dy1", .Platform = " douyin", .AccountName = "n1", .HealthStatus = "healthy", .LastSyncAt = early},
      {.ID = "dy2", .Platform = "douyin", .AccountName = "n2", .HealthStatus = "Healthy", .LastSyncAt = late},
      {.ID = "DY", .Platform = "Douyin", .AccountName = "n3"},
      {.ID = "none", .Platform = "  ", .AccountName = "n4"},
  };
  auto at = [](std::string id, std::string platform, std::string account, std::string type, std::string publish,
               std::string snapshot) {
    return PublishJob{.ID = std::move(id), .AccountID = std::move(account), .Platform = std::move(platform),
                      .ContentType = std::move(type), .PublishStatus = std::move(publish),
                      .MetricsSnapshot = std::move(snapshot)};
  };
  std::vector<PublishJob> jobs = {
      at("x1", "xiaohongshu", "dy1", " ", "published", R"({"views":100,"likes":2,"comments":1})"),
      at("x2", "xiaohongshu", "ghost", "short_video", "draft", ""),
      at("d1", "douyin", "dy2", "post", "published", R"({"views":100})"),
      at("d2", " douyin ", "dy2", "post", "draft", "not json"),
  };
  // Index 3 is d2, so these lines depend on the order of the list above. That job also has a
  // padded platform and an unreadable snapshot; it still counts as a job and adds no metrics.
  jobs[3].ScheduledAt = late;
  jobs[3].ReviewStatus = "pending_review";
  // "weibo" occurs only here, which shows that a trend alone is enough to create a platform row.
  const std::vector<TrendItem> trends = {{.Platform = "weibo", .HeatScore = 50},
                                         {.Platform = "Douyin", .HeatScore = 70},
                                         {.Platform = "douyin", .HeatScore = 10}};

  const SocialDataDesk desk = socialDataDeskOf(accounts, jobs, trends, {});
  Texts platforms;
  for (const auto& row : desk.ByPlatform) platforms.push_back(row.Platform);
  // Of the two rows with 100 views the hotter first; then the rows without views by heat.
  EXPECT_EQ(platforms, (Texts{"douyin", "xiaohongshu", "Douyin", "weibo", "unknown"}));

  const auto& douyin = desk.ByPlatform[0];
  EXPECT_EQ(douyin.AccountCount, 2);
  // Health is compared exactly, so "Healthy" on dy2 is not counted.
  EXPECT_EQ(douyin.HealthyAccountCount, 1);
  EXPECT_EQ(douyin.TrendCount, 1);
  EXPECT_EQ(douyin.TotalHeat, 10);
  EXPECT_EQ(douyin.JobCount, 2);
  EXPECT_EQ(douyin.PublishedJobs, 1);
  EXPECT_EQ(douyin.PendingReview, 1);
  EXPECT_EQ(douyin.ScheduledJobs, 1);
  EXPECT_EQ(douyin.ContentMix, (std::map<std::string, int64_t>{{"post", 2}}));
  EXPECT_EQ(douyin.Metrics.Views, 100);
  ASSERT_TRUE(douyin.LastSyncAt);
  // Of the two sync times in the row, the later one is kept.
  EXPECT_TRUE(douyin.LastSyncAt->equal(late));

  const auto& xhs = desk.ByPlatform[1];
  // Account dy1 posted here but belongs to douyin, so the row has jobs and no account, and
  // therefore no sync time either.
  EXPECT_EQ(xhs.AccountCount, 0);
  EXPECT_EQ(xhs.JobCount, 2);
  // The blank content type of x1 is counted as "post".
  EXPECT_EQ(xhs.ContentMix, (std::map<std::string, int64_t>{{"post", 1}, {"short_video", 1}}));
  EXPECT_EQ(xhs.Metrics.Engagements, 3);
  EXPECT_FALSE(xhs.LastSyncAt);
  const auto& weibo = desk.ByPlatform[3];
  EXPECT_EQ(weibo.TrendCount, 1);
  EXPECT_TRUE(weibo.ContentMix.empty());
  EXPECT_EQ(desk.ByPlatform[4].AccountCount, 1);

  // dy1 and dy2 (100 views, 1 published each) lead; their order is not defined.
  ASSERT_EQ(desk.ByAccount.size(), 4u);
  // Compared as a set because views and published jobs are equal for both accounts.
  EXPECT_EQ((std::set<std::string>{desk.ByAccount[0].ID, desk.ByAccount[1].ID}), (std::set<std::string>{"dy1", "dy2"}));
  // Returns a copy of the row, or a default row for an unknown ID, so a missing account shows up
  // as failed expectations below.
  auto account = [&desk](const std::string& id) {
    for (const auto& row : desk.ByAccount) {
      if (row.ID == id) return row;
    }
    return SocialAccountDesk{};
  };
  EXPECT_EQ(account("dy1").Platform, "douyin");
  EXPECT_EQ(account("dy1").JobCount, 1);  // its xiaohongshu job
  EXPECT_EQ(account("dy1").Metrics.Engagements, 3);
  EXPECT_EQ(account("dy2").JobCount, 2);
  EXPECT_EQ(account("dy2").ScheduledJobs, 1);
  EXPECT_EQ(account("dy2").PendingReview, 1);
  EXPECT_EQ(account("DY").Platform, "Douyin");
  EXPECT_EQ(account("none").Platform, "unknown");

  const SocialDeskOverview& o = desk.Overview;
  EXPECT_EQ(o.Metrics.Views, 200);
  EXPECT_EQ(o.Metrics.Engagements, 3);
  // 3 engagements on 200 views is 0.015.
  EXPECT_DOUBLE_EQ(o.EngagementRate, 0.015);
  // The "unknown" row is included in this count. The job total likewise includes x2, whose account
  // "ghost" matches no account row.
  EXPECT_EQ(o.Platforms, 5);
  EXPECT_EQ(o.Accounts, 4);
  EXPECT_EQ(o.Jobs, 4);
  EXPECT_EQ(o.Trends, 3);
  EXPECT_EQ(o.TotalTrendHeat, 130);
}

// No job has metrics, so all views are 0 and published jobs decide. "many" stands second in the
// input, so keeping the input order would fail.
TEST(SocialDataDesk, AccountsWithEqualViewsGoByPublishedJobs) {
  const std::vector<PlatformAccount> accounts = {{.ID = "few", .Platform = "p"}, {.ID = "many", .Platform = "p"}};
  std::vector<PublishJob> jobs;
  for (const char* id : {"few", "many", "many"}) {
    jobs.push_back({.AccountID = id, .Platform = "p", .PublishStatus = "published"});
  }
  const SocialDataDesk desk = socialDataDeskOf(accounts, jobs, {}, {});
  EXPECT_EQ(desk.ByAccount[0].ID, "many");
  EXPECT_EQ(desk.ByAccount[0].PublishedJobs, 2);
  EXPECT_EQ(engagementRate({.Views = 100, .Engagements = 3}), 0.03);
  // No views gives a rate of 0 instead of a division by zero.
  EXPECT_EQ(engagementRate({}), 0);
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
