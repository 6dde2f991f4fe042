#pragma once
// The HTTP/1.1 server. One io_context runs on a few I/O threads; handlers run
// on a blocking worker pool, since they call SQLite, vendors and child
// processes for minutes. A request answered before any handler (no route,
// guard refusal, body too large, or a middleware that answers on its own such
// as a preflight) never leaves its I/O thread, so global middleware and
// guards must not block. Its body is never stored: unless the body came in
// with the header, the connection closes after the answer. A route marked
// runInline() (one that never blocks) also runs on its I/O thread.
//
// Requests whose end could be read two ways, or that name no single valid
// host, are refused before routing (400; several Origin headers 403) and
// their connection closes: a Transfer-Encoding other than "chunked" alone,
// none or several Host headers on HTTP/1.1, a Host not "host[:digits]".

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::http {

struct ServerOptions {
  std::size_t ioThreads = 0;      // 0: half the cores, 1 to 8
  std::size_t workerThreads = 64;
  // The cap for bodies of routes without a limit of their own.
  int64_t bodyLimit = int64_t{256} * 1024 * 1024;

  // Time-outs close the connection without an answer. A handler's own work
  // has none: chat and runs take minutes.
  std::chrono::milliseconds headerTimeout = std::chrono::seconds(30);  // first byte to the header's end
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);    // waiting for a request's first byte
  std::chrono::milliseconds bodyTimeout = std::chrono::seconds(60);    // no body byte for this long
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(60);   // the peer took no answer byte for this long

  // Connections at once; 0: the open-file limit at start() less
  // descriptorReserve, which stays free for SQLite, child processes and
  // outbound calls. At the budget the longest-idle connections are closed
  // first; when none is idle, accepting pauses until one closes.
  std::size_t maxConnections = 0;
  std::size_t descriptorReserve = 256;

  std::size_t maxHeaderCount = 100;  // more: 431
  // Request bodies held at once across all connections; past it: 503.
  int64_t bodyBudget = int64_t{1} << 30;

  Logger logger;
  // Whether a peer address counts as this machine; empty: a loopback address
  // does. Tests use it to stand in for remote peers.
  std::function<bool(std::string_view address)> peerIsLocal;
};

// The server's own count of what its connections hold.
struct ServerStats {
  std::size_t connections = 0;      // open, WebSockets handed off not included
  std::size_t idleConnections = 0;  // waiting for a request
  std::size_t connectionBudget = 0;
  // Buffers and request storage that idle connections keep allocated.
  std::size_t idleBufferBytes = 0;
  int64_t bodyBytes = 0;  // request bodies held now, against bodyBudget
};

struct UpgradeHook;
struct ServerState;

class Server {
 public:
  // router must outlive the server and is not changed once it serves.
  explicit Server(const Router& router, ServerOptions options = {});
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens; a bind failure (e.g. the port is taken) is returned.
  Result<void> listen(std::string_view host, int port);
  // The bound port (useful after listening on port 0).
  int port() const;
  ServerStats stats() const;
  // Starts the I/O threads and returns.
  void start();
  // start(), then blocks until stop().
  void run();
  // Stops accepting, cancels request contexts, waits for running handlers,
  // stops the io_context and joins every thread. Safe to call twice.
  void stop();

 private:
  friend void setUpgradeHook(Server&, std::unique_ptr<UpgradeHook>);
  std::unique_ptr<ServerState> state_;
};

}  // namespace orbilune::platform::http
