#pragma once
// The HTTP/1.1 server. One io_context runs on a few I/O threads; handlers run
// on a blocking worker pool, since they call SQLite, vendors and child
// processes for minutes. A request answered before any handler (no route,
// guard refusal, body too large, or a middleware that answers on its own such
// as a preflight) never leaves its I/O thread, so global middleware and
// guards must not block. Its body is never stored: unless the body came in
// with the header, the connection closes after the answer.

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
  Logger logger;
  // Whether a peer address counts as this machine; empty: a loopback address
  // does. Tests use it to stand in for remote peers.
  std::function<bool(std::string_view address)> peerIsLocal;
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
