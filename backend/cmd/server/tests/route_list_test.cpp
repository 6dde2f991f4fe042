// The server mounts exactly the routes of backend/tests/routes.tsv: the
// route probe shows each row is answered, this shows nothing else is.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "cmd/server/tests/real_routes.h"
#include "tests/harness/http_probe.h"

namespace orbilune::server {
namespace {

TEST(RouteList, TheMountedRoutesAreTheRowsOfTheRouteTable) {
  const auto rows = orbilune::testing::readRoutes();
  ASSERT_TRUE(rows) << rows.error().message();
  std::set<std::pair<std::string, std::string>> listed;
  for (const auto& row : *rows) EXPECT_TRUE(listed.emplace(row.method, row.path).second) << row.path;

  const RealRoutes real(false);
  std::set<std::pair<std::string, std::string>> mounted;
  for (const auto& r : real.router().routes()) mounted.emplace(r.method, r.pattern);

  for (const auto& [method, pattern] : mounted) {
    EXPECT_TRUE(listed.contains({method, pattern})) << "mounted but not in the table: " << method << " " << pattern;
  }
  for (const auto& [method, path] : listed) {
    EXPECT_TRUE(mounted.contains({method, path})) << "in the table but not mounted: " << method << " " << path;
  }
}

}  // namespace
}  // namespace orbilune::server
