#include "pkg/platform/http/listener.h"

#include <algorithm>
#include <memory>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>

#include "pkg/platform/http/server_state.h"
#include "pkg/platform/http/session.h"

namespace orbilune::platform::http {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {
constexpr auto kRetryDelayMin = std::chrono::milliseconds(5);
constexpr std::chrono::milliseconds kRetryDelayMax = std::chrono::seconds(1);
// While paused at the budget, how often to look again for an idle connection.
constexpr auto kRoomRecheck = std::chrono::milliseconds(100);
// Out of descriptors, the accept after a success fails at once, while the
// connection just taken is still in its header: only a connection stalled
// this long is shed to free one.
constexpr auto kShedAfterStall = std::chrono::seconds(1);

bool outOfDescriptors(const error_code& ec) {
  namespace errc = boost::system::errc;
  return ec == errc::too_many_files_open || ec == errc::too_many_files_open_in_system ||
         ec == errc::no_buffer_space || ec == errc::not_enough_memory;
}
}  // namespace

Listener::Listener(ServerState& state, net::io_context& ioc)
    : state_(state),
      ioc_(ioc),
      acceptor_(net::make_strand(ioc)),
      retryTimer_(acceptor_.get_executor()),
      roomTimer_(acceptor_.get_executor()) {}

Result<void> Listener::listen(std::string_view host, int port) {
  std::string h(host.empty() ? "0.0.0.0" : host);
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  const std::string where = fmt::format("listen tcp {}:{}", host, port);

  error_code ec;
  tcp::resolver resolver(ioc_);
  const auto results = resolver.resolve(h, std::to_string(port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || results.empty()) return fail(fmt::format("{}: {}", where, ec ? ec.message() : "no address"));
  tcp::endpoint ep = results.begin()->endpoint();
  for (const auto& r : results) {
    if (r.endpoint().address().is_v4()) {
      ep = r.endpoint();
      break;
    }
  }

  auto failed = [&](std::string_view op) {
    error_code ignored;
    acceptor_.close(ignored);
    return fail(fmt::format("{}: {}: {}", where, op, ec.message()));
  };
  if (acceptor_.open(ep.protocol(), ec); ec) return failed("socket");
  acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
  if (acceptor_.bind(ep, ec); ec) return failed("bind");
  if (acceptor_.listen(net::socket_base::max_listen_connections, ec); ec) return failed("listen");
  port_ = acceptor_.local_endpoint(ec).port();
  return {};
}

void Listener::start() {
  if (acceptor_.is_open()) net::post(acceptor_.get_executor(), [this] { accept(); });
}

void Listener::stop() {
  net::post(acceptor_.get_executor(), [this] {
    error_code ec;
    acceptor_.close(ec);
    retryTimer_.cancel();
    roomTimer_.cancel();
  });
}

void Listener::roomFreed() {
  if (waitingForRoom_.exchange(false)) net::post(acceptor_.get_executor(), [this] { roomTimer_.cancel(); });
}

void Listener::closeNow() {
  error_code ec;
  acceptor_.close(ec);
}

void Listener::accept() {
  acceptor_.async_accept(net::make_strand(ioc_),
                         [this](error_code ec, tcp::socket sock) { onAccept(ec, std::move(sock)); });
}

void Listener::onAccept(error_code ec, tcp::socket sock) {
  if (state_.stopping || !acceptor_.is_open()) return;
  if (ec) {
    // Whatever holds the descriptors, a stalled connection can give one back.
    if (outOfDescriptors(ec) && state_.shedSlowest(kShedAfterStall)) ++shed_;
    return acceptLater(ec.message());
  }
  try {
    auto s = std::make_shared<Session>(state_, std::move(sock));
    state_.add(s);
    s->start();
  } catch (const std::exception& e) {
    return acceptLater(e.what());
  }
  retryDelay_ = {};
  acceptNext();
}

// Accepts while the budget has room. At the budget it waits for a client to
// knock, then sheds the connection slowest to make progress for it and waits
// for the close (or looks again shortly, in case a busy connection has
// stalled or gone idle meanwhile).
void Listener::acceptNext() {
  const std::size_t open = state_.openConnections();
  if (open >= state_.connectionBudget) {
    acceptor_.async_wait(tcp::acceptor::wait_read, [this](error_code ec) {
      if (ec || state_.stopping || !acceptor_.is_open()) return;
      makeRoom();
    });
    return;
  }
  if (episode_ && open <= state_.connectionBudget / 4 * 3) {
    state_.opts.logger.info().u64("closed_idle", shed_).msg("http: connection budget recovered");
    episode_ = false;
    shed_ = 0;
  }
  accept();
}

void Listener::makeRoom() {
  waitingForRoom_ = true;  // before the count, so a close in between is not missed
  const std::size_t open = state_.openConnections();
  if (open < state_.connectionBudget) {
    waitingForRoom_ = false;
    return accept();
  }
  if (!episode_) {
    beginEpisode();
    state_.opts.logger.warn()
        .u64("connections", open)
        .u64("budget", state_.connectionBudget)
        .msg("http: connection budget reached; closing idle connections");
  }
  if (state_.shedSlowest()) ++shed_;
  roomTimer_.expires_after(kRoomRecheck);
  roomTimer_.async_wait([this](error_code) {
    if (state_.stopping || !acceptor_.is_open()) return;
    makeRoom();
  });
}

void Listener::beginEpisode() {
  episode_ = true;
  shed_ = 0;
}

// Accept fails mostly for want of descriptors or memory, and keeps failing at
// once while that lasts: retrying straight away would spin, and one warning
// tells as much as one a second.
void Listener::acceptLater(std::string_view reason) {
  retryDelay_ = retryDelay_.count() == 0 ? kRetryDelayMin : std::min(retryDelay_ * 2, kRetryDelayMax);
  if (!episode_) {
    beginEpisode();
    state_.opts.logger.warn().str("error", reason).i64("retry_ms", retryDelay_.count()).msg("http: accept failed");
  }
  retryTimer_.expires_after(retryDelay_);
  retryTimer_.async_wait([this](error_code ec) {
    if (ec || state_.stopping || !acceptor_.is_open()) return;
    accept();
  });
}

}  // namespace orbilune::platform::http
