// Requests that name something missing, through the real binary: each
// route answers 404 with its own text, not a server fault.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

TEST(NotFoundE2E, EachRouteAnswers404WithItsOwnText) {
  SignedInServer s;  // no configs/devteam.yaml: no team at all, "devteam" neither
  ASSERT_TRUE(s.started);
  const ProbeReply made = s.post("social-ops/video-factory", R"({"topic":"t"})");
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string job = data(made)["job"].value("id", "");
  ASSERT_FALSE(job.empty());

  struct Case {
    const char* method;
    std::string path;
    std::string body;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"POST", "/teams/x/tasks", R"({"task":"do it"})", "team not found: x"},
      {"PUT", "/api/workflows/nope", R"({"name":"n"})", "record not found"},
      {"PUT", "/api/workflows/nope/nodes/nope", R"({"name":"n"})", "record not found"},
      {"POST", "/api/workflows/instances/nope/resume", "", "record not found"},
      {"POST", "/api/workflows/nope/instances", "{}", "workflow not found: record not found"},
      {"POST", SignedInServer::path("ws-1", "video-tasks/" + job + "/stages/unknown/review"), "{}",
       "video task stage not found"},
  };
  const HttpProbe probe = s.probe();
  for (const Case& c : cases) {
    const ProbeReply r = probe.request(c.method, c.path, c.body, bearer(s.owner.token));
    EXPECT_EQ(r.status, 404) << c.method << " " << c.path << " " << r.body;
    EXPECT_EQ(r.body, errorBody(c.error)) << c.method << " " << c.path;
  }
  EXPECT_EQ(s.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
