#include "pkg/platform/http/server.h"

#include <algorithm>
#include <thread>

#include <boost/asio/post.hpp>

#include "pkg/platform/http/server_state.h"
#include "pkg/platform/http/session.h"

namespace orbilune::platform::http {

namespace net = boost::asio;
using boost::system::error_code;

namespace {
std::size_t ioThreadCount(std::size_t asked) {
  if (asked > 0) return asked;
  // Half the cores: the client (the app, a load generator) and the workers
  // share the machine, and a thread per core raised the tail latency.
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores / 2, 1, 8);
}
}  // namespace

ServerState::ServerState(const Router& r, ServerOptions o)
    : router(r),
      opts(std::move(o)),
      ioc(static_cast<int>(ioThreadCount(opts.ioThreads))),
      listener(*this, ioc),
      pool(opts.workerThreads) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  root = std::move(ctx);
  cancelRoot = std::move(cancel);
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
}

void ServerState::remove(Session* s) {
  std::lock_guard lk(sessionsMu);
  sessions.erase(s);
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
  if (opts.peerIsLocal) return opts.peerIsLocal(addr.to_string());
  return addr.is_loopback();
}

Server::Server(const Router& router, ServerOptions options)
    : state_(std::make_unique<ServerState>(router, std::move(options))) {}

Server::~Server() { stop(); }

Result<void> Server::listen(std::string_view host, int port) { return state_->listener.listen(host, port); }

int Server::port() const { return state_->listener.port(); }

void Server::start() {
  {
    std::lock_guard lk(state_->stateMu);
    if (state_->started || state_->stopped) return;
    state_->started = true;
  }
  state_->work.emplace(state_->ioc.get_executor());
  state_->listener.start();
  const std::size_t n = ioThreadCount(state_->opts.ioThreads);
  for (std::size_t i = 0; i < n; ++i) state_->threads.emplace_back([s = state_.get()] { s->runIo(); });
}

void Server::run() {
  start();
  std::unique_lock lk(state_->stateMu);
  state_->stoppedCv.wait(lk, [&] { return state_->stopped; });
}

void Server::stop() {
  {
    std::lock_guard lk(state_->stateMu);
    if (state_->stopped) return;
    state_->stopped = true;
  }
  ServerState& s = *state_;
  s.stopping = true;
  s.listener.stop();
  s.cancelRoot();
  // Handlers see their context cancelled; wait for them, then for the I/O.
  s.pool.shutdown();
  s.work.reset();
  s.ioc.stop();
  for (auto& t : s.threads) {
    if (t.joinable()) t.join();
  }
  s.threads.clear();

  // Nothing runs on the io_context now, so its sockets may be closed from here.
  s.listener.closeNow();
  auto open = s.openSessions();
  // Outside the lock: dropping the last reference removes the session.
  for (auto& session : open) session->close();
  open.clear();
  s.stoppedCv.notify_all();
}

void setUpgradeHook(Server& server, std::unique_ptr<UpgradeHook> hook) { server.state_->hook = std::move(hook); }

}  // namespace orbilune::platform::http
