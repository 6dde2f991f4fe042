#pragma once
// Private to pkg/platform/http; brings in Beast. One connection: wait for a
// request, read its header, decide or read the body, run the chain (on a
// worker when a handler runs), write the answer, then the next request or
// the close.
//
// Each waiting step has a deadline that the server's sweep enforces; a
// handler's work has none, but its context ends when the connection closes:
// while a handler runs on a worker the session keeps reading, so a hang-up
// or a reset is seen at once (bytes of a pipelined request are kept for
// after the answer). Between requests the connection gives back what a
// large request made it allocate.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/request_parser.h"

namespace orbilune::platform::http {

struct ServerState;

class Session final : public std::enable_shared_from_this<Session> {
 public:
  Session(ServerState& state, boost::asio::ip::tcp::socket sock);
  ~Session();

  void start();
  // From stop(), once no I/O thread runs any more.
  void close() { closeNow(); }

  // Read from any thread while the server's session table is locked.
  bool overdue(int64_t nowNs) const {
    const int64_t d = deadline_.load(std::memory_order_relaxed);
    return d != 0 && d <= nowNs;
  }
  // When it began waiting for a request; 0 while a request is under way.
  int64_t idleSince() const { return idleSince_.load(std::memory_order_relaxed); }
  std::size_t idleBytes() const { return idleBytes_.load(std::memory_order_relaxed); }
  // Since when it has made no progress that counts: waiting for a request,
  // reading a header, or a body behind its rate. 0 while it makes progress
  // (a body on pace, a handler, a write); may lie ahead of now for a body.
  int64_t stalledSince(int64_t nowNs) const {
    const int64_t t = stalledSince_.load(std::memory_order_relaxed);
    return t <= nowNs ? t : 0;
  }
  // Takes the session out of the next choice (it is being shed).
  void markShed() { stalledSince_.store(0, std::memory_order_relaxed); }

  // Posted to the connection: close it if its deadline has passed, or if it
  // is still stalled.
  void expire();
  void shed();

 private:
  using error_code = boost::system::error_code;

  // Every step of the session runs through here: an exception (say, out of
  // memory) closes this connection rather than unwinding into the I/O thread.
  template <class F>
  void guarded(F&& step);

  void awaitRequest();
  void onFirstBytes(error_code ec, std::size_t n);
  void readHeader();
  void onHeader(error_code ec);
  bool skipBufferedBody();
  void startBody();
  void readBody();
  void onBodyPiece(std::size_t n);
  int64_t behindFrom() const;
  void onBody(error_code ec);
  void refuseBusy();
  void dispatch();
  void watchPeer();
  void onPeerRead(error_code ec, std::size_t n);
  void onHandlerDone();
  void endRequestContext();
  void runChain();
  void write();
  void finishRequest();
  void refuse(std::string_view statusLine);
  void linger();
  void drain();
  void closeNow();
  void handOff(std::shared_ptr<void> slot);

  void setDeadline(std::chrono::milliseconds after);
  void clearDeadline() { deadline_.store(0, std::memory_order_relaxed); }
  std::size_t retainedBytes() const;
  void noteBuffer();

  ServerState& state_;
  boost::asio::ip::tcp::socket sock_;
  boost::beast::flat_buffer buf_;
  std::optional<RequestParser> parser_;
  Ctx ctx_;
  std::string out_;
  std::optional<boost::asio::steady_timer> timer_;
  bool keepAlive_ = true;
  bool head_ = false;
  bool unreadBody_ = false;
  // What the connection waits for; on its strand.
  enum class Phase : uint8_t { idle, header, body, busy };
  Phase phase_ = Phase::busy;
  // The context of the request a worker runs, ended by its cancel when the
  // connection closes; on the strand, like the flags below.
  CancelFunc cancelRequest_;
  bool watching_ = false;     // a read watches the peer while the handler runs
  bool handlerDone_ = false;  // the worker is done with ctx_
  int64_t bodyStart_ = 0;   // when the body's reading began
  uint64_t bodyBytes_ = 0;  // body bytes parsed so far

  // Steady-clock nanoseconds; 0: none. Written on the connection's strand.
  std::atomic<int64_t> deadline_{0};
  std::atomic<int64_t> idleSince_{0};
  std::atomic<int64_t> stalledSince_{0};
  std::atomic<std::size_t> idleBytes_{0};
};

}  // namespace orbilune::platform::http
