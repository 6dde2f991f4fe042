/*
 * Checks how an error returned by a route handler becomes an HTTP answer when answerAPIError is
 * attached to the route. One helper class registers failing routes and serves them, and the tests
 * compare status, body and headers as a client sees them. Coded errors must come out as JSON
 * objects, while uncoded errors and answers already sent must be left as they are.
 */
#include "internal/handler/api_error_answer.h"

#include <gtest/gtest.h>

#include "internal/errors/api_error.h"
#include "pkg/platform/format.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;
using platform::Result;

// Routes that fail in the ways the answer must tell apart.
class ApiRoutes {
 public:
  ApiRoutes() {
    // HEAD gets its own registration of the same failing handler, so the test can compare it with
    // GET on one path.
    for (const char* method : {"GET", "HEAD"}) {
      router_
          .add(method, "/api/workflows/:id",
               [](http::Ctx& c) -> Result<void> {
                 const auto missing = errors::ErrWorkflowNotFound(std::string(c.param("id")));
                 // The coded error is wrapped in a longer message. The 404 expected below proves
                 // that the answer looks through the wrapping, and the expected body shows that
                 // the prefix is not sent.
                 return platform::fail(platform::errorf("workflow handler: get: %w", missing));
               })
          .answerErrors(answerAPIError);
    }
    router_
        .add("POST", "/api/claim",
             [](http::Ctx&) -> Result<void> {
               return platform::fail(errors::NewAPIError(errors::kNoAgentAvailable, "no agent"));
             })
        .answerErrors(answerAPIError);
    router_
        .add("POST", "/api/late",
             [](http::Ctx& c) -> Result<void> {
               (void)c.send(202, "sent");
               // The handler fails after its 202 has gone out, so the error must not replace or
               // extend that answer.
               return platform::fail(errors::ErrNameRequired());
             })
        .answerErrors(answerAPIError);
    router_
        .add("GET", "/api/plain", [](http::Ctx&) -> Result<void> { return platform::fail("disk on fire"); })
        .answerErrors(answerAPIError);
    // The server is started last, once the router holds all the routes.
    server_.emplace(router_);
  }
  std::string url(const std::string& path) const { return server_->url(path); }

 private:
  // Declared before the server so that it is destroyed after it; members go in reverse order, and
  // the server works on this router.
  http::Router router_;
  std::optional<http::testing::TestServer> server_;
};

TEST(AnswerAPIError, StatusOfTheCodeAndTheObjectAsBody) {
  ApiRoutes routes;
  http::testing::Client client;
  auto missing = client.request("GET", routes.url("/api/workflows/wf-1"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"code":"WORKFLOW_NOT_FOUND","message":"workflow not found","details":"wf-1"})");
  EXPECT_EQ(missing.header("content-type"), "application/json; charset=UTF-8");

  auto busy = client.request("POST", routes.url("/api/claim"), {}, "{}");
  EXPECT_EQ(busy.status, 500);
  EXPECT_EQ(busy.body, R"({"code":"NO_AGENT_AVAILABLE","message":"no agent"})");

  auto head = client.request("HEAD", routes.url("/api/workflows/wf-1"));
  EXPECT_EQ(head.status, 404);
  // An answer to HEAD carries no body, though the status matches the one for GET.
  EXPECT_EQ(head.body, "");
}

TEST(AnswerAPIError, LeavesOtherErrorsAndSentAnswersAlone) {
  ApiRoutes routes;
  http::testing::Client client;
  auto plain = client.request("GET", routes.url("/api/plain"));
  EXPECT_EQ(plain.status, 500);
  // The text "disk on fire" must not reach the client; a plain error gets the general 500 message.
  EXPECT_EQ(plain.body, R"({"message":"Internal Server Error"})");

  auto late = client.request("POST", routes.url("/api/late"), {}, "{}");
  EXPECT_EQ(late.status, 202);
  EXPECT_EQ(late.body, "sent");
}

}  // namespace
}  // namespace orbilune::handler
