// Every row of backend/tests/routes.tsv reaches a handler of the real binary.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/harness/dead_end_port.h"
#include "tests/harness/http_probe.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

TEST(RouteTableE2E, EveryRegisteredRouteReachesAHandler) {
  const auto routes = readRoutes();
  ASSERT_TRUE(routes) << routes.error().message();
  if (routes->empty()) GTEST_SKIP() << "no route is registered yet: backend/tests/routes.tsv has only its header";

  // Routes that ask the skill market or the model vendor get a refused
  // connection, never a public host.
  const DeadEndPort market;
  const DeadEndPort vendor;
  TempServerDir dir("llm:\n  base_url: " + vendor.url() + "\n");
  dir.installMigrations();
  ServerOptions options;
  useEndpoint(options, platform::Endpoint::ClawHub, market.url());
  ServerProcess server(dir, options);
  ASSERT_TRUE(server.start());
  const auto misses = probeRoutes(server.probe(), *routes);
  std::ostringstream report;
  for (const auto& m : misses) {
    report << m.route.method << " " << m.route.path << " (" << m.route.handler << ") as " << m.probedPath << ": "
           << m.status << " " << m.body << "\n";
  }
  EXPECT_TRUE(misses.empty()) << misses.size() << " of " << routes->size()
                              << " routes are answered by the router, not a handler:\n"
                              << report.str();
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
