#pragma once
// The skill audit log over HTTP: one skill's rows and the recent rows,
// newest first. A row shows as id, skill_id, agent_id, action, args,
// result, allowed and timestamp ("2006-01-02T15:04:05Z", UTC), in that order.

#include <memory>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::service::skill {
class SkillAuditService;
}  // namespace orbilune::service::skill

namespace orbilune::handler {

struct Services;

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

// The two routes over services.skillAudit; none without it.
void registerAuditRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
