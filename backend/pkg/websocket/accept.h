#pragma once
// The WebSocket half of the opening handshake. It lives with the client's
// loops in client.cpp, so Beast's WebSocket stream is compiled in one file.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "pkg/platform/http/ws_upgrade.h"
#include "pkg/platform/logger.h"

namespace orbilune::websocket {

class Server;

// Accepts the upgrade (the WebSocket layer answers a malformed handshake
// with 400 itself), registers the client with the hub and starts its loops.
// A failed handshake is logged and drops the connection.
boost::asio::awaitable<void> acceptClient(std::weak_ptr<Server> hub, boost::beast::tcp_stream stream,
                                          platform::http::UpgradeRequest req, platform::http::ConnectionSlot slot,
                                          platform::Logger log);

}  // namespace orbilune::websocket
