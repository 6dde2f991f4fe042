/*
 * Builds, runs and tears down the state that one server's listener, sessions and worker pools
 * share. start() fixes the connection limits, then launches the listener, a repeating sweep for
 * overdue sessions and the I/O threads; stop() undoes this in a strict order, since sessions and
 * sockets may only be closed from outside once no I/O thread runs. The session table holds weak
 * references, so code that acts on sessions first takes strong ones under the table's lock and
 * uses them after releasing it. Freed connections and WebSocket slots are reported to the listener
 * until stopping begins.
 */
#include "pkg/platform/http/server.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "pkg/platform/http/listener.h"
#include "pkg/platform/http/server_state.h"
#include "pkg/platform/http/session.h"

namespace orbilune::platform::http {

namespace net = boost::asio;
using boost::system::error_code;

std::size_t ioThreadCount(std::size_t asked) {
  if (asked > 0) return asked;
  // Half the cores: the client (the app, a load generator) and the workers
  // share the machine, and a thread per core raised the tail latency. The
  // cores this process may run on, when it is pinned to fewer than the
  // machine has: more threads than those only switch among themselves.
  std::size_t cores = std::thread::hardware_concurrency();
  // If the affinity call fails, the hardware count stands; that may be 0 when unknown, which the
  // clamp below turns into one thread.
  if (cpu_set_t set; ::sched_getaffinity(0, sizeof set, &set) == 0) {
    cores = static_cast<std::size_t>(CPU_COUNT(&set));
  }
  // 6 cores give 3 threads, 1 core gives 0 raised to 1, and 32 cores give 16 cut to 8.
  return std::clamp<std::size_t>(cores / 2, 1, 8);
}

namespace {
std::size_t connectionBudget(const ServerOptions& o) {
  if (o.maxConnections > 0) return o.maxConnections;
  rlimit lim{};
  // An unknown or unlimited descriptor limit gives a fixed budget of 1,048,576.
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return std::size_t{1} << 20;
  const auto soft = static_cast<std::size_t>(lim.rlim_cur);
  // The reserve takes at most half the limit, so the subtraction cannot wrap below zero: with a
  // reserve of 256, a limit of 1024 leaves 768 and a limit of 256 leaves 128.
  return std::max<std::size_t>(soft - std::min(o.descriptorReserve, soft / 2), 1);
}

std::chrono::milliseconds sweepInterval(const ServerOptions& o) {
  const auto shortest = std::min({o.headerTimeout, o.idleTimeout, o.bodyTimeout, o.writeTimeout});
  // A quarter of the shortest time-out bounds how late a close can come: 100 ms gives a 25 ms
  // tick, while 30 s would give 7.5 s and is cut to 1 s.
  return std::clamp<std::chrono::milliseconds>(shortest / 4, std::chrono::milliseconds(10), std::chrono::seconds(1));
}
}  // namespace

// Members initialise in their declared order, and opts comes before everything built from it; o
// has been moved from by then, so the later initialisers must read opts.
ServerState::ServerState(const Router& r, ServerOptions o)
    : router(r),
      opts(std::move(o)),
      bodyBudget(opts.bodyBudget),
      ioc(static_cast<int>(ioThreadCount(opts.ioThreads))),
      listener(std::make_unique<Listener>(*this, ioc)),
      sweepTimer(net::make_strand(ioc)),
      sweepEvery(sweepInterval(opts)),
      pool(opts.workerThreads) {
  for (const PoolOptions& p : opts.pools) pools.push_back(std::make_unique<BoundedPool>(p));
  auto [ctx, cancel] = WithCancel(Context::Background());
  root = std::move(ctx);
  cancelRoot = std::move(cancel);
  webSockets->state = this;
}

ServerState::~ServerState() {
  // Slots may be dropped after the server is gone. Taking the lock waits for a release() that is
  // still using the listener, and later ones find null.
  std::lock_guard lk(webSockets->mu);
  webSockets->state = nullptr;
}

bool WebSocketCount::take(std::size_t cap) {
  std::size_t n = open.load(std::memory_order_relaxed);
  do {
    // A failed exchange reloads n, so the cap is checked again on each retry and concurrent
    // callers cannot push the count past it.
    if (n >= cap) return false;
  } while (!open.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
  return true;
}

void WebSocketCount::release() {
  // The count drops before the listener is told, so the room is already there when it looks.
  open.fetch_sub(1, std::memory_order_relaxed);
  std::lock_guard lk(mu);
  // Once stopping, the listener may already be gone.
  if (state && !state->stopping) state->listener->roomFreed();
}

namespace {
class WebSocketSlot {
 public:
  explicit WebSocketSlot(std::shared_ptr<WebSocketCount> count) : count_(std::move(count)) {}
  ~WebSocketSlot() { count_->release(); }
  WebSocketSlot(const WebSocketSlot&) = delete;
  WebSocketSlot& operator=(const WebSocketSlot&) = delete;

 private:
  std::shared_ptr<WebSocketCount> count_;
};
}  // namespace

std::shared_ptr<void> ServerState::takeWebSocketSlot() {
  if (!webSockets->take(webSocketCap)) return nullptr;
  // The shared_ptr<void> still runs WebSocketSlot's destructor, so dropping the last copy gives
  // the place back exactly once.
  return std::make_shared<WebSocketSlot>(webSockets);
}

void ServerState::noteReadBuffer(std::size_t bytes) {
  std::size_t peak = readBufferPeak.load(std::memory_order_relaxed);
  // A failed exchange loads the current peak, and the loop ends as soon as another thread has
  // recorded one at least as large.
  while (bytes > peak && !readBufferPeak.compare_exchange_weak(peak, bytes, std::memory_order_relaxed)) {
  }
}

// A handler's exception must cost at most its connection, never the thread
// (and with it the process); run() may simply be entered again.
void ServerState::runIo() {
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception& e) {
      try {
        opts.logger.error().str("error", e.what()).msg("http: exception escaped an I/O handler");
      } catch (...) {
      }
    } catch (...) {
      try {
        opts.logger.error().msg("http: exception escaped an I/O handler");
      } catch (...) {
      }
    }
  }
}

void ServerState::add(const std::shared_ptr<Session>& s) {
  std::lock_guard lk(sessionsMu);
  sessions.emplace(s.get(), s);
  // The size is mirrored in an atomic so that sessionCount() needs no lock; every change to the
  // table must update it.
  sessionCount_.store(sessions.size(), std::memory_order_relaxed);
}

void ServerState::remove(Session* s) {
  {
    std::lock_guard lk(sessionsMu);
    sessions.erase(s);
    sessionCount_.store(sessions.size(), std::memory_order_relaxed);
  }
  // Once stopping, the listener may already be gone.
  if (!stopping) listener->roomFreed();
}

bool ServerState::shedSlowest(std::chrono::nanoseconds minStall) {
  const int64_t now = steadyNowNs();
  std::shared_ptr<Session> victim;
  {
    std::lock_guard lk(sessionsMu);
    Session* slowest = nullptr;
    // The +1 lets the strict comparison below accept a stall of exactly minStall: with now 100 and
    // minStall 30, since starts at 71, so 70 qualifies and 71 does not. Each hit lowers since,
    // leaving the earliest stall.
    int64_t since = now - minStall.count() + 1;
    for (const auto& [raw, weak] : sessions) {
      const int64_t t = raw->stalledSince(now);
      if (t != 0 && t < since) {
        since = t;
        slowest = raw;
      }
    }
    if (slowest) {
      // The lock fails when the session's last reference is already going; the call then returns
      // false.
      victim = sessions[slowest].lock();
      if (victim) victim->markShed();
    }
  }
  // Dropped outside the lock: the last reference removes the session.
  if (!victim) return false;
  victim->shed();
  return true;
}

ServerStats ServerState::stats() {
  ServerStats st;
  st.connectionBudget = connectionBudget;
  st.webSocketCap = webSocketCap;
  st.webSockets = webSockets->open.load(std::memory_order_relaxed);
  st.readBufferPeak = readBufferPeak.load(std::memory_order_relaxed);
  st.bodyBytes = bodyBudget.used();
  std::lock_guard lk(sessionsMu);
  st.connections = sessions.size();
  for (const auto& [raw, weak] : sessions) {
    if (raw->idleSince() == 0) continue;
    ++st.idleConnections;
    st.idleBufferBytes += raw->idleBytes();
  }
  return st;
}

void ServerState::startSweeping() {
  sweepTimer.expires_after(sweepEvery);
  sweepTimer.async_wait([this](error_code ec) {
    // Cancelling cannot recall a wait that has already expired and is queued with no error, so
    // stopping is checked as well.
    if (ec || stopping) return;
    sweep();
    startSweeping();
  });
}

void ServerState::sweep() {
  const int64_t now = steadyNowNs();
  std::vector<std::shared_ptr<Session>> late;
  {
    std::lock_guard lk(sessionsMu);
    for (const auto& [raw, weak] : sessions) {
      if (!raw->overdue(now)) continue;
      // The strong reference keeps the session alive until expire() runs outside the lock;
      // dropping a last reference in here would re-enter remove() and block on sessionsMu.
      if (auto s = weak.lock()) late.push_back(std::move(s));
    }
  }
  for (auto& s : late) s->expire();
}

std::vector<std::shared_ptr<Session>> ServerState::openSessions() {
  std::vector<std::shared_ptr<Session>> open;
  std::lock_guard lk(sessionsMu);
  for (auto& [raw, weak] : sessions) {
    if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  return open;
}

bool ServerState::peerIsLocal(const net::ip::address& addr) const {
  // A configured check replaces the loopback test entirely.
  if (opts.peerIsLocal) return opts.peerIsLocal(addr.to_string());
  return addr.is_loopback();
}

Server::Server(const Router& router, ServerOptions options)
    : state_(std::make_unique<ServerState>(router, std::move(options))) {}

Server::~Server() { stop(); }

Result<void> Server::listen(std::string_view host, int port) { return state_->listener->listen(host, port); }

int Server::port() const { return state_->listener->port(); }

ServerStats Server::stats() const { return state_->stats(); }

void Server::start() {
  {
    std::lock_guard lk(state_->stateMu);
    if (state_->started || state_->stopped) return;
    state_->started = true;
  }
  // Both limits are plain fields, so they are set before the listener and the threads that read
  // them start.
  state_->connectionBudget = connectionBudget(state_->opts);
  // With no explicit cap, a budget of 768 connections allows 384 WebSockets; an explicit cap is
  // held to the budget.
  state_->webSocketCap = state_->opts.maxWebSockets > 0
                             ? std::min(state_->opts.maxWebSockets, state_->connectionBudget)
                             : std::max<std::size_t>(state_->connectionBudget / 2, 1);
  // Without this guard run() would return, and its thread end, whenever the io_context had nothing
  // pending.
  state_->work.emplace(state_->ioc.get_executor());
  state_->listener->start();
  // The timer is only touched on its strand, here and when stop() cancels it.
  net::post(state_->sweepTimer.get_executor(), [s = state_.get()] { s->startSweeping(); });
  const std::size_t n = ioThreadCount(state_->opts.ioThreads);
  for (std::size_t i = 0; i < n; ++i) state_->threads.emplace_back([s = state_.get()] { s->runIo(); });
}

void Server::run() {
  start();
  std::unique_lock lk(state_->stateMu);
  // If stop() came first, start() did nothing and the predicate already holds, so this does not
  // block.
  state_->stoppedCv.wait(lk, [&] { return state_->stopped; });
}

// Must not be called from one of the I/O threads, since a thread cannot join itself.
void Server::stop() {
  {
    std::lock_guard lk(state_->stateMu);
    if (state_->stopped) return;
    state_->stopped = true;
  }
  ServerState& s = *state_;
  // Set before the listener goes down, so sessions and slots released from here on no longer call
  // roomFreed().
  s.stopping = true;
  s.listener->stop();
  net::post(s.sweepTimer.get_executor(), [&s] { s.sweepTimer.cancel(); });
  s.cancelRoot();
  // Handlers see their context cancelled; wait for them, then for the I/O.
  s.pool.shutdown();
  for (auto& p : s.pools) p->workers.shutdown();
  s.work.reset();
  // Makes run() return even with reads, writes or timers still pending, which resetting the guard
  // alone would not.
  s.ioc.stop();
  for (auto& t : s.threads) {
    if (t.joinable()) t.join();
  }
  s.threads.clear();

  // Nothing runs on the io_context now, so its sockets may be closed from here.
  s.listener->closeNow();
  auto open = s.openSessions();
  // Outside the lock: dropping the last reference removes the session.
  for (auto& session : open) session->close();
  open.clear();
  s.stoppedCv.notify_all();
}

BoundedPool* ServerState::poolOf(const Route& route) const {
  if (route.pool().empty()) return nullptr;
  // The first pool with the name wins. The pools are held by pointer and the list is filled only
  // in the constructor, so the result stays valid as long as the state.
  for (const auto& p : pools) {
    if (p->opts.name == route.pool()) return p.get();
  }
  return nullptr;
}

// Takes ownership and destroys any earlier hook; no lock guards the pointer, so install it before
// start().
void setUpgradeHook(Server& server, std::unique_ptr<UpgradeHook> hook) { server.state_->hook = std::move(hook); }

}  // namespace orbilune::platform::http
