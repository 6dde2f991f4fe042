// The delivery repository: lookups stay in their workspace and a video
// lookup sees video jobs only; a transaction's work is committed when it
// succeeds and leaves nothing behind when it fails.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/repository/delivery_repository.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::repository {
namespace {

using model::DateTime;
using model::PublishJob;

// Runs each test on its own migrated database through one repository, with a running time that
// orders the jobs it creates.
class DeliveryRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  // Writes a job stamped with the fixture's current time, then moves that time on by one second,
  // so each job is newer than the one before and newest-first order is fixed.
  PublishJob job(const std::string& id, const std::string& workspaceID, const std::string& contentType) {
    PublishJob j{.ID = id,
                 .WorkspaceID = workspaceID,
                 .Platform = "xhs",
                 .ContentType = contentType,
                 .Title = id,
                 .CreatedAt = at,
                 .UpdatedAt = at};
    EXPECT_TRUE(rows->CreateJob(ctx, j));
    at = DateTime::fromUnix(at.unix() + 1, 0, 0);
    return j;
  }

  // Looks in ws-1 only. A failed lookup or a missing job records a test failure and gives an empty
  // title, so nothing empty is dereferenced.
  std::string titleOf(const std::string& id) {
    auto found = rows->FindJob(ctx, "ws-1", id);
    EXPECT_TRUE(found && *found);
    return found && *found ? (*found)->Title : "";
  }

  const platform::Context ctx = platform::Context::Background();
  orbilune::testing::MigratedDb store;
  // Must stay declared after store: members are initialized in declaration order, and this
  // initializer reads store.db.
  std::shared_ptr<DeliveryRepository> rows = NewDeliveryRepository(store.db);
  DateTime at = DateTime::fromUnix(orbilune::testing::k20240102, 0, 0);
};

TEST_F(DeliveryRepositoryTest, LookupsStayInTheirWorkspaceAndVideoLookupsSeeVideoJobsOnly) {
  job("post", "ws-1", "post");
  job("short", "ws-1", "short_video");
  job("video", "ws-1", "video");
  job("other", "ws-2", "video");

  EXPECT_TRUE(rows->FindJob(ctx, "ws-1", "post").value().has_value());
  EXPECT_FALSE(rows->FindJob(ctx, "ws-1", "other").value().has_value());
  EXPECT_FALSE(rows->FindVideoJob(ctx, "ws-1", "post").value().has_value());
  EXPECT_TRUE(rows->FindVideoJob(ctx, "ws-1", "short").value().has_value());

  auto videos = rows->ListVideoJobs(ctx, "ws-1");
  ASSERT_TRUE(videos) << videos.error().message();
  std::vector<std::string> ids;
  for (const PublishJob& j : *videos) ids.push_back(j.ID);
  // Created in the order post, short, video, so video is a second newer than short and comes
  // first. The post drops out by its type, and other by its workspace.
  EXPECT_EQ(ids, (std::vector<std::string>{"video", "short"}));
}

TEST_F(DeliveryRepositoryTest, ATransactionKeepsWhatSucceededWorkWroteAndNothingOfFailedWork) {
  job("j1", "ws-1", "post");
  // Runs a read, a change and a save inside one transaction; fail decides whether the work then
  // reports an error. The caller gets the transaction's outcome.
  auto retitle = [&](const std::string& title, bool fail) {
    return rows->InTransaction(ctx, [&](DeliveryStore& tx) -> platform::Result<void> {
      auto found = tx.FindJob(ctx, "ws-1", "j1");
      if (!found) return platform::fail(found.error());
      PublishJob changed = **found;
      changed.Title = title;
      if (auto r = tx.SaveJob(ctx, changed); !r) return r;
      // SaveJob has already succeeded here, so a returned error has a real write to undo.
      if (fail) return platform::fail(platform::Error("work failed after its write"));
      return {};
    });
  };

  ASSERT_TRUE(retitle("kept", false));
  EXPECT_EQ(titleOf("j1"), "kept");

  auto failed = retitle("dropped", true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "work failed after its write");
  // The title from the first, successful call is still there, so the failed call's write did not
  // survive.
  EXPECT_EQ(titleOf("j1"), "kept");
}

}  // namespace
}  // namespace orbilune::repository
