#pragma once
// What a Server is built with (ServerOptions) and what it reports
// (ServerStats); apart from server.h so the server's private state can hold
// them without the Server itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::http {

// The body cap of a route without a limit of its own: every record the app
// sends fits, and a JSON parse of it stays small.
inline constexpr int64_t kDefaultBodyLimit = int64_t{1} << 20;
// A connection's read buffer holds at most this much: the header limit and a
// margin for a chunk line or a trailer. A line longer than that gets 400.
inline constexpr std::size_t kHeaderLimit = 64 * 1024;
inline constexpr std::size_t kReadBufferCap = kHeaderLimit + 8 * 1024;

// A pool of its own for the routes that name it (Route::runOn): routes that
// wait long on outside parties, or spend seconds of CPU, cannot take every
// shared worker from the rest.
struct PoolOptions {
  std::string name;
  std::size_t threads = 1;
  // Requests that may queue for a thread; one past threads + waiting gets
  // busy at once.
  std::size_t waiting = 0;
  // The refusal past the bound; the route's own error answer writes it, with
  // a Retry-After of retryAfter seconds.
  Error busy = httpError(503, "Service Unavailable");
  std::string retryAfter = "5";
};

struct ServerOptions {
  std::size_t ioThreads = 0;      // 0: half the cores, 1 to 8
  std::size_t workerThreads = 64;  // the shared pool
  std::vector<PoolOptions> pools;   // pools of their own, by name
  // The cap for bodies of routes without a limit of their own. A
  // multipart/form-data body there gets formBodyLimit when one is set; by
  // default a form takes bodyLimit too, since routes that read JSON of any
  // content type would parse it. A route that takes files declares its own.
  int64_t bodyLimit = kDefaultBodyLimit;
  std::optional<int64_t> formBodyLimit;

  // Time-outs close the connection without an answer. A handler's own work
  // has none: chat and runs take minutes.
  std::chrono::milliseconds headerTimeout = std::chrono::seconds(30);  // first byte to the header's end
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);    // waiting for a request's first byte
  std::chrono::milliseconds bodyTimeout = std::chrono::seconds(60);    // no body byte for this long
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(60);   // the peer took no answer byte for this long

  // Connections at once, WebSockets included; 0: the open-file limit at
  // start() less descriptorReserve, which stays free for SQLite, child
  // processes and outbound calls. At the budget the connection that has gone
  // longest without progress is closed for each new one: one waiting for a
  // request, a header still incomplete, or a body that, past bodyGrace,
  // arrives slower than minBodyRate. When none is, accepting pauses until
  // one closes.
  std::size_t maxConnections = 0;
  std::size_t descriptorReserve = 256;
  // Past the grace, the body time-out counts from the last piece that kept
  // the body at minBodyRate on average (bytes a second; 0: any piece counts).
  std::chrono::milliseconds bodyGrace = std::chrono::seconds(10);
  std::size_t minBodyRate = 1024;
  // WebSockets at once, within the connection budget; 0: half of it. An
  // upgrade past it gets 503.
  std::size_t maxWebSockets = 0;

  std::size_t maxHeaderCount = 100;  // more: 431
  // Request bodies held at once across all connections; past it: 503.
  int64_t bodyBudget = int64_t{1} << 30;
  // Where the bodies of spooling routes (Route::spoolBody) are kept while
  // they are read; empty: the system's temporary directory.
  std::filesystem::path spoolDir;

  Logger logger;
  // Whether a peer address counts as this machine; empty: a loopback address
  // does. Tests use it to stand in for remote peers.
  std::function<bool(std::string_view address)> peerIsLocal;
};

// The server's own count of what its connections hold.
struct ServerStats {
  std::size_t connections = 0;      // open, WebSockets handed off not included
  std::size_t idleConnections = 0;  // waiting for a request
  std::size_t webSockets = 0;       // handed off and still held by the hub
  std::size_t connectionBudget = 0;
  std::size_t webSocketCap = 0;
  // The largest read buffer any connection has held, against kReadBufferCap.
  std::size_t readBufferPeak = 0;
  // Buffers and request storage that idle connections keep allocated.
  std::size_t idleBufferBytes = 0;
  int64_t bodyBytes = 0;  // request bodies held now, against bodyBudget
};

}  // namespace orbilune::platform::http
