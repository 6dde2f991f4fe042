/*
 * Checks how a client's request becomes a stored task, first the payload text alone and then the
 * service on a migrated database. The payload tests compare whole JSON strings, so key order and
 * escaping count too. The service tests compare what a call answers with what a later read finds,
 * since the two may differ.
 */
#include "internal/service/task/task_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/repository/task_repository.h"
#include "internal/service/tests/migrated_db.h"

namespace orbilune::service::task {
namespace {

using platform::Value;

// The key in the pair is const because that is the element type a map's initializer list has.
Value::Map object(std::initializer_list<std::pair<const std::string, Value>> members) { return Value::Map(members); }

// Each case settles which layer wins for one key. An empty name or schedule counts as not given,
// so the payload's own key of that name survives, whatever its type: the description 7 stays a
// number.
TEST(BuildTaskPayload, LayersPayloadScheduleThenNameAndDescription) {
  const struct {
    const char* name;
    NewTask req;
    const char* json;
  } cases[] = {
      {"nothing", {}, "{}"},
      {"an empty payload", {.payload = Value::Map{}}, "{}"},
      {"the request's name over the payload's, other keys kept",
       {.name = "req", .payload = object({{"name", "own"}, {"k", 1}})},
       R"({"k":1,"name":"req"})"},
      {"an empty name leaves the payload's",
       {.payload = object({{"name", "own"}, {"description", 7}})},
       R"({"description":7,"name":"own"})"},
      {"a schedule alone", {.schedule = object({{"cron", "0 9 * * *"}})}, R"({"schedule":{"cron":"0 9 * * *"}})"},
      {"a schedule over the payload's",
       {.payload = object({{"schedule", "old"}}), .schedule = object({{"every", "1h"}})},
       R"({"schedule":{"every":"1h"}})"},
      {"an empty schedule leaves the payload's", {.payload = object({{"schedule", "old"}}), .schedule = Value::Map{}},
       R"({"schedule":"old"})"},
      {"texts HTML-safe", {.description = "<a & b>"}, R"({"description":"\u003ca \u0026 b\u003e"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(buildTaskPayload(c.req), c.json);
  }
}

// Had the first call written into the request, its payload would hold three keys instead of one.
TEST(BuildTaskPayload, LeavesTheRequestsMapsAsTheyWere) {
  const NewTask req{.name = "n", .payload = object({{"k", 1}}), .schedule = object({{"s", 2}})};
  ASSERT_EQ(buildTaskPayload(req), R"({"k":1,"name":"n","schedule":{"s":2}})");
  EXPECT_EQ(req.payload->size(), 1u);
  EXPECT_EQ(buildTaskPayload(req), R"({"k":1,"name":"n","schedule":{"s":2}})");
}

class TaskServiceTest : public ::testing::Test {
 protected:
  const platform::Context ctx = platform::Context::Background();
  testing::MigratedDb db;
  std::shared_ptr<repository::TaskRepository> repo = repository::NewTaskRepository(db.db, platform::systemClock());
  TaskService service{repo};
};

TEST_F(TaskServiceTest, CreateStoresAPendingUnassignedTaskWithItsDefaults) {
  // Only priority 0 and an empty type are replaced by defaults. A negative priority is a value
  // like any other, so -1 is stored as -1.
  const struct {
    int priority;
    std::string type;
    int storedPriority;
    std::string storedType;
  } cases[] = {{0, "", 5, "general"}, {-1, "code", -1, "code"}, {9, "x", 9, "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    auto created = service.Create(ctx, {.projectID = "p", .type = c.type, .priority = c.priority});
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(created->ID.size(), 36u);
    // The outer value() opens the Result, the inner one the optional that is empty when no row has
    // the id.
    auto stored = repo->GetByID(ctx, created->ID).value().value();
    EXPECT_EQ(stored.Status, "pending");
    EXPECT_EQ(stored.Priority, c.storedPriority);
    EXPECT_EQ(stored.Type, c.storedType);
    EXPECT_EQ(stored.ProjectID, "p");
    EXPECT_FALSE(stored.AssigneeID);
    EXPECT_EQ(stored.Payload, model::RawJson("{}"));
  }
}

TEST_F(TaskServiceTest, SetStatusAnswersTheTaskAsReadWithTheNewStatus) {
  auto created = service.Create(ctx, {}).value();
  auto read = service.Get(ctx, created.ID).value().value();

  // An empty status is no change and no error: the task comes back still pending.
  auto same = service.SetStatus(ctx, read, "");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Status, "pending");

  // The answer is built from the copy passed in, which was read before the task started, so its
  // StartedAt is still unset. Only the fresh read below shows the time stamped in the row.
  auto running = service.SetStatus(ctx, read, "running");
  ASSERT_TRUE(running);
  EXPECT_EQ(running->Status, "running");
  EXPECT_FALSE(running->StartedAt);
  EXPECT_TRUE(service.Get(ctx, created.ID).value()->StartedAt);

  // Deleting twice tells the two answers apart: true for the row removed, then false, not an
  // error, once it is gone.
  EXPECT_TRUE(service.Delete(ctx, created.ID).value());
  EXPECT_FALSE(service.Delete(ctx, created.ID).value());
}

}  // namespace
}  // namespace orbilune::service::task
