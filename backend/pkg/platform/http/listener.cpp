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
}  // namespace

Listener::Listener(ServerState& state, net::io_context& ioc)
    : state_(state), ioc_(ioc), acceptor_(net::make_strand(ioc)), retryTimer_(acceptor_.get_executor()) {}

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
  });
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
  if (ec) return acceptLater(ec.message());
  try {
    auto s = std::make_shared<Session>(state_, std::move(sock));
    state_.add(s);
    s->start();
  } catch (const std::exception& e) {
    return acceptLater(e.what());
  }
  retryDelay_ = {};
  accept();
}

// Accept fails mostly for want of descriptors or memory, and keeps failing at
// once while that lasts: retrying straight away would spin and flood the log.
void Listener::acceptLater(std::string_view reason) {
  retryDelay_ = retryDelay_.count() == 0 ? kRetryDelayMin : std::min(retryDelay_ * 2, kRetryDelayMax);
  state_.opts.logger.warn().str("error", reason).i64("retry_ms", retryDelay_.count()).msg("http: accept failed");
  retryTimer_.expires_after(retryDelay_);
  retryTimer_.async_wait([this](error_code ec) {
    if (ec || state_.stopping || !acceptor_.is_open()) return;
    accept();
  });
}

}  // namespace orbilune::platform::http
