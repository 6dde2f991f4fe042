#include "internal/handler/audit.h"

#include <vector>

#include "internal/handler/handler_deps.h"
#include "internal/handler/data_reply.h"
#include "internal/model/skill_audit.h"
#include "internal/service/skill/skill_audit_service.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/util.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;

inline constexpr int64_t kDefaultRecentHours = 24;

int64_t positiveOr(const std::optional<int64_t>& v, int64_t fallback) { return v && *v > 0 ? *v : fallback; }

nlohmann::ordered_json entry(const model::SkillAudit& row) {
  nlohmann::ordered_json j;
  j["id"] = row.ID;
  j["skill_id"] = row.SkillID;
  j["agent_id"] = row.AgentID;
  j["action"] = row.Action;
  j["args"] = row.Args;
  j["result"] = row.Result;
  j["allowed"] = row.Allowed;
  j["timestamp"] = row.Timestamp.utc().rfc3339();
  return j;
}

platform::Result<void> sendEntries(http::Ctx& c, const platform::Result<std::vector<model::SkillAudit>>& rows) {
  if (!rows) return answerError(c, 500, rows.error().message());
  nlohmann::ordered_json data = nlohmann::ordered_json::array();
  for (const auto& row : *rows) data.push_back(entry(row));
  nlohmann::ordered_json body;
  body["data"] = std::move(data);
  return c.sendJson(200, platform::json::dumpJson(body));
}

}  // namespace

AuditHandler::AuditHandler(std::shared_ptr<const service::skill::SkillAuditService> audit) : audit_(std::move(audit)) {}

platform::Result<void> AuditHandler::GetSkillAuditLogs(http::Ctx& c) const {
  const int64_t limit = positiveOr(queryWholeNumber(c, "limit"), service::skill::kDefaultAuditLogLimit);
  return sendEntries(c, audit_->GetLogs(std::string(c.param("id")), limit));
}

platform::Result<void> AuditHandler::GetRecentAuditLogs(http::Ctx& c) const {
  const int64_t hours = positiveOr(queryWholeNumber(c, "hours"), kDefaultRecentHours);
  const int64_t limit = positiveOr(queryWholeNumber(c, "limit"), service::skill::kDefaultRecentAuditLimit);
  return sendEntries(c, audit_->GetRecent(hours, limit));
}

std::shared_ptr<AuditHandler> NewAuditHandler(std::shared_ptr<const service::skill::SkillAuditService> audit) {
  return std::make_shared<AuditHandler>(std::move(audit));
}

void registerAuditRoutes(http::Router& router, const HandlerDeps& deps) {
  const auto h = deps.audit;
  if (!h) return;
  router.add("GET", "/audit/skills/:id", [h](http::Ctx& c) { return h->GetSkillAuditLogs(c); });
  router.add("GET", "/audit/recent", [h](http::Ctx& c) { return h->GetRecentAuditLogs(c); });
}

}  // namespace orbilune::handler
