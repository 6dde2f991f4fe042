/*
 * Gives blocking calls to a test while one background thread does all the socket work. The public
 * methods start a coroutine on that thread through await and wait for its result, or wait on a
 * condition variable for what the read loop has stored. After the upgrade the read loop puts text
 * frames into the inbox until the connection ends, and then records how it ended. connect has to
 * succeed before frames can be sent or received; the destructor closes the socket and joins the
 * thread.
 */
#include "tests/harness/ws_test_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace orbilune::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct WsTestClient::Impl {
  asio::io_context ioc;
  // Without the guard run() would return as soon as it had nothing to do, before connect had
  // posted its first operation.
  asio::executor_work_guard<asio::io_context::executor_type> work{ioc.get_executor()};
  // Touched only on the I/O thread once connect has started it.
  std::optional<websocket::stream<beast::tcp_stream>> ws;
  // Used by the calling thread in sendText and close, not by the I/O thread, so mu does not cover
  // it. Once true it stays true: Beast allows one write at a time, and a second could overlap the
  // first.
  bool writeStuck = false;  // a timed-out write may still be in flight

  mutable std::mutex mu;  // guards the members below, written by the read loop
  std::condition_variable changed;
  std::deque<std::string> inbox;
  bool ended = false;
  std::optional<uint16_t> code;
  std::string reason;
  int status = 0;
  std::string body;

  std::thread thread;  // last: joined before the state above goes

  // Members are built in order of declaration, so the context and all the state exist before the
  // thread starts to run.
  Impl() : thread([this] { ioc.run(); }) {}
  ~Impl() {
    // Drop the connection on its own thread, then stop that thread.
    asio::post(ioc, [this] {
      if (ws) {
        beast::error_code ec;
        beast::get_lowest_layer(*ws).socket().close(ec);
      }
      ioc.stop();
    });
    thread.join();
  }

  // After a close handshake, whoever began it, reason() is the peer's frame.
  void finish(bool closeHandshake) {
    {
      // Both the read loop and close() can end up here for one connection. The first recorded code
      // is kept, and a drop leaves it unset while still marking the end.
      std::lock_guard lk(mu);
      ended = true;
      if (closeHandshake && !code) {
        code = static_cast<uint16_t>(ws->reason().code);
        reason = std::string(ws->reason().reason.data(), ws->reason().reason.size());
      }
    }
    changed.notify_all();
  }

  // Takes whole messages, each into a fresh buffer. Binary ones are read and thrown away, so they
  // never reach receiveText.
  asio::awaitable<void> readLoop() {
    for (;;) {
      beast::flat_buffer buffer;
      auto [ec, n] = co_await ws->async_read(buffer, asio::as_tuple(asio::use_awaitable));
      if (ec) {
        // error::closed means that a close handshake took place; any other error is a drop, for
        // which no code is stored.
        finish(ec == websocket::error::closed);
        co_return;
      }
      if (ws->got_text()) {
        std::lock_guard lk(mu);
        inbox.push_back(beast::buffers_to_string(buffer.data()));
      }
      changed.notify_all();
    }
  }

  // Yields an empty string on success and otherwise the reason. The arguments are taken by value
  // because the coroutine may go on after the caller has stopped waiting.
  asio::awaitable<std::string> connect(uint16_t port, std::string target, WsConnectOptions options) {
    ws.emplace(ioc);
    auto& tcpLayer = beast::get_lowest_layer(*ws);
    // One timer, set once, covers both the TCP connect and the upgrade.
    tcpLayer.expires_after(options.timeout);
    auto [cec] = co_await tcpLayer.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                                 asio::as_tuple(asio::use_awaitable));
    if (cec) co_return "connect: " + cec.message();

    // Runs while the upgrade request is built. set() replaces a field of the same name, so an
    // entry in headers overrides an earlier Origin.
    ws->set_option(websocket::stream_base::decorator([options](websocket::request_type& req) {
      if (options.origin) req.set(beast::http::field::origin, *options.origin);
      for (const auto& [k, v] : options.headers) req.set(k, v);
    }));
    websocket::response_type res;
    const std::string host = options.host.empty() ? "127.0.0.1:" + std::to_string(port) : options.host;
    auto [hec] = co_await ws->async_handshake(res, host, target, asio::as_tuple(asio::use_awaitable));
    {
      // Stored before the error is looked at, so the status and body of a refusal such as 403 can
      // still be read afterwards.
      std::lock_guard lk(mu);
      status = static_cast<int>(res.result_int());
      body = res.body();
    }
    if (hec) {
      co_return "upgrade refused with status " + std::to_string(res.result_int()) + ": " + hec.message() +
                (res.body().empty() ? "" : " " + res.body());
    }
    // Upgraded: frames may wait as long as the test likes.
    tcpLayer.expires_never();
    ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // Started only after the upgrade, since the handshake has to read its answer from the same
    // stream.
    asio::co_spawn(ioc, readLoop(), asio::detached);
    co_return "";
  }

  // Runs op on the I/O thread and blocks the caller, so it must not be called from that thread.
  // nullopt means that the deadline passed: the operation is not cancelled and may still finish
  // later, so whatever it uses has to outlive this call.
  template <class T>
  std::optional<T> await(asio::awaitable<T> op, std::chrono::milliseconds deadline) {
    auto fut = asio::co_spawn(ioc, std::move(op), asio::use_future);
    if (fut.wait_for(deadline) != std::future_status::ready) return std::nullopt;
    return fut.get();
  }
};

WsTestClient::WsTestClient() : impl_(std::make_unique<Impl>()) {}
WsTestClient::~WsTestClient() = default;

::testing::AssertionResult WsTestClient::connect(uint16_t port, std::string_view target,
                                                 const WsConnectOptions& options) {
  // The wait is twice the timeout, 10 s for the default 5 s, so that the coroutine's own timer
  // fires first and its more exact message is reported.
  auto failure = impl_->await(impl_->connect(port, std::string(target), options), options.timeout * 2);
  if (!failure) return ::testing::AssertionFailure() << "no connection within " << options.timeout.count() << " ms";
  if (!failure->empty()) return ::testing::AssertionFailure() << *failure;
  return ::testing::AssertionSuccess();
}

int WsTestClient::handshakeStatus() const {
  std::lock_guard lk(impl_->mu);
  return impl_->status;
}

std::string WsTestClient::handshakeBody() const {
  std::lock_guard lk(impl_->mu);
  return impl_->body;
}

bool WsTestClient::sendText(std::string_view text, std::chrono::milliseconds deadline) {
  if (impl_->writeStuck) return false;
  // The lambda captures nothing: impl and the text are parameters, which are kept in the coroutine
  // itself. The frame therefore stays valid for a write that outlasts the deadline.
  auto op = [](Impl* impl, std::string frame) -> asio::awaitable<bool> {
    if (!impl->ws || !impl->ws->is_open()) co_return false;
    impl->ws->text(true);
    auto [ec, n] = co_await impl->ws->async_write(asio::buffer(frame), asio::as_tuple(asio::use_awaitable));
    co_return !ec;
  };
  auto sent = impl_->await(op(impl_.get(), std::string(text)), deadline);
  // No value means a timeout, not a failed write; a failed write yields false and leaves the flag
  // alone.
  if (!sent) impl_->writeStuck = true;
  return sent.value_or(false);
}

std::optional<std::string> WsTestClient::receiveText(std::chrono::milliseconds deadline) {
  std::unique_lock lk(impl_->mu);
  // The end of the connection wakes the wait too, so a test does not sit out the deadline on a
  // dead connection.
  impl_->changed.wait_for(lk, deadline, [&] { return !impl_->inbox.empty() || impl_->ended; });
  // The inbox is checked before the end is considered, so frames that arrived before the close are
  // still handed out.
  if (impl_->inbox.empty()) return std::nullopt;
  std::string text = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  return text;
}

bool WsTestClient::waitClosed(std::chrono::milliseconds deadline) {
  std::unique_lock lk(impl_->mu);
  // Returns the predicate's value at the deadline, so a deadline of 0 ms simply asks whether it
  // has ended.
  return impl_->changed.wait_for(lk, deadline, [&] { return impl_->ended; });
}

std::optional<uint16_t> WsTestClient::closeCode() const {
  std::lock_guard lk(impl_->mu);
  return impl_->code;
}

std::string WsTestClient::closeReason() const {
  std::lock_guard lk(impl_->mu);
  return impl_->reason;
}

void WsTestClient::close(uint16_t code, std::chrono::milliseconds deadline) {
  if (impl_->writeStuck) return;
  auto op = [](Impl* impl, uint16_t code) -> asio::awaitable<bool> {
    if (!impl->ws || !impl->ws->is_open()) co_return false;
    auto [ec] = co_await impl->ws->async_close(websocket::close_code(code), asio::as_tuple(asio::use_awaitable));
    // Marks the end here as well, even when the close failed, whether or not the read loop has
    // noticed it yet.
    impl->finish(!ec);
    co_return !ec;
  };
  if (!impl_->await(op(impl_.get(), code), deadline)) impl_->writeStuck = true;
  // Has its own full deadline, so close() can take up to twice the given time: 10 s with the
  // default.
  waitClosed(deadline);
}

}  // namespace orbilune::testing
