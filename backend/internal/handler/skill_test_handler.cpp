/*
 * Answers the five skill test requests by handing the work to the shared tester and wrapping its
 * result in a 200 data answer. registerSkillTestRoutes makes one const handler, and each route's
 * lambda holds it through a shared_ptr, so it lives as long as the routes do. Refusals and tester
 * failures both go back as a failed Result. Reports and generated cases are turned into text by
 * the skill service first, while the stored cases go to answerDataList as they are.
 */
#include "internal/handler/skill_test_handler.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/handler/skill_factory_wire.h"
#include "internal/service/skill/skill_tester.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

namespace {

// Shared by all five methods, so an unregistered skill reads the same on each route.
platform::Error unknownSkill() { return refuseHtml(404, "skill not found"); }

class TestHandler {
 public:
  explicit TestHandler(std::shared_ptr<const service::skill::SkillTester> tester);

  // POST /skills/:id/test/generate
  platform::Result<void> GenerateTestCases(platform::http::Ctx& c) const;
  // POST /skills/:id/test/run
  platform::Result<void> RunTests(platform::http::Ctx& c) const;
  // GET /skills/:id/test/report
  platform::Result<void> GetTestReport(platform::http::Ctx& c) const;
  // POST /skills/:id/test/regression
  platform::Result<void> RegressionCheck(platform::http::Ctx& c) const;
  // GET /skills/:id/test/cases
  platform::Result<void> GetStoredTestCases(platform::http::Ctx& c) const;

 private:
  // Never checked by the methods: registerSkillTestRoutes makes no handler without a tester.
  const std::shared_ptr<const service::skill::SkillTester> tester_;
};

}  // namespace

TestHandler::TestHandler(std::shared_ptr<const service::skill::SkillTester> tester) : tester_(std::move(tester)) {}

Result<void> TestHandler::GenerateTestCases(http::Ctx& c) const {
  const std::string id(c.param("id"));
  // Asked before generating, so an unknown id costs no call to the tester's generator.
  if (!tester_->IsRegistered(id)) return platform::fail(unknownSkill());
  auto cases = tester_->GenerateTestCases(c.context(), id);
  if (!cases) return platform::fail(failure(cases.error(), skill_factory_wire::kHtml));
  // A skill without actions has no cases: null, not [].
  return answerData(c, 200, cases->empty() ? std::string("null") : service::skill::marshalTestCases(*cases));
}

Result<void> TestHandler::RunTests(http::Ctx& c) const {
  const std::string id(c.param("id"));
  if (!tester_->IsRegistered(id)) return platform::fail(unknownSkill());
  // Bound after the registry check: an unknown skill is 404 even when its body is bad.
  auto req = bindBody<skill_factory_wire::RunTestsRequest>(c, "handler.RunTestsRequest", kAnyBody);
  if (!req) return platform::fail(req.error());
  std::vector<service::skill::TestCase> cases;
  // Absent cases skip the parse and meet the empty check below, so they are told "cases are
  // required", while cases that cannot be read are told "invalid request body". Both are 400.
  if (req->cases) {
    auto read = service::skill::unmarshalTestCases(*req->cases);
    if (!read) return platform::fail(refuseHtml(400, "invalid request body"));
    cases = std::move(*read);
  }
  // Catches a list that was given but holds nothing as well as an absent one; the tester gets at
  // least one case.
  if (cases.empty()) return platform::fail(refuseHtml(400, "cases are required"));
  auto report = tester_->RunTests(c.context(), id, cases);
  if (!report) return platform::fail(failure(report.error(), skill_factory_wire::kHtml));
  return answerData(c, 200, service::skill::marshalTestReport(*report));
}

Result<void> TestHandler::GetTestReport(http::Ctx& c) const {
  const std::string id(c.param("id"));
  // A stored report answers even for a skill no longer registered.
  auto report = tester_->GetTestReport(id);
  if (!report) return platform::fail(failure(report.error(), skill_factory_wire::kHtml));
  // Two layers: the Result carries a failure, the value inside it says whether a report exists.
  // The registry is asked only when there is none, to choose between the two 404 texts.
  if (!*report) {
    return platform::fail(tester_->IsRegistered(id) ? refuseHtml(404, "no test report found") : unknownSkill());
  }
  return answerData(c, 200, service::skill::marshalTestReport(**report));
}

Result<void> TestHandler::RegressionCheck(http::Ctx& c) const {
  const std::string id(c.param("id"));
  if (!tester_->IsRegistered(id)) return platform::fail(unknownSkill());
  // The body is optional: one that does not read means no version.
  std::string version;
  // A failed bind is dropped with the if's scope and version keeps its initial empty text, so the
  // regression run goes ahead instead of answering 400 as RunTests does.
  if (auto req = bindText<skill_factory_wire::RegressionRequest>(c.body(), "handler.RegressionRequest", kAnyBody)) {
    version = std::move(req->version);
  }
  auto report = tester_->RegressionCheck(c.context(), id, version);
  if (!report) return platform::fail(failure(report.error(), skill_factory_wire::kHtml));
  return answerData(c, 200, service::skill::marshalTestReport(*report));
}

Result<void> TestHandler::GetStoredTestCases(http::Ctx& c) const {
  const std::string id(c.param("id"));
  if (!tester_->IsRegistered(id)) return platform::fail(unknownSkill());
  auto cases = tester_->GetStoredTestCases(id);
  if (!cases) return platform::fail(failure(cases.error(), skill_factory_wire::kHtml));
  return answerDataList(c, 200, *cases);
}

void registerSkillTestRoutes(http::Router& router, const Services& services) {
  if (!services.skillTester) return;
  const auto h = std::make_shared<const TestHandler>(services.skillTester);
  addRoute(router, "POST", "/skills/:id/test/generate", [h](http::Ctx& c) { return h->GenerateTestCases(c); });
  addRoute(router, "POST", "/skills/:id/test/run", [h](http::Ctx& c) { return h->RunTests(c); });
  addRoute(router, "GET", "/skills/:id/test/report", [h](http::Ctx& c) { return h->GetTestReport(c); });
  addRoute(router, "POST", "/skills/:id/test/regression", [h](http::Ctx& c) { return h->RegressionCheck(c); });
  addRoute(router, "GET", "/skills/:id/test/cases", [h](http::Ctx& c) { return h->GetStoredTestCases(c); });
}

}  // namespace orbilune::handler
