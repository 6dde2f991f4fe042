/*
 * Checks how Router::match picks a route for a method and a path, and what it reports when none
 * fits. Tests register routes with a handler that does nothing and give the expected outcomes to
 * expectMatches; no handler runs and no socket is opened. Together they fix the order of choice: a
 * literal segment comes before a parameter, the parameter is the fallback when the literal branch
 * cannot serve the request, and 405 is left for paths known only under other methods.
 */
#include "pkg/platform/http/router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbilune::platform::http {
namespace {

Handler ok() {
  return [](Ctx&) -> Result<void> { return {}; };
}

struct Case {
  std::string method;
  std::string path;
  int status;
  std::string pattern;  // of the matched route
  std::vector<std::pair<std::string, std::string>> params;
};

// Without a route the pattern is compared as "", so a failed match must carry neither route nor
// parameters. Parameters are compared in order.
void expectMatches(const Router& r, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const Match m = r.match(c.method, c.path);
    EXPECT_EQ(m.status, c.status);
    EXPECT_EQ(m.route ? m.route->pattern() : "", c.pattern);
    EXPECT_EQ(m.params, c.params);
  }
}

TEST(Router, LiteralBeatsParamInBothRegistrationOrders) {
  // The first path fits both routes, so it alone shows which one wins.
  const std::vector<Case> cases = {
      {"GET", "/agents/templates", 200, "/agents/templates", {}},
      {"GET", "/agents/42", 200, "/agents/:id", {{"id", "42"}}},
  };
  Router literalFirst;
  literalFirst.add("GET", "/agents/templates", ok());
  literalFirst.add("GET", "/agents/:id", ok());
  expectMatches(literalFirst, cases);

  Router paramFirst;
  paramFirst.add("GET", "/agents/:id", ok());
  paramFirst.add("GET", "/agents/templates", ok());
  expectMatches(paramFirst, cases);
}

TEST(Router, FallsBackToParamWhenLiteralBranchCannotServe) {
  Router r;
  r.add("POST", "/w/:workspaceId/leads/generate-reply", ok());
  r.add("PATCH", "/w/:workspaceId/leads/:leadId", ok());
  r.add("GET", "/a/b", ok());
  r.add("GET", "/a/:x/c", ok());
  // DELETE finds the path in both branches but its method in neither, which makes it 405 and not
  // 404.
  expectMatches(r, {
      {"POST", "/w/7/leads/generate-reply", 200, "/w/:workspaceId/leads/generate-reply", {{"workspaceId", "7"}}},
      // The literal node has no PATCH: the parameter takes the segment.
      {"PATCH", "/w/7/leads/generate-reply", 200, "/w/:workspaceId/leads/:leadId",
       {{"workspaceId", "7"}, {"leadId", "generate-reply"}}},
      {"DELETE", "/w/7/leads/generate-reply", 405, "", {}},
      // The literal "b" matches, but nothing below it serves "c".
      {"GET", "/a/b/c", 200, "/a/:x/c", {{"x", "b"}}},
  });
}

TEST(Router, NotFoundVersusMethodNotAllowed) {
  Router r;
  r.add("GET", "/health", ok());
  r.add("GET", "/api/workflows/:id", ok());
  r.add("DELETE", "/api/workflows/:id", ok());
  // HEAD gets 405 on a GET route, as match does not fall back from one to the other.
  expectMatches(r, {
      {"POST", "/health", 405, "", {}},
      {"HEAD", "/health", 405, "", {}},
      {"PUT", "/api/workflows/1", 405, "", {}},
      {"GET", "/nope", 404, "", {}},
      {"GET", "/api", 404, "", {}},             // inner node without routes
      {"GET", "/health/", 404, "", {}},         // no trailing-slash redirect
      {"GET", "/api/workflows/", 404, "", {}},  // a parameter is never empty
      {"GET", "health", 404, "", {}},
  });
}

TEST(Router, EachRouteReadsItsOwnParameterNames) {
  Router r;
  // Both routes have a parameter in the same segment under different names, so the names must come
  // from the matched route.
  r.add("GET", "/api/workflows/:id/nodes", ok());
  r.add("GET", "/api/workflows/:workflowId/nodes/:nodeId", ok());
  expectMatches(r, {
      {"GET", "/api/workflows/w1/nodes", 200, "/api/workflows/:id/nodes", {{"id", "w1"}}},
      {"GET", "/api/workflows/w1/nodes/n2", 200, "/api/workflows/:workflowId/nodes/:nodeId",
       {{"workflowId", "w1"}, {"nodeId", "n2"}}},
  });
}

TEST(Router, ParamsAreDecodedAfterMatching) {
  Router r;
  r.add("GET", "/files/:name", ok());
  // An encoded slash stays inside its segment, while a real one starts a new segment. A plus is
  // not a space, and a percent sign without digits is kept.
  expectMatches(r, {
      {"GET", "/files/a%2Fb", 200, "/files/:name", {{"name", "a/b"}}},
      {"GET", "/files/a%20b+c", 200, "/files/:name", {{"name", "a b+c"}}},
      {"GET", "/files/100%", 200, "/files/:name", {{"name", "100%"}}},
      {"GET", "/files/a/b", 404, "", {}},
  });
}

TEST(Router, GroupsPrefixAndLaterRegistrationReplaces) {
  Router r;
  Group api = r.group("/api");
  api.add("GET", "/x", ok());
  api.group("/v").add("GET", "/y", ok());
  Route& first = r.add("GET", "/z", ok());
  // The limit is set on the old registration only, to see whether it survives the second one.
  first.limitBody(5);
  Route& second = r.add("GET", "/z", ok());
  expectMatches(r, {
      {"GET", "/api/x", 200, "/api/x", {}},
      {"GET", "/api/v/y", 200, "/api/v/y", {}},
      {"GET", "/x", 404, "", {}},
  });
  // The route is replaced in place: the first reference stays valid and now shows the new
  // registration, without the old limit.
  EXPECT_EQ(&first, &second);
  EXPECT_FALSE(second.bodyLimit().has_value());
  // The list names the replaced route once, where it was first added.
  EXPECT_EQ(r.routes(), (std::vector<Router::RouteName>{{"GET", "/api/x"}, {"GET", "/api/v/y"}, {"GET", "/z"}}));
}

}  // namespace
}  // namespace orbilune::platform::http
