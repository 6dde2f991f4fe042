/*
 * Checks how a task record becomes the JSON item that clients see, and what the task routes answer
 * when their table is gone. The item tests call toTaskItem directly and compare the written record
 * as text, so key order, escapes and left-out keys count. The route test goes through the router,
 * with a TaskService over the base fixture's repository.
 */
#include "internal/handler/task_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/service/task/task_service.h"
#include "pkg/platform/json/record.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::handler {
namespace {

using model::DateTime;
using model::RawJson;

// Both values are the same instant and differ in the offset they carry: kUtc prints as 03:04:05
// and kEast as 11:04:05 on the same day.
const DateTime kUtc(orbilune::testing::kAt20240102, std::chrono::seconds(0));
const DateTime kEast(orbilune::testing::kAt20240102, std::chrono::hours(8));

std::string shown(const model::Task& t) { return platform::json::writeRecord(toTaskItem(t)).value(); }

TEST(ToTaskItem, ReadsOnlyTextNameAndDescriptionOfAnObjectPayload) {
  // Each expected text stops after the description; the loop appends the tail that all cases
  // share. Without a usable name in the payload, name and title fall back to the id t1 and the
  // description is empty.
  const struct {
    const char* name;
    RawJson payload;
    const char* json;
  } cases[] = {
      {"no payload", RawJson(), R"({"id":"t1","name":"t1","title":"t1","description":"")"},
      {"not JSON", RawJson("name: x"), R"({"id":"t1","name":"t1","title":"t1","description":"")"},
      {"not an object", RawJson(R"(["name","x"])"), R"({"id":"t1","name":"t1","title":"t1","description":"")"},
      {"other types", RawJson(R"({"name":5,"description":null})"),
       R"({"id":"t1","name":"t1","title":"t1","description":"")"},
      {"texts", RawJson(R"({"name":"Write <it>","description":"d","k":1})"),
       R"({"id":"t1","name":"Write \u003cit\u003e","title":"Write \u003cit\u003e","description":"d")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Task t{.ID = "t1", .Status = "pending", .Payload = c.payload, .CreatedAt = kUtc};
    EXPECT_EQ(shown(t), std::string(c.json) +
                            R"(,"status":"pending","priority":0,"project_id":"","created_at":"2024-01-02 03:04:05"})");
  }
}

TEST(ToTaskItem, PrintsTimesInTheRecordsZoneAndLeavesOutWhatTheTaskLacks) {
  const model::Task t{.ID = "t1",
                      .ProjectID = "p",
                      .AssigneeID = "agent-1",
                      .Status = "completed",
                      .Priority = -1,
                      .OutputAddress = "out/report.md",
                      .CreatedAt = kEast,
                      .StartedAt = kUtc,
                      .CompletedAt = kEast};
  EXPECT_EQ(shown(t),
            R"({"id":"t1","name":"t1","title":"t1","description":"","status":"completed","priority":-1,)"
            R"("project_id":"p","assignee_id":"agent-1","created_at":"2024-01-02 11:04:05",)"
            R"("started_at":"2024-01-02 03:04:05","completed_at":"2024-01-02 11:04:05",)"
            R"("output_address":"out/report.md"})");
}

class TaskRoutesTest : public testing::HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    Services services(cfg);
    services.tasks = std::make_shared<service::task::TaskService>(repos.tasks);
    registerTaskRoutes(router, services);
  }
};

// The list hides the store's failure behind a normal empty answer, so a client cannot tell the two
// apart there. The calls on one task and the creation pass the store's message on.
TEST_F(TaskRoutesTest, TheListAnswersAStoreFailureAsAnEmptyTableWhereTheOthersAnswer500) {
  ASSERT_TRUE(db->exec(ctx, "DROP TABLE tasks"));
  const auto list = call("GET", "/tasks");
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body, R"({"tasks":[]})");
  for (const auto& [method, target] : {std::pair{"GET", "/tasks/t1"}, {"PUT", "/tasks/t1"}, {"DELETE", "/tasks/t1"},
                                       {"POST", "/tasks"}}) {
    SCOPED_TRACE(target);
    // An empty object is enough for PUT and POST to get past the body and reach the missing table.
    const auto reply = call(method, target, "{}");
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("no such table: tasks"), std::string::npos) << reply.body;
  }
}

}  // namespace
}  // namespace orbilune::handler
