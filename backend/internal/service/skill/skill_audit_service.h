#pragma once
// SkillAuditService: one row in skill_audits for every attempted skill
// call, and the readers of that log. Keeps no state beyond the table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/model/skill_audit.h"
#include "internal/repository/skill_audit_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill {

inline constexpr int64_t kDefaultAuditLogLimit = 50;
inline constexpr int64_t kDefaultRecentAuditLimit = 200;

class SkillAuditService {
 public:
  SkillAuditService(std::shared_ptr<repository::SkillAuditRepository> audits,
                    std::shared_ptr<const platform::WallClock> clock);

  // Writes one row stamped now (UTC). args and result are stored as JSON
  // text, with the values of credential-like keys (authorization, api
  // keys, tokens, secrets, passwords) at any depth replaced by "***"; a
  // value JSON cannot hold is stored as empty text.
  platform::Result<void> Log(const std::string& skillID, const std::string& agentID, const std::string& action,
                             const platform::Value& args, const platform::Value& result, bool allowed) const;

  // Newest first; a limit of 0 or less is the default.
  platform::Result<std::vector<model::SkillAudit>> GetLogs(const std::string& skillID, int64_t limit) const;
  platform::Result<std::vector<model::SkillAudit>> GetLogsByAgent(const std::string& skillID,
                                                                  const std::string& agentID, int64_t limit) const;
  // Rows of the last hours hours.
  platform::Result<std::vector<model::SkillAudit>> GetRecent(int64_t hours, int64_t limit) const;

 private:
  const std::shared_ptr<repository::SkillAuditRepository> audits_;
  const std::shared_ptr<const platform::WallClock> clock_;
};

std::shared_ptr<SkillAuditService> NewSkillAuditService(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock);

// v with the values of credential-like keys replaced by "***" at any
// depth; v itself is left as it is.
platform::Value redactSecrets(const platform::Value& v);

}  // namespace orbilune::service::skill
