// The manual publish package text, the metrics snapshot, and the publish
// job storage rules over a migrated database with a fake clock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/service/workspace/delivery/publish_jobs.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/orm/crud.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::workspace::delivery {
namespace {

using orbilune::model::DateTime;
using orbilune::model::PublishJob;

// Starts with two line breaks because the caption before it ends without one, and has none at its
// own end. The comparisons are exact, so a change to any character of the closing text must be
// made here too.
constexpr const char* kChecks =
    "\n\n用户审核确认\n- 发布前确认标题、封面、正文、标签和素材路径。\n- 确认账号和平台无误。\n- 用户审核通过后手动发布。";

TEST(ManualPublishPackage, BareJobHasEveryFixedLineAndNoOptionalOne) {
  const PublishJob job{.Platform = "douyin", .ContentType = "post"};
  // Brand and title keep their lines when empty, while cover text, tags, media path and time drop
  // out with theirs.
  EXPECT_EQ(manualPublishPackageText(job, {}, {}, {}),
            std::string("OrbiLune 半自动发布包\nPlatform: douyin\nContent type: post\nBrand: \nTitle: \n\n"
                        "Caption / body:\n") +
                kChecks);
}

TEST(ManualPublishPackage, FirstNonEmptyValuesAndOptionalLines) {
  const orbilune::model::Brand brand{.Name = "Acme"};
  const orbilune::model::ContentPlan plan{.Title = "plan title"};
  // Each value names its source, so the expected text shows which one was picked: the title comes
  // from the job, then the asset, then the plan; the body from the job's caption, then the asset's
  // body, then its outline.
  const orbilune::model::ContentAsset asset{
      .Title = "asset title", .Outline = "outline", .Body = "asset body", .CoverText = "cover", .Tags = "#asset"};
  struct Case {
    const char* name;
    PublishJob job;
    orbilune::model::ContentAsset asset;
    std::string expectedMiddle;  // from the title line to the caption
  };
  // In the first case 16:00:00.250 at +08:00 must appear as 08:00:00Z, in UTC and without the
  // fraction. Its cover text comes from the asset even though the job's own values win elsewhere.
  // The third case passes an asset with an outline only, which is what lets the plan's title
  // through.
  const std::vector<Case> cases{
      {"the job's own values win",
       {.Platform = "xhs", .ContentType = "video", .Title = "job title", .Caption = "job caption",
        .MediaPath = "/m.mp4", .Tags = "#job",
        .ScheduledAt = DateTime::parseRFC3339("2026-05-01T16:00:00.250+08:00").value()},
       asset,
       "Title: job title\nCover text: cover\nTags: #job\nMedia path: /m.mp4\nScheduled at: 2026-05-01T08:00:00Z\n\n"
       "Caption / body:\njob caption"},
      {"the asset fills what the job leaves empty",
       {.Platform = "xhs", .ContentType = "video"},
       asset,
       "Title: asset title\nCover text: cover\nTags: #asset\n\nCaption / body:\nasset body"},
      {"then the plan's title and the asset's outline",
       {.Platform = "xhs", .ContentType = "video"},
       {.Outline = "outline"},
       "Title: plan title\n\nCaption / body:\noutline"},
      // Nothing is trimmed: a title of blanks is not empty.
      {"blanks count as a value",
       {.Platform = "xhs", .ContentType = "video", .Title = " ", .Caption = " "},
       asset,
       "Title:  \nCover text: cover\nTags: #asset\n\nCaption / body:\n "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(manualPublishPackageText(c.job, brand, plan, c.asset),
              "OrbiLune 半自动发布包\nPlatform: xhs\nContent type: video\nBrand: Acme\n" + c.expectedMiddle + kChecks)
        << c.name;
  }
}

TEST(MetricsSnapshot, KeysInOrderAndNegativesKept) {
  // Counts left unset are written as 0, so the text has the same six keys whatever was measured.
  EXPECT_EQ(metricsSnapshotText({.views = 10, .likes = 2, .comments = 3}),
            R"({"comments":3,"leads":0,"likes":2,"saves":0,"shares":0,"views":10})");
  EXPECT_EQ(metricsSnapshotText({.views = -1, .likes = 1, .comments = 2, .saves = 3, .shares = 4, .leads = 5}),
            R"({"comments":2,"leads":5,"likes":1,"saves":3,"shares":4,"views":-1})");
}

class PublishJobServiceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
  // database.
  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  // Writes the row straight to its table, past the service, so a test can place rows with chosen
  // IDs in any workspace.
  template <class T>
  void put(T row) {
    ASSERT_TRUE(platform::orm::Crud<T>(store.db).create(ctx, row));
  }

  // Returns a value, which rules out the ASSERT macros here; on failure the caller gets an empty
  // job, and its own expectations then fail instead of reading a result that is not there.
  PublishJob created(NewPublishJob req) {
    auto job = jobs.create(ctx, "ws-1", std::move(req));
    EXPECT_TRUE(job) << job.error().message();
    return job.value_or(PublishJob{});
  }

  const platform::Context ctx = platform::Context::Background();
  // Shared with the service below, so advancing it moves the time the service stamps. It and the
  // store must stay declared above jobs, since members are initialized in the order of
  // declaration.
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  orbilune::testing::MigratedDb store;
  PublishJobService jobs{store.repos.delivery, clock};
};

TEST_F(PublishJobServiceTest, PackageReadsOnlyTheJobsOwnWorkspace) {
  const DateTime at = DateTime::fromUnix(orbilune::testing::k20240102, 0, 0);
  put(orbilune::model::Brand{.ID = "b-mine", .WorkspaceID = "ws-1", .Name = "Mine", .CreatedAt = at, .UpdatedAt = at});
  put(orbilune::model::Brand{
      .ID = "b-other", .WorkspaceID = "ws-2", .Name = "Other", .CreatedAt = at, .UpdatedAt = at});
  put(orbilune::model::ContentAsset{
      .ID = "a-other", .WorkspaceID = "ws-2", .Title = "foreign", .CreatedAt = at, .UpdatedAt = at});

  EXPECT_NE(created({{.BrandID = "b-mine", .Platform = "douyin"}}).ManualPackage.find("\nBrand: Mine\n"),
            std::string::npos);
  // IDs from another workspace are not refused: the job is created, and the package is written as
  // if neither row existed.
  const PublishJob foreign = created({{.BrandID = "b-other", .AssetID = "a-other", .Platform = "douyin"}});
  // The two lines stand next to each other with nothing after their colons, so one search shows
  // that neither the foreign brand's name nor the foreign asset's title got in.
  EXPECT_NE(foreign.ManualPackage.find("\nBrand: \nTitle: \n"), std::string::npos) << foreign.ManualPackage;
}

TEST_F(PublishJobServiceTest, CreateKeepsAGivenPackageAndBuildsABlankOne) {
  EXPECT_EQ(created({{.Platform = "douyin", .ManualPackage = "mine"}}).ManualPackage, "mine");
  // Here blanks do count as empty, unlike a title or caption of blanks, which the package text
  // keeps.
  EXPECT_TRUE(created({{.Platform = "douyin", .ManualPackage = " \n\t"}}).ManualPackage.starts_with("OrbiLune"));
  // The platform is refused only when empty; blanks are a platform.
  EXPECT_EQ(created({{.Platform = " "}}).Platform, " ");
  auto none = jobs.create(ctx, "ws-1", {});
  ASSERT_FALSE(none);
  EXPECT_TRUE(platform::is(none.error(), ErrPublishPlatformRequired()));
}

TEST_F(PublishJobServiceTest, ApprovalAndPublicationAreStampedOnceAndOnlyForTheExactWord) {
  const PublishJob job = created({{.Platform = "douyin"}});
  // The capitalized words are stored as given but set neither time.
  auto upper = jobs.update(ctx, "ws-1", job.ID, {{.ReviewStatus = "Approved", .PublishStatus = "Published"}});
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->ReviewStatus, "Approved");
  EXPECT_FALSE(upper->ApprovedAt);
  EXPECT_FALSE(upper->PublishedAt);

  auto first = jobs.update(ctx, "ws-1", job.ID, {{.ReviewStatus = "approved", .PublishStatus = "published"}});
  ASSERT_TRUE(first && first->ApprovedAt && first->PublishedAt);
  // Moves the clock so that a second stamp would differ from the first by 3600 seconds.
  clock->advance(std::chrono::hours(1));
  // Leaves the approved state and comes back to it: ApprovedAt must survive both steps, and so
  // must PublishedAt, while UpdatedAt moves on by the hour.
  auto again = jobs.update(ctx, "ws-1", job.ID, {{.ReviewStatus = "changes_requested"}});
  auto back = jobs.update(ctx, "ws-1", job.ID, {{.ReviewStatus = "approved"}});
  ASSERT_TRUE(again && back && back->ApprovedAt);
  EXPECT_EQ(back->ApprovedAt->unix(), first->ApprovedAt->unix());
  EXPECT_EQ(back->PublishedAt->unix(), first->PublishedAt->unix());
  EXPECT_EQ(back->UpdatedAt.unix(), first->UpdatedAt.unix() + 3600);
}

TEST_F(PublishJobServiceTest, PatchRebuildsABlankPackageFromThePatchedJobAndNeverClearsTheTime) {
  // The second value is the scheduled time as text, next to the job's fields; 16:00 at +08:00 is
  // the 08:00:00Z looked for in the rebuilt package.
  const PublishJob job =
      created({{.Platform = "douyin", .ManualPackage = "hand written"}, "2026-05-01T16:00:00+08:00"});
  // The blank package asks for a new one, and the empty time means no change, so the schedule
  // given at creation has to appear in the rebuilt text. The new title must be applied before the
  // package is built.
  auto rebuilt = jobs.update(ctx, "ws-1", job.ID, {{.Title = "New title", .ManualPackage = "  "}, ""});
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_NE(rebuilt->ManualPackage.find("\nTitle: New title\n"), std::string::npos) << rebuilt->ManualPackage;
  EXPECT_NE(rebuilt->ManualPackage.find("\nScheduled at: 2026-05-01T08:00:00Z\n"), std::string::npos);
  ASSERT_TRUE(rebuilt->ScheduledAt);

  // A space in place of the T and no offset: the time is refused, and the title sent along with it
  // must not be stored.
  auto bad = jobs.update(ctx, "ws-1", job.ID, {{.Title = "lost"}, "2026-05-01 16:00:00"});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(platform::is(bad.error(), ErrScheduledAtNotRFC3339()));
  auto rows = jobs.list(ctx, "ws-1", "", "");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->at(0).Title, "New title");  // a refused patch changes nothing

  // A job of another workspace is reported as not found, just as if the ID did not exist.
  auto elsewhere = jobs.update(ctx, "ws-2", job.ID, {{.Title = "x"}});
  ASSERT_FALSE(elsewhere);
  EXPECT_TRUE(platform::is(elsewhere.error(), ErrPublishJobNotFound()));
}

TEST_F(PublishJobServiceTest, SubmitGoesThroughTheConnectorAndClearsTheError) {
  const PublishJob job = created({{.AccountID = "no-such-account", .Platform = "douyin", .ReviewStatus = "approved"}});
  // Puts an error in place first; without it the empty LastError after the submission would prove
  // nothing.
  ASSERT_TRUE(jobs.update(ctx, "ws-1", job.ID, {{.LastError = "upload failed"}}));
  // The job's account does not exist, yet the submission succeeds: it ends in needs_manual with
  // the manual package message and leaves the package as it was.
  auto submitted = jobs.submit(ctx, "ws-1", job.ID, "");
  ASSERT_TRUE(submitted) << submitted.error().message();
  EXPECT_EQ(submitted->Job.PublishStatus, "needs_manual");
  EXPECT_EQ(submitted->Job.LastError, "");
  EXPECT_EQ(submitted->Job.ManualPackage, job.ManualPackage);
  EXPECT_EQ(submitted->Message, social::kManualPackageMessage);
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
