#pragma once
// Private to pkg/platform/http; brings in Asio. What the listener and every
// session of one Server share: the router, the options, the I/O threads, the
// worker pool and the table of open sessions.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "pkg/platform/background.h"
#include "pkg/platform/context.h"
#include "pkg/platform/http/listener.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"
#include "pkg/platform/http/ws_upgrade.h"

namespace orbilune::platform::http {

class Session;

struct ServerState {
  ServerState(const Router& r, ServerOptions o);

  void runIo();
  void add(const std::shared_ptr<Session>& s);
  void remove(Session* s);
  // The open sessions, for stop(); the caller drops them outside any lock.
  std::vector<std::shared_ptr<Session>> openSessions();
  bool peerIsLocal(const boost::asio::ip::address& addr) const;

  const Router& router;
  ServerOptions opts;
  std::atomic<bool> stopping{false};

  std::mutex stateMu;  // guards started, stopped
  std::condition_variable stoppedCv;
  bool started = false;
  bool stopped = false;

  std::unique_ptr<UpgradeHook> hook;
  Context root = Context::Background();
  CancelFunc cancelRoot;

  std::mutex sessionsMu;  // guards sessions
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  // Destruction order matters: the pool's leftover jobs and the listener go
  // before the io_context, and sessions dying with it still find sessionsMu.
  boost::asio::io_context ioc;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  Listener listener;
  WorkerPool pool;
  std::vector<std::thread> threads;
};

}  // namespace orbilune::platform::http
