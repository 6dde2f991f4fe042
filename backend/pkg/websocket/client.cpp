#include "pkg/websocket/client.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include "pkg/platform/text.h"
#include "pkg/websocket/client_connection.h"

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
// The frames one turn of the write loop takes from the queue.
constexpr std::size_t kBatchFrames = 64;

// writeDirect's bounds: frames per send, and the bytes a send and the
// socket's unsent or unacknowledged ones may come to. Far below the send
// buffer the kernel keeps for every socket, so such a send is taken whole,
// and far below Beast's fragment size, so a frame is framed as Beast would.
constexpr std::size_t kDirectFrames = 32;
constexpr std::size_t kDirectBytes = 2048;

int nativeSocket(ClientConnection& c) { return beast::get_lowest_layer(c.ws).socket().native_handle(); }

// A server's text frame: FIN and opcode 1, no mask, the shortest length form.
std::size_t textFrameHeader(std::size_t size, std::array<unsigned char, 4>& head) {
  head[0] = 0x81;
  if (size < 126) {
    head[1] = static_cast<unsigned char>(size);
    return 2;
  }
  head[1] = 126;
  head[2] = static_cast<unsigned char>(size >> 8);
  head[3] = static_cast<unsigned char>(size & 0xff);
  return 4;
}

void setCork(ClientConnection& c, bool on) {
  const int value = on ? 1 : 0;
  ::setsockopt(nativeSocket(c), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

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
  static asio::awaitable<void> readPump(std::shared_ptr<Client> self, std::weak_ptr<ClientHub> hub,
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
  asio::post(connection_->ws.get_executor(), [self = shared_from_this()] { self->onWake(); });
}

void Client::onWake() {
  wakePosted_.store(false, std::memory_order_release);
  if (!writeDirect()) connection_->wake.cancel();
}

bool Client::tryQueue(std::shared_ptr<const std::string> frame, bool& wake) {
  if (!outbound_.trySend(std::move(frame))) return false;
  wake = !wakePosted_.exchange(true, std::memory_order_acq_rel);
  return true;
}

void WriterWakes::add(std::vector<std::shared_ptr<Client>> clients) {
  if (clients.empty()) return;
  std::unique_lock lk(mu_);
  // A client is in one wake-up list at a time (its flag), so lists join.
  if (waiting_.empty()) {
    waiting_ = std::move(clients);
  } else {
    waiting_.insert(waiting_.end(), std::make_move_iterator(clients.begin()), std::make_move_iterator(clients.end()));
  }
  if (running_ == 0) startWaiting(lk);
}

void WriterWakes::startWaiting(std::unique_lock<std::mutex>& lk) {
  if (waiting_.empty()) return;
  // A few tasks take slices of kPerSlice members until none is left: enough
  // to keep several I/O threads writing, few enough that waking them and
  // switching between them stays a small part of the writes.
  constexpr std::size_t kPerSlice = 32;
  constexpr std::size_t kMaxTasks = 4;
  struct Run {
    std::vector<std::shared_ptr<Client>> clients;
    std::atomic<std::size_t> next{0};
  };
  auto run = std::make_shared<Run>();
  run->clients = std::move(waiting_);
  waiting_.clear();
  const std::size_t tasks = std::min(kMaxTasks, (run->clients.size() + kPerSlice - 1) / kPerSlice);
  running_ = tasks;
  lk.unlock();
  auto& ioc = static_cast<asio::io_context&>(asio::query(run->clients.front()->connection_->ws.get_executor(),
                                                         asio::execution::context));
  for (std::size_t t = 0; t < tasks; ++t) {
    asio::post(ioc, [self = shared_from_this(), run] {
      const std::size_t size = run->clients.size();
      for (std::size_t from; (from = run->next.fetch_add(kPerSlice, std::memory_order_relaxed)) < size;) {
        for (std::size_t i = from; i < std::min(size, from + kPerSlice); ++i) {
          const auto& client = run->clients[i];
          asio::dispatch(client->connection_->ws.get_executor(), [client] { client->onWake(); });
        }
      }
      self->taskDone();
    });
  }
}

void WriterWakes::taskDone() {
  std::unique_lock lk(mu_);
  if (--running_ == 0) startWaiting(lk);
}

// A broadcast's cost is mostly each member's write: here, on the strand
// while the write loop sleeps, the queued frames leave in one non-blocking
// send with no trip through the loop. Only while the socket's send queue is
// nearly empty and the frames are small, where the kernel takes a send whole;
// anything else (a slow member, a large frame, a closing queue, a peer that
// sent a control frame) is left to the loop. So a send is all or nothing and
// never leaves half a frame for Beast's writes to follow. True when nothing
// is left for the loop.
bool Client::writeDirect() {
  ClientConnection& c = *connection_;
  if (c.dropped) return true;
  if (!c.writerIdle || c.directOff) return false;
  const int fd = nativeSocket(c);
  std::array<std::array<unsigned char, 4>, kDirectFrames> heads{};
  std::array<iovec, 2 * kDirectFrames> iov{};
  for (;;) {
    if (c.taken.empty() && (outbound_.closed() || outbound_.tryReceiveSome(c.taken, kDirectFrames) == 0)) {
      return !outbound_.closed();
    }
    int unsent = 0;
    if (::ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent < 0) return false;
    std::size_t bytes = static_cast<std::size_t>(unsent);
    std::size_t n = 0;
    for (; n < c.taken.size() && n < kDirectFrames; ++n) {
      const std::string& frame = *c.taken[n];
      const std::size_t headSize = textFrameHeader(frame.size(), heads[n]);
      if (bytes + headSize + frame.size() > kDirectBytes) break;
      bytes += headSize + frame.size();
      iov[2 * n] = {heads[n].data(), headSize};
      iov[2 * n + 1] = {const_cast<char*>(frame.data()), frame.size()};
    }
    if (n == 0) return false;
    const std::size_t want = bytes - static_cast<std::size_t>(unsent);
    msghdr msg{};
    msg.msg_iov = iov.data();
    msg.msg_iovlen = 2 * n;
    const ssize_t sent = ::sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (sent != static_cast<ssize_t>(want)) {
      // Gone, or (under the kernel's memory pressure) a part taken: the
      // stream cannot go on either way.
      const std::string why = sent < 0 ? std::string(std::strerror(errno)) : "partial send";
      c.log.debug().str("error", why).str("client", id()).msg("write error");
      c.taken.clear();
      c.drop();
      return true;
    }
    c.taken.erase(c.taken.begin(), c.taken.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

void Client::closeConnection() {
  asio::post(connection_->ws.get_executor(), [self = shared_from_this()] { self->connection_->drop(); });
}

void Client::start(std::weak_ptr<ClientHub> hub) {
  auto self = shared_from_this();
  auto& c = *connection_;
  const auto executor = c.ws.get_executor();
  platform::Logger log;
  int64_t readLimit = ClientHub::kDefaultMaxMessageSize;
  if (auto h = hub.lock()) {
    log = h->logger();
    readLimit = h->maxMessageSize();
  }
  c.log = log;
  asio::co_spawn(executor, watchDeadline(self, c, c.readDeadline), asio::detached);
  asio::co_spawn(executor, watchDeadline(self, c, c.writeDeadline), asio::detached);
  asio::co_spawn(executor, ClientLoops::readPump(self, std::move(hub), log, readLimit), asio::detached);
  asio::co_spawn(executor, ClientLoops::writePump(self, log), asio::detached);
}

asio::awaitable<void> ClientLoops::readPump(std::shared_ptr<Client> self, std::weak_ptr<ClientHub> hub,
                                            platform::Logger log, int64_t readLimit) {
  ClientConnection& c = *self->connection_;
  c.ws.read_message_max(static_cast<std::uint64_t>(readLimit));
  c.readDeadline.setAfter(kReadWait);
  c.ws.control_callback([&c](ws::frame_type kind, beast::string_view) {
    if (kind == ws::frame_type::pong) {
      c.readDeadline.setAfter(kReadWait);
    } else {
      c.directOff = true;  // Beast writes the answer next
    }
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
  std::vector<std::shared_ptr<const std::string>> batch;
  while (!c.dropped) {
    // Read before taking: after close() nothing more is queued, so an empty
    // queue then stays empty.
    const bool closed = outbound.closed();
    batch.clear();
    if (!c.taken.empty()) {
      batch.swap(c.taken);
    } else {
      outbound.tryReceiveSome(batch, kBatchFrames);
    }
    if (!batch.empty()) {
      // Frames that waited together leave together: while corked each write
      // only appends to the socket's buffer, and the uncork sends them in
      // as few segments as fit, which is most of a broadcast's cost.
      const bool cork = batch.size() > 1;
      if (cork) setCork(c, true);
      boost::system::error_code ec;
      for (const auto& frame : batch) {
        c.writeDeadline.setAfter(kWriteWait);
        c.ws.text(true);
        auto [e, n] = co_await c.ws.async_write(asio::buffer(*frame), kTuple);
        if (e) {
          ec = e;
          break;
        }
      }
      if (cork) setCork(c, false);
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
    c.writerIdle = true;
    co_await c.wake.async_wait(kTuple);
    c.writerIdle = false;
  }
  c.drop();
}

}  // namespace orbilune::websocket
