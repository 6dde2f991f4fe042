#pragma once
// The skill test routes at the root of the router: model-written cases for
// a registered skill, runs of a caller's cases, the stored report, the
// regression run over the stored cases, and the stored cases. A skill
// exists when the registry holds it; every route but the report asks that
// first.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::skill {
class SkillTester;
}

namespace orbilune::handler {

struct Services;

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
  const std::shared_ptr<const service::skill::SkillTester> tester_;
};

// The five test routes over services.skillTester; none without it. They
// stay loopback-only: a run reaches the registry's tools.
void registerSkillTestRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
