/*
 * Checks how refusals come out over HTTP: the status, the JSON body form, the content type and the
 * Retry-After header. One table of cases feeds a small server class that gives each case its own
 * numbered path, and the first test walks the same table by index, so case i and route i must stay
 * in step. The second test stays in memory and checks the mapping between statuses and kinds in
 * both directions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/errors/refusal.h"
#include "internal/handler/answer.h"
#include "pkg/platform/format.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;
using errors::RefusalBody;
using errors::RefusalEscaping;
using errors::RefusalKind;

struct KindCase {
  const char* name;
  platform::Error refusal;
  int status;
  std::string body;
  std::string retryAfter = {};  // the Retry-After header, "" for none
};

// Each kind of refusal, wrapped by a caller that adds its own context, as a
// service's refusal reaches the route.
std::vector<KindCase> kindCases() {
  return {
      {"bad input", errors::badInput("name is required"), 400, R"({"error":"name is required"})"},
      {"bad input, escaped", errors::badInput("a <b> & c", RefusalEscaping::Html), 400,
       R"({"error":"a \u003cb\u003e \u0026 c"})"},
      {"bad input, plain", errors::badInput("a <b> & c"), 400, R"({"error":"a <b> & c"})"},
      {"unauthenticated", errors::unauthenticated("invalid email or password"), 401,
       R"({"error":"invalid email or password"})"},
      {"unauthenticated, as a message", errors::unauthenticated("authentication required", RefusalBody::Message), 401,
       R"({"message":"authentication required"})"},
      {"forbidden, as a message", errors::forbidden("workspace access denied", RefusalBody::Message), 403,
       R"({"message":"workspace access denied"})"},
      {"not found", errors::notFound("trend item not found"), 404, R"({"error":"trend item not found"})"},
      {"conflict", errors::conflict("email already registered"), 409, R"({"error":"email already registered"})"},
      {"throttled", errors::throttled("too many sign-in attempts, try again later", std::chrono::seconds(900)), 429,
       R"({"error":"too many sign-in attempts, try again later"})", "900"},
      {"server fault", errors::serverFault("official login URL must use https"), 500,
       R"({"error":"official login URL must use https"})"},
      {"upstream failure", errors::upstreamFailure("official login request failed: refused"), 502,
       R"({"error":"official login request failed: refused"})"},
      {"unavailable", errors::unavailable("official auth is not available"), 503,
       R"({"error":"official auth is not available"})"},
      {"passed through", errors::passedThrough(418, "bad creds"), 418, R"({"error":"bad creds"})"},
      {"handler's own", refuse(404, "model not found"), 404, R"({"error":"model not found"})"},
      {"a failed call", failure(platform::Error("disk on fire")), 500, R"({"error":"disk on fire"})"},
      {"a failed call that carries a refusal", failure(platform::Error("save: gone", errors::notFound("gone"))), 404,
       R"({"error":"gone"})"},
  };
}

class RefusalRoutes {
 public:
  // Gives case 0 the path /r/0, case 1 the path /r/1 and so on, each for GET and HEAD.
  explicit RefusalRoutes(const std::vector<KindCase>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // The wrapping puts "service: call: " before the refusal's text. The expected bodies lack
      // that prefix, so a match shows that the refusal was found inside the wrapped error and that
      // the caller's context stays out of the answer.
      const platform::Error err = platform::errorf("service: call: %w", cases[i].refusal);
      for (const char* method : {"GET", "HEAD"}) {
        // The lambda copies err because the loop's variable is gone by the time a request arrives.
        addRoute(router_, method, "/r/" + std::to_string(i),
                 [err](http::Ctx&) -> platform::Result<void> { return platform::fail(err); });
      }
    }
    server_.emplace(router_);
  }
  std::string url(std::size_t i) const { return server_->url("/r/" + std::to_string(i)); }

 private:
  http::Router router_;
  // Optional because it is built in the constructor body, after the routes are in place. Declared
  // after router_, so it is destroyed first.
  std::optional<http::testing::TestServer> server_;
};

TEST(AnswerErrors, EachRefusalKindIsItsStatusWithItsBodyForm) {
  const auto cases = kindCases();
  RefusalRoutes routes(cases);
  http::testing::Client client;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto r = client.request("GET", routes.url(i));
    EXPECT_EQ(r.status, cases[i].status);
    EXPECT_EQ(r.body, cases[i].body);
    EXPECT_EQ(r.header("content-type"), "application/json; charset=UTF-8");
    // Compared in every case, so a Retry-After that turned up on a kind other than the throttled
    // one would fail too.
    EXPECT_EQ(r.header("retry-after"), cases[i].retryAfter);
    // A HEAD gets the status alone.
    const auto head = client.request("HEAD", routes.url(i));
    EXPECT_EQ(head.status, cases[i].status);
    EXPECT_EQ(head.body, "");
  }
}

TEST(RefusalKinds, EachStatusHasItsKindAndBack) {
  for (const int status : {400, 401, 403, 404, 409, 429, 500, 502, 503}) {
    // Only the kind is set here, so status() has nothing but the kind to work from: 404 must give
    // a kind that gives 404 again.
    const errors::Refusal r{.kind = errors::kindOfStatus(status)};
    EXPECT_NE(r.kind, RefusalKind::PassedThrough) << status;
    EXPECT_EQ(r.status(), status);
  }
  // 418 has no kind of its own. The "passed through" row of the table shows that such a refusal
  // still answers with the status it was given.
  EXPECT_EQ(errors::kindOfStatus(418), RefusalKind::PassedThrough);
}

}  // namespace
}  // namespace orbilune::handler
