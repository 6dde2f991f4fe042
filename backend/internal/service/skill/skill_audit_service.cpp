/*
 * Records skill calls as audit rows and reads them back through the repository. On the way in,
 * arguments and results pass through redactSecrets and then the JSON encoder, so masking is done
 * before there is text to store. The readers differ in their filter but share one shape: a default
 * replaces a limit that is not positive, the repository runs the query, and a failure is wrapped
 * with text naming that query. Repository calls use a background context, so no caller's
 * cancellation or deadline reaches them.
 */
#include "internal/service/skill/skill_audit_service.h"

#include <re2/re2.h>

#include <algorithm>
#include <chrono>

#include "internal/service/common/json_text.h"
#include "pkg/platform/format.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill {
namespace {

using platform::Result;
using platform::Value;

// api_caller's headers carry bearer tokens and API keys; the audit table
// and its route must not show them.
bool isSecretKey(const std::string& key) {
  // The pattern matches anywhere in the key and in any letter case, so X-Api-Key, apikey and
  // access_token are masked, and so is max_tokens. It is compiled once, on first use.
  static const RE2 kSecretKey(R"((?i)authorization|api[_-]?key|token|secret|password)");
  return RE2::PartialMatch(key, kSecretKey);
}

// A value that fails to encode becomes empty text instead of an error, so Log still goes on to
// write its row.
std::string encodeOrEmpty(const Value& v) { return common::encodeJson(redactSecrets(v)).value_or(std::string()); }

int64_t orDefault(int64_t limit, int64_t fallback) { return limit > 0 ? limit : fallback; }

}  // namespace

Value redactSecrets(const Value& v) {
  // A matching key hides its whole value, even a map or a list. For {"headers": {"Authorization":
  // "x"}, "url": "u"} the recursion enters headers, replaces the inner value with "***" and keeps
  // url.
  if (const Value::Map* m = v.asMap()) {
    Value::Map out;
    for (const auto& [key, item] : *m) out.emplace(key, isSecretKey(key) ? Value("***") : redactSecrets(item));
    return Value(std::move(out));
  }
  if (const Value::List* l = v.asList()) {
    Value::List out;
    out.reserve(l->size());
    for (const Value& item : *l) out.push_back(redactSecrets(item));
    return Value(std::move(out));
  }
  return v;
}

SkillAuditService::SkillAuditService(std::shared_ptr<repository::SkillAuditRepository> audits,
                                     std::shared_ptr<const platform::WallClock> clock)
    : audits_(std::move(audits)), clock_(std::move(clock)) {}

Result<void> SkillAuditService::Log(const std::string& skillID, const std::string& agentID, const std::string& action,
                                    const Value& args, const Value& result, bool allowed) const {
  const model::SkillAudit row{.ID = platform::newUUIDv4(),
                              .SkillID = skillID,
                              .AgentID = agentID,
                              .Action = action,
                              .Args = encodeOrEmpty(args),
                              .Result = encodeOrEmpty(result),
                              .Allowed = allowed,
                              .Timestamp = model::DateTime::nowUTC(*clock_)};
  return audits_->Create(platform::Context::Background(), row);
}

Result<std::vector<model::SkillAudit>> SkillAuditService::GetLogs(const std::string& skillID, int64_t limit) const {
  auto rows = audits_->ListBySkill(platform::Context::Background(), skillID, orDefault(limit, kDefaultAuditLogLimit));
  if (!rows) return platform::fail(platform::errorf("query audit logs: %w", rows.error()));
  return rows;
}

Result<std::vector<model::SkillAudit>> SkillAuditService::GetLogsByAgent(const std::string& skillID,
                                                                         const std::string& agentID,
                                                                         int64_t limit) const {
  auto rows = audits_->ListBySkillAndAgent(platform::Context::Background(), skillID, agentID,
                                           orDefault(limit, kDefaultAuditLogLimit));
  if (!rows) return platform::fail(platform::errorf("query audit logs by agent: %w", rows.error()));
  return rows;
}

Result<std::vector<model::SkillAudit>> SkillAuditService::GetRecent(int64_t hours, int64_t limit) const {
  // The clock counts nanoseconds: a window beyond a century would overflow
  // it, and reaches back before any row anyway.
  constexpr int64_t kCentury = 24 * 366 * 100;
  // The bound is 878400 hours on either side of zero. A window of 24 starts one day before now; a
  // negative one starts after now.
  const auto window = std::chrono::hours(std::clamp(hours, -kCentury, kCentury));
  const model::DriverTime since = model::DateTime(clock_->now() - window, std::chrono::seconds(0));
  // This query spans all skills, and its fallback is 200 rows where the per-skill readers use 50.
  auto rows = audits_->ListSince(platform::Context::Background(), since, orDefault(limit, kDefaultRecentAuditLimit));
  if (!rows) return platform::fail(platform::errorf("query recent audit logs: %w", rows.error()));
  return rows;
}

std::shared_ptr<SkillAuditService> NewSkillAuditService(std::shared_ptr<platform::orm::Db> db,
                                                        std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SkillAuditService>(repository::NewSkillAuditRepository(std::move(db)), std::move(clock));
}

}  // namespace orbilune::service::skill
