/*
 * Drives the task template repository through the shared fixture and checks each result twice
 * over: through the repository's own reads and as raw column text from SQLite. Time moves only
 * when a test advances the clock, so expected timestamps are exact and creation order is under the
 * test's control. Create and Update write generated values back into the record passed in, and
 * later steps in a test rely on that.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/tests/repo_fixture.h"

namespace orbilune::repository::testing {
namespace {

using namespace std::chrono_literals;
using model::DateTime;

class TaskTemplates : public ClockedRepoTest {};

TEST_F(TaskTemplates, BuiltInsComeFirstThenNewestFirst) {
  struct Made {
    const char* id;
    const char* type;
    bool builtIn;
  };
  const Made made[] = {{"builtin-old", "code", true},
                       {"user-new", "code", false},
                       {"builtin-new", "chat", true},
                       {"user-newest", "code", false}};
  for (const auto& m : made) {
    // The rows land 1.5, 3, 4.5 and 6 seconds after the start, so times with and without a
    // fraction alternate in the stored text.
    clock->advance(1500ms);  // fractions of a second must order too
    TaskTemplate t{.ID = m.id, .Name = m.id, .Type = m.type, .IsBuiltIn = m.builtIn};
    ASSERT_TRUE(repos.taskTemplates->Create(ctx, t));
  }
  // The built-in flag outranks time: builtin-old is the oldest row, yet it stands before
  // user-newest.
  EXPECT_EQ(idsOf(repos.taskTemplates->List(ctx)),
            (std::vector<std::string>{"builtin-new", "builtin-old", "user-newest", "user-new"}));
  EXPECT_EQ(idsOf(repos.taskTemplates->ListByType(ctx, "code")),
            (std::vector<std::string>{"builtin-old", "user-newest", "user-new"}));
  EXPECT_TRUE(repos.taskTemplates->ListByType(ctx, "research").value().empty());
}

TEST_F(TaskTemplates, StoresTheDriverTimeTextAndTheBuiltInColumnUnderItsOwnJsonKey) {
  clock->advance(250ms);
  TaskTemplate t{.Name = "Code", .Type = "code", .IsBuiltIn = true};
  ASSERT_TRUE(repos.taskTemplates->Create(ctx, t));
  // Create gives a record without an ID one of 36 characters and puts it into t, which the read
  // below depends on.
  EXPECT_EQ(t.ID.size(), 36u);
  EXPECT_EQ(column("SELECT created_at || '|' || updated_at || '|' || is_built_in FROM task_templates").bytes(),
            "2024-01-02 03:04:05.25+00:00|2024-01-02 03:04:05.25+00:00|1");
  auto read = repos.taskTemplates->GetByID(ctx, t.ID);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->CreatedAt, DateTime::fromUnix(k20240102, 250'000'000, 0));
  auto json = toJson(**read);
  ASSERT_TRUE(json);
  // The JSON form differs from the column in two ways: the key is is_builtin, not is_built_in, and
  // the time uses T and Z.
  EXPECT_NE(json->find(R"("is_builtin":true,"created_at":"2024-01-02T03:04:05.25Z")"), std::string::npos) << *json;

  TaskTemplate keep{.ID = "mine"};
  ASSERT_TRUE(repos.taskTemplates->Create(ctx, keep));
  EXPECT_EQ(keep.ID, "mine");
  auto miss = repos.taskTemplates->GetByID(ctx, "nope");
  // A missing row is a successful read holding no value, so the result and the optional inside it
  // are checked separately.
  ASSERT_TRUE(miss);
  EXPECT_FALSE(miss->has_value());
}

TEST_F(TaskTemplates, UpdateKeepsTheStoredCreationTimeAndInsertsAMissingRowWithItsOwn) {
  TaskTemplate t{.ID = "t1", .Name = "Old"};
  ASSERT_TRUE(repos.taskTemplates->Create(ctx, t));
  clock->advance(1h);
  TaskTemplate changed{.ID = "t1", .Name = "New"};  // carries no creation time
  ASSERT_TRUE(repos.taskTemplates->Update(ctx, changed));
  EXPECT_EQ(changed.UpdatedAt, DateTime::fromUnix(k20240102 + 3600, 0, 0));
  auto read = repos.taskTemplates->GetByID(ctx, "t1").value().value();
  EXPECT_EQ(read.Name, "New");
  EXPECT_EQ(read.CreatedAt, DateTime::fromUnix(k20240102, 0, 0));
  EXPECT_EQ(read.UpdatedAt, DateTime::fromUnix(k20240102 + 3600, 0, 0));

  TaskTemplate fresh{.ID = "t2", .Name = "Fresh", .CreatedAt = DateTime::fromUnix(k20240102 - 86400, 0, 0)};
  // No row t2 exists yet, so Update inserts one and keeps the given creation time, 86400 seconds
  // before the start.
  ASSERT_TRUE(repos.taskTemplates->Update(ctx, fresh));
  EXPECT_EQ(column("SELECT created_at FROM task_templates WHERE id = 't2'").bytes(), "2024-01-01 03:04:05+00:00");

  ASSERT_TRUE(repos.taskTemplates->Delete(ctx, "t2"));
  ASSERT_TRUE(repos.taskTemplates->Delete(ctx, "t2")) << "deleting a missing row is no error";
  EXPECT_FALSE(repos.taskTemplates->GetByID(ctx, "t2").value().has_value());
}

TEST_F(TaskTemplates, AnEmptyIdIsInsertedAsItIsSoASecondOneFailsOnTheKey) {
  TaskTemplate blank{.Name = "a"};
  ASSERT_TRUE(repos.taskTemplates->Update(ctx, blank));
  EXPECT_EQ(column("SELECT COUNT(*) FROM task_templates WHERE id = ''").int64(), 1);
  // Unlike Create, Update makes no ID for a blank one; it inserts again instead of matching the
  // stored row.
  auto again = repos.taskTemplates->Update(ctx, blank);
  ASSERT_FALSE(again);
  EXPECT_EQ(sqliteCode(again.error()), SQLITE_CONSTRAINT_PRIMARYKEY);
}

}  // namespace
}  // namespace orbilune::repository::testing
