// The server is built from its route table: a resource added to it is served
// over the wired services, with nothing else changed.

#include <gtest/gtest.h>

#include <string>

#include "cmd/server/tests/real_routes.h"
#include "internal/service/task/task_service.h"
#include "pkg/platform/http/ctx.h"

namespace orbilune::server {
namespace {

namespace http = platform::http;

// A resource of this test alone: the number of stored tasks, read through
// the task service the wiring made.
void registerTaskCountRoutes(http::Router& router, const handler::Services& services) {
  if (!services.tasks) return;
  router.add("GET", "/test-only/task-count", [tasks = services.tasks](http::Ctx& c) -> platform::Result<void> {
    auto listed = tasks->List(c.context());
    if (!listed) return platform::fail(listed.error());
    return c.sendJson(200, R"({"tasks":)" + std::to_string(listed->size()) + "}");
  });
}

TEST(RouteTable, AResourceAppendedToTheTableIsServedAfterTheServersOwn) {
  RouteTable table = routeTable();
  table.push_back(&registerTaskCountRoutes);
  const RealRoutes real(false, table);

  const auto counted = http::testing::request("GET", real.url("/test-only/task-count"));
  EXPECT_EQ(counted.status, 200) << counted.body;
  EXPECT_EQ(counted.body, R"({"tasks":0})");
  // The new row's route comes after the server's own, which still answer.
  const auto routes = real.router().routes();
  ASSERT_FALSE(routes.empty());
  EXPECT_EQ(routes.back().pattern, "/test-only/task-count");
  EXPECT_EQ(http::testing::request("GET", real.url("/health")).status, 200);
}

}  // namespace
}  // namespace orbilune::server
