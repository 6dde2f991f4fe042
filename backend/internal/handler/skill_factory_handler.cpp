/*
 * Turns HTTP requests into calls on the skill factory and its results into wire records. Each
 * route binds or reads its input, calls the factory once, and copies or moves the outcome into a
 * record for the answer helpers. Refusals are returned as errors and not sent by the methods. One
 * const handler object is shared by the four routes, and the only state it holds is the pointer to
 * the factory.
 */
#include "internal/handler/skill_factory_handler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/handler/skill_factory_wire.h"
#include "internal/service/skill/skill_factory.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

namespace {

// Any content type; an empty body binds as empty fields.
constexpr BindMode kBody{.anyContentType = true};

// Maps a verdict to the wire form shared by the generate and review routes. Passes alone decides
// the status: a passing verdict leaves issues unset even if it lists some, and a failing one sets
// issues even when the list is empty.
skill_factory_wire::SkillReview reviewOf(const service::skill::ReviewVerdict& verdict) {
  if (verdict.Passes) return {.status = "approved", .message = "Skill passed all checks"};
  return {.status = "needs_revision", .issues = verdict.Issues, .message = "Skill requires revision"};
}

// Every method is const and the pointer never changes, so the routes can share one instance;
// per-request data stays in locals and the Ctx.
class SkillFactoryHandler {
 public:
  explicit SkillFactoryHandler(std::shared_ptr<const service::skill::SkillFactory> factory);

  // POST /skill-factory/generate
  platform::Result<void> GenerateSkill(platform::http::Ctx& c) const;
  // POST /skill-factory/review/:id
  platform::Result<void> ReviewSkill(platform::http::Ctx& c) const;
  // GET /skill-factory/skills
  platform::Result<void> ListGeneratedSkills(platform::http::Ctx& c) const;
  // GET /skill-factory/status
  platform::Result<void> GetSkillFactoryStatus(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<const service::skill::SkillFactory> factory_;
};

}  // namespace

SkillFactoryHandler::SkillFactoryHandler(std::shared_ptr<const service::skill::SkillFactory> factory)
    : factory_(std::move(factory)) {}

Result<void> SkillFactoryHandler::GenerateSkill(http::Ctx& c) const {
  // The binding error is passed on unchanged, unlike factory errors, which are wrapped as a 500
  // below.
  auto req = bindBody<skill_factory_wire::GenerateSkillRequest>(c, "handler.GenerateSkillRequest", kBody);
  if (!req) return platform::fail(req.error());
  // kBody lets an empty body through binding, so this check is what refuses it, before the factory
  // is called.
  if (req->description.empty()) return platform::fail(refuseHtml(400, "description is required"));
  // An omitted language and an empty one are treated alike: {"description": "x"} generates with
  // "zh".
  if (req->language.empty()) req->language = "zh";
  auto made = factory_->Generate(c.context(), req->description, req->language);
  if (!made) return platform::fail(refuseHtml(500, made.error().message()));
  // The answer is 200 whatever the review says: a skill that failed it is still returned in full,
  // with review.status "needs_revision". Callers have to read the status in the body to know
  // whether it passed.
  skill_factory_wire::GenerateSkillData data{.id = made->ID,
                                             .name = made->Name,
                                             .description = made->Description,
                                             .yaml_content = made->YAML,
                                             .review = reviewOf(made->Review)};
  // The file strings are moved out one by one, so made->Files must not be read after this loop.
  data.files.reserve(made->Files.size());
  for (auto& f : made->Files) {
    data.files.push_back({.path = std::move(f.Path), .content = std::move(f.Content), .language = std::move(f.Language)});
  }
  return answerDataRecord(c, 200, data);
}

Result<void> SkillFactoryHandler::ReviewSkill(http::Ctx& c) const {
  auto req = bindBody<skill_factory_wire::ReviewSkillRequest>(c, "handler.ReviewSkillRequest", kBody);
  if (!req) return platform::fail(req.error());
  // Review returns the verdict itself and not a Result, so there is no error branch. The path id
  // takes no part in it; it is only echoed in the answer.
  const auto verdict = factory_->Review(c.context(), req->yaml_content, req->code);
  skill_factory_wire::ReviewSkillAnswer reply{
      .id = std::string(c.param("id")), .passes = verdict.Passes, .review = reviewOf(verdict)};
  // The outer issues follow the list and the nested ones follow Passes, so they can differ. A
  // failing verdict with no issues leaves the outer field unset while review.issues is an empty
  // list.
  if (!verdict.Issues.empty()) reply.issues = verdict.Issues;
  return answer(c, 200, reply);
}

Result<void> SkillFactoryHandler::ListGeneratedSkills(http::Ctx& c) const {
  auto rows = factory_->ListEnabled(c.context());
  if (!rows) return platform::fail(refuseHtml(500, rows.error().message()));
  // The total is the number of rows returned by this call, so three enabled rows give total 3 with
  // three items. There is no paging.
  skill_factory_wire::GeneratedSkillList list{.total = static_cast<int64_t>(rows->size())};
  list.items.reserve(rows->size());
  for (auto& r : *rows) {
    list.items.push_back({.id = std::move(r.ID),
                          .name = std::move(r.Name),
                          .description = std::move(r.Description),
                          .definition = std::move(r.Definition),
                          .enabled = r.Enabled,
                          .created_at = r.CreatedAt,
                          .updated_at = r.UpdatedAt});
  }
  return answer(c, 200, list);
}

Result<void> SkillFactoryHandler::GetSkillFactoryStatus(http::Ctx& c) const {
  // The status text is a constant and probes nothing; the other three fields are asked of the
  // factory on each request.
  return answer(c, 200,
                skill_factory_wire::FactoryStatus{.status = "running",
                                                  .registered_tools = static_cast<int64_t>(factory_->RegisteredTools()),
                                                  .generator_enabled = factory_->HasGenerator(),
                                                  .critic_enabled = factory_->HasCritic()});
}

void registerSkillFactoryRoutes(http::Router& router, const Services& services) {
  if (!services.skillFactory) return;
  // Each lambda copies this pointer, so the handler lives as long as any route that uses it.
  const auto h = std::make_shared<const SkillFactoryHandler>(services.skillFactory);
  addRoute(router, "POST", "/skill-factory/generate", [h](http::Ctx& c) { return h->GenerateSkill(c); });
  addRoute(router, "POST", "/skill-factory/review/:id", [h](http::Ctx& c) { return h->ReviewSkill(c); });
  addRoute(router, "GET", "/skill-factory/skills", [h](http::Ctx& c) { return h->ListGeneratedSkills(c); });
  addRoute(router, "GET", "/skill-factory/status", [h](http::Ctx& c) { return h->GetSkillFactoryStatus(c); });
}

}  // namespace orbilune::handler
