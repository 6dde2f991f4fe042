#pragma once
// Private to pkg/platform/http; brings in Beast. One connection: read a
// header, decide or read the body, run the chain (on a worker when a handler
// runs), write the answer, then the next request or the close.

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

 private:
  using error_code = boost::system::error_code;

  // Every step of the session runs through here: an exception (say, out of
  // memory) closes this connection rather than unwinding into the I/O thread.
  template <class F>
  void guarded(F&& step);

  void readHeader();
  void onHeader(error_code ec);
  bool skipBufferedBody();
  void readBody();
  void onBody(error_code ec);
  void dispatch();
  void runChain();
  void write();
  void refuse(std::string_view statusLine);
  void linger();
  void drain();
  void closeNow();
  void handOff();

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
};

}  // namespace orbilune::platform::http
