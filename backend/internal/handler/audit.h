#pragma once
// The skill audit log over HTTP: one skill's rows and the recent rows,
// newest first. A row shows as id, skill_id, agent_id, action, args,
// result, allowed and timestamp ("2006-01-02T15:04:05Z", UTC), in that order.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The two routes over services.skillAudit; none without it.
void registerAuditRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
