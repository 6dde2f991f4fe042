#include "pkg/websocket/client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <mutex>

#include "pkg/platform/text.h"
#include "pkg/websocket/client_connection.h"
#include "pkg/websocket/server.h"

namespace orbilune::websocket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kReadWait = 35s;   // without a frame or a pong the peer is gone
constexpr auto kWriteWait = 10s;
constexpr auto kPingPeriod = 15s;

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// A watch ends the connection once its deadline passes. The timer may wake
// it early (the limit moved later, or a nearer one cancelled the wait); it
// then waits again for the limit as it stands. The client it holds keeps c
// and the deadline alive.
asio::awaitable<void> watchDeadline(std::shared_ptr<Client> /*owner*/, ClientConnection& c, Deadline& deadline) {
  for (;;) {
    co_await deadline.timer().async_wait(kTuple);
    if (c.dropped) co_return;
    if (deadline.passed()) {
      c.drop();
      co_return;
    }
    deadline.rearm();
  }
}

std::string closeText(const ws::close_reason& reason) {
  const int code = reason.code == ws::close_code::none ? 1005 : static_cast<int>(reason.code);
  std::string text = "websocket: close " + std::to_string(code);
  if (!reason.reason.empty()) text += ": " + std::string(reason.reason.data(), reason.reason.size());
  return text;
}

}  // namespace

// The loops, as friends of Client.
struct ClientLoops {
  static asio::awaitable<void> readPump(std::shared_ptr<Client> self, std::weak_ptr<Server> hub,
                                        platform::Logger log, int64_t readLimit);
  static asio::awaitable<void> writePump(std::shared_ptr<Client> self, platform::Logger log);
};

Client::Client(std::unique_ptr<ClientConnection> connection)
    : id_(platform::newUUIDv4()), connection_(std::move(connection)) {}

Client::~Client() = default;

bool Client::inRoom(std::string_view room) const {
  std::shared_lock lk(mu_);
  return rooms_.find(room) != rooms_.end();
}

void Client::addRoom(const std::string& room) {
  std::unique_lock lk(mu_);
  rooms_.insert(room);
}

void Client::removeRoom(std::string_view room) {
  std::unique_lock lk(mu_);
  if (const auto it = rooms_.find(room); it != rooms_.end()) rooms_.erase(it);
}

void Client::clearRooms() {
  std::unique_lock lk(mu_);
  rooms_.clear();
}

bool Client::tryPush(std::shared_ptr<const std::string> frame) {
  if (!outbound_.trySend(std::move(frame))) return false;
  wakeWriter();
  return true;
}

void Client::closeOutbound() {
  outbound_.close();
  wakeWriter();
}

// The flag drops on the strand before the wait is cancelled, so a frame
// queued after that posts again, and the write loop, which looks at the
// queue before each wait on the same strand, misses none.
void Client::wakeWriter() {
  if (wakePosted_.exchange(true, std::memory_order_acq_rel)) return;
  asio::post(connection_->ws.get_executor(), [self = shared_from_this()] {
    self->wakePosted_.store(false, std::memory_order_release);
    self->connection_->wake.cancel();
  });
}

void Client::closeConnection() {
  asio::post(connection_->ws.get_executor(), [self = shared_from_this()] { self->connection_->drop(); });
}

void Client::start(std::weak_ptr<Server> hub) {
  auto self = shared_from_this();
  auto& c = *connection_;
  const auto executor = c.ws.get_executor();
  platform::Logger log;
  int64_t readLimit = Server::kDefaultMaxMessageSize;
  if (auto h = hub.lock()) {
    log = h->logger();
    readLimit = h->maxMessageSize();
  }
  asio::co_spawn(executor, watchDeadline(self, c, c.readDeadline), asio::detached);
  asio::co_spawn(executor, watchDeadline(self, c, c.writeDeadline), asio::detached);
  asio::co_spawn(executor, ClientLoops::readPump(self, std::move(hub), log, readLimit), asio::detached);
  asio::co_spawn(executor, ClientLoops::writePump(self, log), asio::detached);
}

asio::awaitable<void> ClientLoops::readPump(std::shared_ptr<Client> self, std::weak_ptr<Server> hub,
                                            platform::Logger log, int64_t readLimit) {
  ClientConnection& c = *self->connection_;
  c.ws.read_message_max(static_cast<std::uint64_t>(readLimit));
  c.readDeadline.setAfter(kReadWait);
  c.ws.control_callback([&c](ws::frame_type kind, beast::string_view) {
    if (kind == ws::frame_type::pong) c.readDeadline.setAfter(kReadWait);
  });

  beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await c.ws.async_read(buffer, kTuple);
    if (ec) {
      // Only a peer's close with an unexpected status is worth a line.
      if (ec == ws::error::closed) {
        const auto code = c.ws.reason().code;
        if (code != ws::close_code::going_away && code != ws::close_code::abnormal) {
          log.debug().err(platform::Error(closeText(c.ws.reason()))).str("client", self->id()).msg("read error");
        }
      }
      break;
    }
    c.readDeadline.setAfter(kReadWait);
    std::string data = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    auto server = hub.lock();
    if (!server) break;
    try {
      server->handleFrame(self, std::move(data));
    } catch (const std::exception& e) {
      log.error().str("client", self->id()).str("error", e.what()).msg("websocket frame handling failed");
      break;
    }
  }
  c.ws.control_callback();
  if (auto server = hub.lock()) server->unregisterClient(self);
  c.drop();
}

asio::awaitable<void> ClientLoops::writePump(std::shared_ptr<Client> self, platform::Logger log) {
  ClientConnection& c = *self->connection_;
  auto& outbound = self->outbound_;
  auto nextPing = Clock::now() + kPingPeriod;
  while (!c.dropped) {
    // Read before taking: after close() nothing more is queued, so an empty
    // queue then stays empty.
    const bool closed = outbound.closed();
    if (auto frame = outbound.tryReceive()) {
      c.writeDeadline.setAfter(kWriteWait);
      log.debug().str("client", self->id()).i64("msgLen", static_cast<int64_t>((*frame)->size())).msg("writePump sending message");
      c.ws.text(true);
      auto [ec, n] = co_await c.ws.async_write(asio::buffer(**frame), kTuple);
      c.writeDeadline.lift();
      if (ec) {
        if (!c.dropped) log.debug().str("error", ec.message()).str("client", self->id()).msg("write error");
        break;
      }
      continue;
    }
    if (closed) {
      c.writeDeadline.setAfter(kWriteWait);
      co_await c.ws.async_close(ws::close_reason{}, kTuple);
      break;
    }
    if (Clock::now() >= nextPing) {
      nextPing = Clock::now() + kPingPeriod;
      c.writeDeadline.setAfter(kWriteWait);
      auto [ec] = co_await c.ws.async_ping({}, kTuple);
      c.writeDeadline.lift();
      if (ec) break;
      continue;
    }
    c.wake.expires_at(nextPing);
    co_await c.wake.async_wait(kTuple);
  }
  c.drop();
}

}  // namespace orbilune::websocket
