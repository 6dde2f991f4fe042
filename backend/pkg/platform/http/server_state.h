#pragma once
// Private to pkg/platform/http; brings in Asio. What the listener and every
// session of one Server share: the router, the options, the I/O threads, the
// worker pool and the table of open sessions.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "pkg/platform/background.h"
#include "pkg/platform/context.h"
#include "pkg/platform/http/body_budget.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server_options.h"
#include "pkg/platform/http/ws_upgrade.h"

namespace orbilune::platform::http {

class Listener;
class Session;

inline int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// WebSockets handed to the hub, counted until the hub drops their slots.
// Shared with the slots, which may outlive the server.
struct WebSocketCount {
  std::atomic<std::size_t> open{0};
  std::mutex mu;                  // guards state
  ServerState* state = nullptr;   // null once the server is gone
  // False, taking nothing, when cap are open already.
  bool take(std::size_t cap);
  void release();
};

// A pool of its own and what it holds now: running and queued requests.
struct BoundedPool {
  explicit BoundedPool(PoolOptions o) : opts(std::move(o)), workers(opts.threads) {}
  // False, taking nothing, at the bound.
  bool take() {
    const std::size_t bound = opts.threads + opts.waiting;
    std::size_t now = held.load(std::memory_order_relaxed);
    do {
      if (now >= bound) return false;
    } while (!held.compare_exchange_weak(now, now + 1, std::memory_order_relaxed));
    return true;
  }
  void release() { held.fetch_sub(1, std::memory_order_relaxed); }

  const PoolOptions opts;
  std::atomic<std::size_t> held{0};
  WorkerPool workers;
};

struct ServerState {
  ServerState(const Router& r, ServerOptions o);
  ~ServerState();

  void runIo();
  void add(const std::shared_ptr<Session>& s);
  void remove(Session* s);
  std::size_t sessionCount() const { return sessionCount_.load(std::memory_order_relaxed); }
  // What counts against the connection budget: sessions and WebSockets.
  std::size_t openConnections() const {
    return sessionCount() + webSockets->open.load(std::memory_order_relaxed);
  }
  // A place under the WebSocket cap, held until the slot is dropped; null
  // when the cap is reached.
  std::shared_ptr<void> takeWebSocketSlot();
  void noteReadBuffer(std::size_t bytes);
  // The open sessions, for stop(); the caller drops them outside any lock.
  std::vector<std::shared_ptr<Session>> openSessions();
  bool peerIsLocal(const boost::asio::ip::address& addr) const;
  // Closes the connection that has gone longest without progress (waiting
  // for a request, in a header, or behind the body rate) for at least
  // minStall; false when none has.
  bool shedSlowest(std::chrono::nanoseconds minStall = {});
  ServerStats stats();

  // Closes connections whose deadline passed, on a tick that is a fraction
  // of the shortest time-out.
  void startSweeping();
  void sweep();

  const Router& router;
  ServerOptions opts;
  std::atomic<bool> stopping{false};

  std::mutex stateMu;  // guards started, stopped
  std::condition_variable stoppedCv;
  bool started = false;
  bool stopped = false;

  BodyBudget bodyBudget;
  std::size_t connectionBudget = 0;  // set by start()
  std::size_t webSocketCap = 0;      // set by start()
  std::shared_ptr<WebSocketCount> webSockets = std::make_shared<WebSocketCount>();
  std::atomic<std::size_t> readBufferPeak{0};

  std::unique_ptr<UpgradeHook> hook;
  Context root = Context::Background();
  CancelFunc cancelRoot;

  std::mutex sessionsMu;  // guards sessions
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::atomic<std::size_t> sessionCount_{0};

  // Destruction order matters: the pool's leftover jobs and the listener go
  // before the io_context, and sessions dying with it still find sessionsMu.
  boost::asio::io_context ioc;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  // Held by pointer: the listener calls back into this state.
  std::unique_ptr<Listener> listener;
  boost::asio::steady_timer sweepTimer;  // on its own strand
  std::chrono::milliseconds sweepEvery;
  WorkerPool pool;
  std::vector<std::unique_ptr<BoundedPool>> pools;
  std::vector<std::thread> threads;

  // The pool a route names; null for the shared one (or a name no pool has).
  BoundedPool* poolOf(const Route& route) const;
};

}  // namespace orbilune::platform::http
