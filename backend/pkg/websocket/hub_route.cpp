/*
 * Puts the hub's handler on the router and marks the route as checking Origin itself.
 */
#include "pkg/websocket/hub_route.h"

#include "pkg/websocket/server.h"

namespace orbilune::websocket {

void registerHubRoute(platform::http::Router& router, const std::shared_ptr<Server>& hub) {
  if (hub) router.add("GET", "/ws", hub->Handle()).checksOwnOrigin();
}

}  // namespace orbilune::websocket
