#pragma once
// Private to pkg/platform/http; brings in Asio. The accept loop: one
// acceptor on its own strand, a session for each connection, and a back-off
// while accepting fails. At the connection budget it closes the connection
// slowest to make progress for each new one, and pauses while none is
// stalled; the warning comes once for each such episode.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {

struct ServerState;

class Listener {
 public:
  Listener(ServerState& state, boost::asio::io_context& ioc);

  // Binds and listens; a bind failure (e.g. the port is taken) is returned.
  Result<void> listen(std::string_view host, int port);
  int port() const { return port_; }
  bool listening() const { return acceptor_.is_open(); }
  // Posts the first accept; from start(), once the I/O threads may run.
  void start();
  // Closes the acceptor on its strand; from stop(), while the I/O runs.
  void stop();
  // Closes the acceptor from outside; only once no I/O thread runs.
  void closeNow();
  // A connection closed; from any thread.
  void roomFreed();

 private:
  void accept();
  void onAccept(boost::system::error_code ec, boost::asio::ip::tcp::socket sock);
  void acceptNext();
  void makeRoom();
  void acceptLater(std::string_view reason);
  void beginEpisode();

  ServerState& state_;
  boost::asio::io_context& ioc_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retryTimer_;  // on the acceptor's strand
  boost::asio::steady_timer roomTimer_;   // on the acceptor's strand
  std::chrono::milliseconds retryDelay_{0};  // the back-off while accept fails
  int port_ = 0;                             // set by listen(), before any thread runs
  std::atomic<bool> waitingForRoom_{false};
  // On the acceptor's strand: whether the budget (or the descriptors) ran
  // out lately, and how many stalled connections it closed since.
  bool episode_ = false;
  std::size_t shed_ = 0;
};

}  // namespace orbilune::platform::http
