#pragma once
// Storage of the skill audit log (table skill_audits). Rows are only ever
// added; every reader answers newest first.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/model/skill_audit.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::SkillAudit;

class SkillAuditRepository {
 public:
  virtual ~SkillAuditRepository() = default;

  // Stores the row as it is: the caller sets its id and time.
  virtual platform::Result<void> Create(const platform::Context& ctx, const SkillAudit& row) = 0;
  // At most limit rows, newest timestamp first.
  virtual platform::Result<std::vector<SkillAudit>> ListBySkill(const platform::Context& ctx,
                                                                const std::string& skillID, int64_t limit) = 0;
  virtual platform::Result<std::vector<SkillAudit>> ListBySkillAndAgent(const platform::Context& ctx,
                                                                        const std::string& skillID,
                                                                        const std::string& agentID,
                                                                        int64_t limit) = 0;
  // Rows stamped at or after since, which must be a UTC time (the stored
  // texts compare as text).
  virtual platform::Result<std::vector<SkillAudit>> ListSince(const platform::Context& ctx,
                                                              const model::DriverTime& since, int64_t limit) = 0;
};

std::shared_ptr<SkillAuditRepository> NewSkillAuditRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
