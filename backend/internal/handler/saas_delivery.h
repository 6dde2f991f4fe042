#pragma once
// The delivery bootstrap: one form makes sure the workspace holds a brand, a
// content plan of that brand and a playbook of the names it gives, creating
// only what is missing (service/workspace/delivery/delivery_bootstrap.h). Any member
// of the workspace may use it.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// Reachable by remote peers; not registered without the workspace services.
void registerSaaSDeliveryRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
