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
// A request that does not parse, its body's chunked framing included, gets
// 400 and a close; so does a chunk line or trailer longer than the read
// buffer (kReadBufferCap).

#include <cstddef>
#include <memory>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server_options.h"

namespace orbilune::platform::http {

// The I/O threads a server runs for ServerOptions::ioThreads = asked.
std::size_t ioThreadCount(std::size_t asked);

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
