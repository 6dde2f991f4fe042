/*
 * Answers the two audit log queries by reading numbers from the query string, asking
 * SkillAuditService for rows and sending them as JSON. Both handler methods end in sendEntries,
 * which turns a service failure into an error result or copies the rows into AuditEntry records.
 * The handler keeps only a shared pointer to a const service, so it holds no state of its own that
 * changes between requests.
 */
#include "internal/handler/audit.h"

#include <memory>
#include <tuple>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/data_reply.h"
#include "internal/handler/services.h"
#include "internal/model/skill_audit.h"
#include "internal/service/skill/skill_audit_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
namespace json = platform::json;

inline constexpr int64_t kDefaultRecentHours = 24;

// Folds three cases into the fallback: no value, zero and a negative number. With a fallback of
// 24, "hours=0" and "hours=-3" give 24, and "hours=6" gives 6. There is no upper bound here.
int64_t positiveOr(const std::optional<int64_t>& v, int64_t fallback) { return v && *v > 0 ? *v : fallback; }

// One audit row as the routes show it.
struct AuditEntry {
  std::string id;
  std::string skill_id;
  std::string agent_id;
  std::string action;
  std::string args;
  std::string result;
  bool allowed = false;
  std::string timestamp;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &AuditEntry::id),         json::field("skill_id", &AuditEntry::skill_id),
                      json::field("agent_id", &AuditEntry::agent_id), json::field("action", &AuditEntry::action),
                      json::field("args", &AuditEntry::args),     json::field("result", &AuditEntry::result),
                      json::field("allowed", &AuditEntry::allowed), json::field("timestamp", &AuditEntry::timestamp)};
  }
};

// Takes the service's result unopened so that both routes treat a failure alike. Finding no rows
// is not a failure and still answers 200.
platform::Result<void> sendEntries(http::Ctx& c, const platform::Result<std::vector<model::SkillAudit>>& rows) {
  if (!rows) return platform::fail(failure(rows.error()));
  std::vector<AuditEntry> entries;
  entries.reserve(rows->size());
  for (const auto& row : *rows) {
    // The values are matched to AuditEntry by position, so their order must follow its member
    // order; most are strings, and a swap of two would still compile.
    entries.push_back({row.ID, row.SkillID, row.AgentID, row.Action, row.Args, row.Result, row.Allowed,
                       row.Timestamp.utc().rfc3339()});
  }
  return answerDataList(c, 200, entries);
}

class AuditHandler {
 public:
  explicit AuditHandler(std::shared_ptr<const service::skill::SkillAuditService> audit);

  // GET /audit/skills/:id?limit= (50 when absent, not a number or 0 or less)
  platform::Result<void> GetSkillAuditLogs(platform::http::Ctx& c) const;
  // GET /audit/recent?hours=&limit= (24 and 200 by the same rule)
  platform::Result<void> GetRecentAuditLogs(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<const service::skill::SkillAuditService> audit_;
};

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

void registerAuditRoutes(http::Router& router, const Services& services) {
  if (!services.skillAudit) return;
  // The route lambdas each copy this shared pointer, which keeps the handler alive after this
  // function returns.
  const auto h = std::make_shared<const AuditHandler>(services.skillAudit);
  addRoute(router, "GET", "/audit/skills/:id", [h](http::Ctx& c) { return h->GetSkillAuditLogs(c); });
  addRoute(router, "GET", "/audit/recent", [h](http::Ctx& c) { return h->GetRecentAuditLogs(c); });
}

}  // namespace orbilune::handler
