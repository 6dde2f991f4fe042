// The opening handshake of /ws on a connection the HTTP server handed over.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/ws_upgrade.h"
#include "pkg/websocket/client.h"
#include "pkg/websocket/client_connection.h"
#include "pkg/websocket/server.h"

namespace orbilune::websocket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ws = beast::websocket;
using namespace std::chrono_literals;

namespace {

// Errors come back as values in a tuple instead of exceptions, so a peer that goes away during the
// handshake is handled in line.
constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kBufferBytes = 8192;
constexpr auto kHandshakeWait = 10s;

// A refusal before the WebSocket layer: the router's JSON error form.
asio::awaitable<void> refuse(beast::tcp_stream stream, unsigned version, bhttp::status status,
                             std::string_view message) {
  bhttp::response<bhttp::string_body> res{status, version};
  res.set(bhttp::field::content_type, "application/json; charset=UTF-8");
  res.body() = platform::http::messageJson(message);
  res.keep_alive(false);
  // Derives Content-Length from the body, so it has to follow the body assignment.
  res.prepare_payload();
  stream.expires_after(kHandshakeWait);
  // The result is dropped: a failed or timed-out write does not throw here, and the socket is
  // closed either way.
  co_await bhttp::async_write(stream, res, kAsTuple);
  beast::error_code ec;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  stream.socket().close(ec);
}

// slot holds the connection's place in the HTTP server's budget for as long
// as the connection lives.
asio::awaitable<void> handshake(std::weak_ptr<Server> hub, beast::tcp_stream stream,
                                platform::http::UpgradeRequest req, platform::http::ConnectionSlot slot) {
  // The logger is taken out under a short lock, so later steps can log without keeping the hub
  // alive across a suspension. If the hub is already gone, the handshake ends without a reply.
  platform::Logger log;
  if (auto server = hub.lock()) {
    log = server->logger();
  } else {
    co_return;
  }
  const std::string upgrade(req[bhttp::field::upgrade]);
  const std::string target(req.target());
  // The query string is cut from the logged target: "/ws?a=1" is logged as "/ws". Without a '?',
  // find gives npos and substr keeps the whole target.
  log.debug().str("url", target.substr(0, target.find('?'))).str("upgrade", upgrade).msg("WS Handle called");
  if (!asksForWebSocket(upgrade)) {
    log.warn().str("upgrade", upgrade).msg("WS Handle: missing upgrade header");
    co_await refuse(std::move(stream), req.version(), bhttp::status::bad_request, "expected websocket upgrade");
    co_return;
  }

  // Stays nullopt when the header is absent, which checkOrigin can tell from an empty value. The
  // view points into req, which lives in this coroutine's frame.
  std::optional<std::string_view> origin;
  if (const auto it = req.find(bhttp::field::origin); it != req.end()) {
    origin = std::string_view(it->value().data(), it->value().size());
  }
  bool allowed = false;
  // A hub that has gone leaves allowed false, so the request gets the 403.
  if (auto server = hub.lock()) allowed = server->checkOrigin(origin);
  if (!allowed) {
    log.error()
        .err(platform::Error("websocket: request origin not allowed by Upgrader.CheckOrigin"))
        .msg("WS Handle: upgrade failed");
    co_await refuse(std::move(stream), req.version(), bhttp::status::forbidden, "Forbidden");
    co_return;
  }

  auto connection = std::make_unique<ClientConnection>(std::move(stream), std::move(slot));
  ClientConnection& c = *connection;
  c.ws.write_buffer_bytes(kBufferBytes);
  // Bounds the handshake only: no idle timeout and no keep-alive pings after it.
  c.ws.set_option(ws::stream_base::timeout{kHandshakeWait, ws::stream_base::none(), false});
  // The WebSocket stream now runs its own timer, so the TCP stream's deadline must be off or it
  // could cut the connection later.
  beast::get_lowest_layer(c.ws).expires_never();
  // The WebSocket layer answers a malformed handshake (400) itself.
  auto [ec] = co_await c.ws.async_accept(req, kAsTuple);
  if (ec) {
    log.error().str("error", ec.message()).msg("WS Handle: upgrade failed");
    c.drop();
    co_return;
  }
  auto client = std::make_shared<Client>(std::move(connection));
  // Locked anew because the hub may have gone while the accept was suspended; returning then
  // destroys the client.
  auto server = hub.lock();
  if (!server) co_return;
  server->registerClient(client);
  // Registration comes before the start, and the strong reference is dropped first so that only
  // the weak one is handed on.
  server.reset();
  client->start(std::move(hub));
}

}  // namespace

// Installs a hook that starts one detached coroutine per upgraded connection. The hub must already
// be owned by a shared_ptr: otherwise weak_from_this is empty and the handshakes end at their
// first lock.
void Server::ServeUpgrades(platform::http::Server& server, std::string path) {
  auto hook = std::make_unique<platform::http::UpgradeHook>();
  hook->path = std::move(path);
  hook->accept = [hub = weak_from_this()](beast::tcp_stream stream, platform::http::UpgradeRequest req,
                                          platform::http::ConnectionSlot slot) {
    // Fetched before the call below, because argument evaluation order is unspecified and the
    // stream is moved from there.
    const auto executor = stream.get_executor();
    asio::co_spawn(executor, handshake(hub, std::move(stream), std::move(req), std::move(slot)), asio::detached);
  };
  platform::http::setUpgradeHook(server, std::move(hook));
}

}  // namespace orbilune::websocket
