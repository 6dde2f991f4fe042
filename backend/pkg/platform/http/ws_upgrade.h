#pragma once
// Hand-off of WebSocket upgrades to the hub. Only the hub includes this
// header, as it brings in Beast.

#include <functional>
#include <memory>
#include <string>

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "pkg/platform/http/server.h"

namespace orbilune::platform::http {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

struct UpgradeHook {
  std::string path;  // e.g. "/ws"
  // Takes over the connection; runs on the connection's I/O strand. The hub
  // must close its streams before the Server is destroyed.
  std::function<void(boost::beast::tcp_stream stream, UpgradeRequest request)> accept;
};

// A GET to hook->path asking for an upgrade, once the router's guards pass,
// goes to the hook instead of the middleware chain. Set before start().
void setUpgradeHook(Server& server, std::unique_ptr<UpgradeHook> hook);

}  // namespace orbilune::platform::http
