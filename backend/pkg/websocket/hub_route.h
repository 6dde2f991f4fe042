#pragma once
// The hub's own route: GET /ws.

#include <memory>

#include "pkg/platform/http/router.h"

namespace orbilune::websocket {

class Server;

// The hub answers GET /ws; an upgrade never reaches this handler, the
// server hands it to the hub's own handshake. Nothing without a hub.
void registerHubRoute(platform::http::Router& router, const std::shared_ptr<Server>& hub);

}  // namespace orbilune::websocket
