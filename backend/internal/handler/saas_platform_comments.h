#pragma once
// Readers' comments under a workspace's published posts, recorded by a
// client per publish job: listed (?publish_job_id=, ?reply_status=), created,
// updated, and answered with a reply the model drafts for a person to
// review. A drafted reply records one "ai_execution" usage event.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The four comment routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSPlatformCommentRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
