/*
 * Answers a skill's version list from the history service, and rollback requests from the request
 * alone. registerSkillVersionRoutes makes one const handler that both route lambdas share.
 * ListVersions copies the history's records into wire items field by field; Rollback validates the
 * body and echoes it without touching the history.
 */
#include "internal/handler/skill_version_handler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/handler/skill_wire.h"
#include "internal/service/skill/skill_version_history.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

namespace {

class SkillVersionHandler {
 public:
  explicit SkillVersionHandler(std::shared_ptr<const service::skill::SkillVersions> versions);

  // GET /skills/:id/versions
  platform::Result<void> ListVersions(platform::http::Ctx& c) const;
  // POST /skills/:id/rollback
  platform::Result<void> Rollback(platform::http::Ctx& c) const;

 private:
  // Used unchecked in ListVersions; registration makes no handler when the service is missing.
  const std::shared_ptr<const service::skill::SkillVersions> versions_;
};

}  // namespace

SkillVersionHandler::SkillVersionHandler(std::shared_ptr<const service::skill::SkillVersions> versions)
    : versions_(std::move(versions)) {}

Result<void> SkillVersionHandler::ListVersions(http::Ctx& c) const {
  std::vector<skill_wire::SkillVersionItem> items;
  // The strings are moved out of each v, which relies on List returning a list of its own: a
  // mutable reference into the history would be emptied by these moves. The id is not checked, so
  // one that List has nothing for is still a 200.
  for (auto& v : versions_->List(c.param("id"))) {
    items.push_back({.id = std::move(v.ID),
                     .skill_id = std::move(v.SkillID),
                     .version = std::move(v.Version),
                     .signature = std::move(v.Signature),
                     .created_at = std::move(v.CreatedAt)});
  }
  return answerDataList(c, 200, items);
}

Result<void> SkillVersionHandler::Rollback(http::Ctx& c) const {
  auto req = bindJSON<skill_wire::RollbackRequest>(c, "handler.RollbackRequest");
  // The bind error itself is dropped: whatever went wrong, the caller sees this one text.
  if (!req) return platform::fail(refuse(400, "invalid request", skill_wire::kHtml));
  // Separate from the bind, so a body such as {"version":""} gets a text that names the field.
  if (req->version.empty()) return platform::fail(refuse(400, "version is required", skill_wire::kHtml));
  return answer(c, 200,
                skill_wire::RollbackAnswer{.message = "rollback endpoint exists",
                                           .skill_id = std::string(c.param("id")),
                                           .success = true,
                                           .version = std::move(req->version)});
}

void registerSkillVersionRoutes(http::Router& router, const Services& services) {
  if (!services.skillVersions) return;
  const auto h = std::make_shared<const SkillVersionHandler>(services.skillVersions);
  addRoute(router, "GET", "/skills/:id/versions", [h](http::Ctx& c) { return h->ListVersions(c); });
  addRoute(router, "POST", "/skills/:id/rollback", [h](http::Ctx& c) { return h->Rollback(c); });
}

}  // namespace orbilune::handler
