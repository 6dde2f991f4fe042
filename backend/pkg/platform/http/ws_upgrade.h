#pragma once
// Hand-off of WebSocket upgrades to the hub. Only the hub includes this
// header, as it brings in Beast.

#include <functional>
#include <memory>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace orbilune::platform::http {

class Server;

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// The connection's place in the server's connection budget and WebSocket
// cap: the hub keeps it as long as it keeps the connection open, and
// dropping it frees the place. It may outlive the server.
using ConnectionSlot = std::shared_ptr<void>;

struct UpgradeHook {
  std::string path;  // e.g. "/ws"
  // Takes over the connection; runs on the connection's I/O strand. The hub
  // must close its streams before the Server is destroyed.
  std::function<void(boost::beast::tcp_stream stream, UpgradeRequest request, ConnectionSlot slot)> accept;
};

// A GET to hook->path asking for an upgrade, once the router's guards pass,
// goes to the hook instead of the middleware chain; past the WebSocket cap
// it gets 503 instead. Set before start().
void setUpgradeHook(Server& server, std::unique_ptr<UpgradeHook> hook);

}  // namespace orbilune::platform::http
