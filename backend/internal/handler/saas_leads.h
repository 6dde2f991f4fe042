#pragma once
// A workspace's leads: listed (?brand_id=, ?status=), created and updated as
// a record family, and a reply to a lead drafted by the model, which may be
// appended to the lead's notes with its next follow-up. Creating a lead
// records one "lead" usage event, a reply one "ai_execution" event.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The four lead routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSLeadRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
