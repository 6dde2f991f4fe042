// The storage half of the workspace record families: a record is only ever
// reached through its own workspace, lists are newest first, and a create
// stamps, keys and defaults the record it returns; a partial write leaves
// the other columns as another writer left them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/model/agent_role.h"
#include "internal/model/content_plan.h"
#include "internal/repository/record_family.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/json/record.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::repository {
namespace {

// The record as its JSON shows it: every field, times in their offset.
template <class T>
std::string jsonOf(const T& rec) {
  return platform::json::writeRecord(rec).value_or("<unwritable>");
}

class RecordFamilyTest : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = orbilune::testing::k20240102;

  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  const platform::Context ctx = platform::Context::Background();
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  orbilune::testing::MigratedDb store;
  RecordStores stores{store.db, clock};
  WorkspaceRecords<model::ContentPlan> plans = stores.of<model::ContentPlan>();

  model::ContentPlan plan(const std::string& brand, const std::string& title) {
    model::ContentPlan p;
    p.BrandID = brand;
    p.Title = title;
    p.Platform = "xhs";
    return p;
  }
  std::vector<std::string> titles(const std::string& workspaceID, const std::vector<ListFilter>& filters = {}) {
    auto rows = plans.list(ctx, workspaceID, filters);
    EXPECT_TRUE(rows) << rows.error().message();
    std::vector<std::string> out;
    for (const auto& p : rows.value_or(std::vector<model::ContentPlan>{})) out.push_back(p.Title);
    return out;
  }
};

TEST_F(RecordFamilyTest, CreateKeysStampsAndDefaultsTheRecordItReturns) {
  auto made = plans.create(ctx, "ws-1", plan("b1", "T"));
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->ID.size(), 36u);
  EXPECT_EQ(made->WorkspaceID, "ws-1");
  EXPECT_EQ(made->CreatedAt.unix(), kNow);
  EXPECT_EQ(made->UpdatedAt, made->CreatedAt);
  EXPECT_EQ(made->ContentType, "post");
  EXPECT_EQ(made->Source, "manual");
  EXPECT_EQ(made->Status, "idea");
  EXPECT_FALSE(made->ScheduledAt);

  auto found = plans.find(ctx, "ws-1", made->ID);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(jsonOf(**found), jsonOf(*made));  // read back in UTC, as stamped

  // A zero count takes the column's 1; any other value is stored as given.
  auto roles = stores.of<model::AgentRole>();
  model::AgentRole role;
  role.Name = "R";
  auto r = roles.create(ctx, "ws-1", role);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->InstanceCount, 1);
  EXPECT_EQ(r->GroupName, "self_media");
}

TEST_F(RecordFamilyTest, ARecordIsFoundAndListedOnlyInItsOwnWorkspace) {
  auto made = plans.create(ctx, "ws-a", plan("b1", "A's"));
  ASSERT_TRUE(made);
  auto other = plans.find(ctx, "ws-b", made->ID);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
  EXPECT_TRUE(titles("ws-b").empty());
  EXPECT_EQ(titles("ws-a"), std::vector<std::string>{"A's"});
}

TEST_F(RecordFamilyTest, ListsAreNewestFirstWithTheLaterInsertFirstWithinASecond) {
  ASSERT_TRUE(plans.create(ctx, "ws-1", plan("b1", "old")));
  clock->advance(std::chrono::seconds(5));
  ASSERT_TRUE(plans.create(ctx, "ws-1", plan("b2", "same second 1")));
  ASSERT_TRUE(plans.create(ctx, "ws-1", plan("b1", "same second 2")));
  EXPECT_EQ(titles("ws-1"), (std::vector<std::string>{"same second 2", "same second 1", "old"}));
  EXPECT_EQ(titles("ws-1", {{"brand_id", "b1"}}), (std::vector<std::string>{"same second 2", "old"}));
  EXPECT_EQ(titles("ws-1", {{"brand_id", ""}}).size(), 3u);

  // A filter on a column the record lacks is a programming slip, reported, not ignored.
  auto bad = plans.list(ctx, "ws-1", {{"nope", "x"}});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("no column nope"), std::string::npos);
}

TEST_F(RecordFamilyTest, SaveStampsTheUpdateAndWritesEveryColumnBack) {
  auto made = plans.create(ctx, "ws-1", plan("b1", "T"));
  ASSERT_TRUE(made);
  clock->advance(std::chrono::seconds(60));
  model::ContentPlan changed = *made;
  changed.Title = "T2";
  changed.ScheduledAt = model::DateTime::fromUnix(kNow + 3600, 0, 0);
  auto saved = plans.save(ctx, changed);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->UpdatedAt.unix(), kNow + 60);
  EXPECT_EQ(saved->CreatedAt.unix(), kNow);
  auto found = plans.find(ctx, "ws-1", made->ID);
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(jsonOf(**found), jsonOf(*saved));
}

TEST_F(RecordFamilyTest, SaveColumnsWritesOnlyItsColumnsAndGivesTheStoredRowBack) {
  auto made = plans.create(ctx, "ws-1", plan("b1", "T"));
  ASSERT_TRUE(made);
  // Another writer changes the title after this copy was read.
  model::ContentPlan other = *made;
  other.Title = "theirs";
  ASSERT_TRUE(plans.save(ctx, other));
  clock->advance(std::chrono::seconds(60));

  model::ContentPlan mine = *made;
  mine.Title = "stale";
  mine.Goal = "mine";
  auto saved = plans.saveColumns(ctx, mine, {"goal"});
  ASSERT_TRUE(saved) << saved.error().message();
  ASSERT_TRUE(*saved);
  EXPECT_EQ((*saved)->Title, "theirs");
  EXPECT_EQ((*saved)->Goal, "mine");
  EXPECT_EQ((*saved)->UpdatedAt.unix(), kNow + 60);

  mine.ID = "gone";
  auto missing = plans.saveColumns(ctx, mine, {"goal"});
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

}  // namespace
}  // namespace orbilune::repository
