#include "pkg/platform/http/server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "pkg/platform/background.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/ws_upgrade.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

// The server's access to a Ctx's request side and its reset.
struct Wire {
  static void reset(Ctx& c) { c.reset(); }
  static void setPeer(Ctx& c, std::string addr, bool loopback, Context ctx) {
    c.remoteAddr_ = std::move(addr);
    c.loopback_ = loopback;
    c.context_ = std::move(ctx);
  }
  static void setRequestLine(Ctx& c, std::string_view method, std::string_view target) {
    c.method_.assign(method);
    c.target_.assign(target);
    const std::string_view t = c.target_;
    const auto q = t.find('?');
    c.path_ = t.substr(0, q);
    c.query_ = q == std::string_view::npos ? std::string_view() : t.substr(q + 1);
  }
  static std::string_view target(const Ctx& c) { return c.target_; }
  static void addHeader(Ctx& c, std::string_view name, std::string_view value) { c.reqHeaders_.add(name, value); }
  static const Ctx::Fields& requestHeaders(const Ctx& c) { return c.reqHeaders_; }
  static const Ctx::Fields& responseHeaders(const Ctx& c) { return c.resHeaders_; }
  static std::string& body(Ctx& c) { return c.body_; }
  static const Route* route(const Ctx& c) { return c.route_; }
  static std::optional<Error>& verdict(Ctx& c) { return c.verdict_; }
  // The answer when even the error handler failed.
  static void internalError(Ctx& c) {
    c.committed_ = true;
    c.status_ = 500;
    c.resHeaders_.set("Content-Type", "application/json; charset=UTF-8");
    c.resBody_ = messageJson("Internal Server Error");
  }
};

namespace {

constexpr std::size_t kHeaderLimit = 64 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr auto kLinger = std::chrono::seconds(2);
// A declared length is only a claim; memory follows the bytes that arrive.
constexpr std::uint64_t kBodyReserve = 1024 * 1024;
constexpr auto kAcceptDelayMin = std::chrono::milliseconds(5);
constexpr std::chrono::milliseconds kAcceptDelayMax = std::chrono::seconds(1);

error_code outOfMemory() { return make_error_code(boost::system::errc::not_enough_memory); }

// Parser callbacks report a failed allocation as an error, so the read ends
// with it instead of unwinding through Beast's operation.
template <class F>
void guardAlloc(error_code& ec, F&& f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    ec = outOfMemory();
  }
}

// Feeds the request straight into the connection's Ctx, so no message
// object or field list is built per request.
class RequestParser final : public bhttp::basic_parser<true> {
 public:
  explicit RequestParser(Ctx& c) : ctx_(c) {}
  int version() const { return version_; }
  bool expectsContinue() const { return expectContinue_; }
  // Body bytes parsed from now on are dropped.
  void skipBody() { skip_ = true; }

 private:
  void on_request_impl(bhttp::verb, beast::string_view method, beast::string_view target, int version,
                       error_code& ec) override {
    guardAlloc(ec, [&] { Wire::setRequestLine(ctx_, method, target); });
    version_ = version;
  }
  void on_response_impl(int, beast::string_view, int, error_code&) override {}
  void on_field_impl(bhttp::field f, beast::string_view name, beast::string_view value, error_code& ec) override {
    guardAlloc(ec, [&] { Wire::addHeader(ctx_, name, value); });
    if (f == bhttp::field::expect && platform::equalFoldAscii(value, "100-continue")) expectContinue_ = true;
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override {
    // Reserving the whole declared length would let a header alone claim
    // hundreds of MiB per connection.
    if (length && !skip_) {
      guardAlloc(ec, [&] { Wire::body(ctx_).reserve(static_cast<std::size_t>(std::min(*length, kBodyReserve))); });
    }
  }
  std::size_t on_body_impl(beast::string_view s, error_code& ec) override {
    if (!skip_) guardAlloc(ec, [&] { Wire::body(ctx_).append(s.data(), s.size()); });
    return s.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view s, error_code& ec) override {
    if (!skip_) guardAlloc(ec, [&] { Wire::body(ctx_).append(s.data(), s.size()); });
    return s.size();
  }
  void on_finish_impl(error_code&) override {}

  Ctx& ctx_;
  int version_ = 11;
  bool expectContinue_ = false;
  bool skip_ = false;
};

bool bodyless(int status) { return status / 100 == 1 || status == 204 || status == 304; }

void appendNumber(std::string& out, uint64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

}  // namespace

class Session;

struct Server::Impl {
  Impl(const Router& r, ServerOptions o);

  void accept();
  void onAccept(error_code ec, tcp::socket sock);
  void acceptLater(std::string_view reason);
  void runIo();
  void add(const std::shared_ptr<Session>& s);
  void remove(Session* s);

  const Router& router;
  ServerOptions opts;
  std::atomic<bool> stopping{false};
  int port = 0;  // set by listen(), before any thread runs

  std::mutex sessionsMu;  // guards sessions
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  std::mutex stateMu;  // guards started, stopped
  std::condition_variable stoppedCv;
  bool started = false;
  bool stopped = false;

  std::unique_ptr<UpgradeHook> hook;
  Context root = Context::Background();
  CancelFunc cancelRoot;

  // Destruction order matters: the pool's leftover jobs and the acceptor go
  // before the io_context, and sessions dying with it still find sessionsMu.
  net::io_context ioc;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  tcp::acceptor acceptor;
  net::steady_timer acceptTimer;  // on the acceptor's strand
  std::chrono::milliseconds acceptDelay{0};  // the back-off while accept fails
  WorkerPool pool;
  std::vector<std::thread> threads;
};

class Session final : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Impl& srv, tcp::socket sock) : srv_(srv), sock_(std::move(sock)) {}
  ~Session() { srv_.remove(this); }

  void start() {
    error_code ec;
    sock_.set_option(tcp::no_delay(true), ec);
    const auto ep = sock_.remote_endpoint(ec);
    auto addr = ep.address();
    if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = net::ip::make_address_v4(net::ip::v4_mapped, addr.to_v6());
    Wire::setPeer(ctx_, addr.to_string(), addr.is_loopback(), srv_.root);
    net::dispatch(sock_.get_executor(), [self = shared_from_this()] { self->guarded([&] { self->readHeader(); }); });
  }

  // From stop(), once no I/O thread runs any more.
  void close() { closeNow(); }

 private:
  // Every step of the session runs through here: an exception (say, out of
  // memory) closes this connection rather than unwinding into the I/O thread.
  template <class F>
  void guarded(F&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      srv_.opts.logger.error().str("error", e.what()).msg("http: connection failed");
      closeNow();
    } catch (...) {
      srv_.opts.logger.error().msg("http: connection failed");
      closeNow();
    }
  }

  void readHeader() {
    if (srv_.stopping) return closeNow();
    Wire::reset(ctx_);
    parser_.emplace(ctx_);
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(boost::none);  // the route's rule applies once the header is in
    unreadBody_ = false;
    bhttp::async_read_header(sock_, buf_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      self->guarded([&] { self->onHeader(ec); });
    });
  }

  void onHeader(error_code ec) {
    if (ec) {
      if (ec == bhttp::error::header_limit) return refuse("431 Request Header Fields Too Large");
      if (ec == outOfMemory()) {
        srv_.opts.logger.error().msg("http: out of memory reading a request header");
        return closeNow();
      }
      const bool malformed = ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
                             ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
      if (malformed) return refuse("400 Bad Request");
      return closeNow();  // the peer went away
    }

    RequestParser& p = *parser_;
    keepAlive_ = p.keep_alive();
    head_ = ctx_.method() == "HEAD";

    const bool admitted = srv_.router.route(ctx_);
    if (admitted && srv_.hook && p.upgrade() && ctx_.method() == "GET" && ctx_.path() == srv_.hook->path) {
      return handOff();
    }

    const Route* route = Wire::route(ctx_);
    const int64_t limit = route && route->bodyLimit() ? *route->bodyLimit() : srv_.opts.bodyLimit;
    auto& verdict = Wire::verdict(ctx_);
    const auto declared = p.content_length();
    const bool tooLarge = declared && *declared > static_cast<uint64_t>(limit);
    if (tooLarge && !verdict) verdict = ErrRequestEntityTooLarge();
    if (p.is_done()) return dispatch();
    if (verdict) {
      // Refused before its body: the body is never stored. If it is already
      // here in full it is skipped and the connection stays; otherwise the
      // answer goes now and the connection closes.
      if (tooLarge || !skipBufferedBody()) {
        unreadBody_ = true;
        keepAlive_ = false;
      }
      return dispatch();
    }

    p.body_limit(static_cast<uint64_t>(limit));
    if (p.expectsContinue()) {
      net::async_write(sock_, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](error_code ec, std::size_t) {
                         if (ec) return self->closeNow();
                         self->guarded([&] { self->readBody(); });
                       });
      return;
    }
    readBody();
  }

  // Parses the rest of the request from what was already read, dropping the
  // body; true when the request ended there.
  bool skipBufferedBody() {
    RequestParser& p = *parser_;
    p.skipBody();
    p.eager(true);
    while (!p.is_done() && buf_.size() > 0) {
      error_code ec;
      const std::size_t used = p.put(buf_.data(), ec);
      buf_.consume(used);
      if (ec || used == 0) break;
    }
    return p.is_done();
  }

  void readBody() {
    bhttp::async_read(sock_, buf_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      self->guarded([&] { self->onBody(ec); });
    });
  }

  void onBody(error_code ec) {
    if (ec == bhttp::error::body_limit) {
      Wire::verdict(ctx_) = ErrRequestEntityTooLarge();
      unreadBody_ = true;
      keepAlive_ = false;
    } else if (ec == outOfMemory()) {
      srv_.opts.logger.error().u64("read", Wire::body(ctx_).size()).msg("http: out of memory reading a request body");
      std::string().swap(Wire::body(ctx_));
      Wire::verdict(ctx_) = httpError(503, "Service Unavailable");
      unreadBody_ = true;
      keepAlive_ = false;
    } else if (ec) {
      return closeNow();
    }
    dispatch();
  }

  void dispatch() {
    if (Wire::verdict(ctx_)) {
      // Decided before any handler: answer here, no worker needed.
      runChain();
      return write();
    }
    srv_.pool.post([self = shared_from_this()] {
      self->runChain();
      net::post(self->sock_.get_executor(), [self] { self->guarded([&] { self->write(); }); });
    });
  }

  void runChain() {
    try {
      srv_.router.serve(ctx_);
    } catch (const std::exception& e) {
      srv_.opts.logger.error().str("error", e.what()).msg("http: request failed outside recovery");
      Wire::internalError(ctx_);
    } catch (...) {
      srv_.opts.logger.error().msg("http: request failed outside recovery");
      Wire::internalError(ctx_);
    }
  }

  void write() {
    const int status = ctx_.status();
    const std::string& body = ctx_.responseBody();
    const bool noBody = bodyless(status);

    out_.clear();
    out_ += "HTTP/1.1 ";
    appendNumber(out_, static_cast<uint64_t>(status));
    out_ += ' ';
    const auto known = bhttp::int_to_status(static_cast<unsigned>(status));
    if (known != bhttp::status::unknown) {
      const auto reason = bhttp::obsolete_reason(known);
      out_.append(reason.data(), reason.size());
    }
    out_ += "\r\n";
    const auto& headers = Wire::responseHeaders(ctx_);
    for (std::size_t i = 0; i < headers.used; ++i) {
      const auto& [name, value] = headers.slots[i];
      if (platform::equalFoldAscii(name, "Content-Length")) continue;
      if (platform::equalFoldAscii(name, "Connection")) {
        if (platform::equalFoldAscii(value, "close")) keepAlive_ = false;
        continue;
      }
      out_ += name;
      out_ += ": ";
      out_ += value;
      out_ += "\r\n";
    }
    if (!noBody) {
      out_ += "Content-Length: ";
      appendNumber(out_, body.size());
      out_ += "\r\n";
    }
    if (!keepAlive_ || srv_.stopping) {
      keepAlive_ = false;
      out_ += "Connection: close\r\n";
    } else if (parser_->version() < 11) {
      out_ += "Connection: keep-alive\r\n";
    }
    out_ += "\r\n";

    const bool sendBody = !noBody && !head_ && !body.empty();
    const std::array<net::const_buffer, 2> bufs{net::buffer(out_),
                                                sendBody ? net::buffer(body) : net::const_buffer()};
    net::async_write(sock_, bufs, [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->closeNow();
      self->guarded([&] {
        if (!self->keepAlive_) return self->unreadBody_ ? self->linger() : self->closeNow();
        self->readHeader();
      });
    });
  }

  // A reply the frame gives without a Ctx (unparseable request), then close.
  void refuse(std::string_view statusLine) {
    out_.clear();
    out_ += "HTTP/1.1 ";
    out_ += statusLine;
    out_ += "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    net::async_write(sock_, net::buffer(out_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->closeNow();
      self->guarded([&] { self->linger(); });
    });
  }

  // Closing with unread request bytes would reset the connection and could
  // discard the reply before the client reads it; drain for a moment first.
  void linger() {
    error_code ec;
    sock_.shutdown(tcp::socket::shutdown_send, ec);
    timer_.emplace(sock_.get_executor());
    timer_->expires_after(kLinger);
    timer_->async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->closeNow();
    });
    drain();
  }

  void drain() {
    buf_.clear();
    sock_.async_read_some(buf_.prepare(64 * 1024), [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) {
        self->timer_->cancel();
        return self->closeNow();
      }
      self->guarded([&] { self->drain(); });
    });
  }

  void closeNow() {
    error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
    sock_.close(ec);
  }

  void handOff() {
    RequestParser& p = *parser_;
    UpgradeRequest req;
    req.method_string(ctx_.method());
    req.target(Wire::target(ctx_));
    req.version(p.version());
    const auto& headers = Wire::requestHeaders(ctx_);
    for (std::size_t i = 0; i < headers.used; ++i) req.insert(headers.slots[i].name, headers.slots[i].value);
    srv_.hook->accept(beast::tcp_stream(std::move(sock_)), std::move(req));
  }

  Server::Impl& srv_;
  tcp::socket sock_;
  beast::flat_buffer buf_;
  std::optional<RequestParser> parser_;
  Ctx ctx_;
  std::string out_;
  std::optional<net::steady_timer> timer_;
  bool keepAlive_ = true;
  bool head_ = false;
  bool unreadBody_ = false;
};

namespace {
std::size_t ioThreadCount(std::size_t asked) {
  if (asked > 0) return asked;
  // Half the cores: the client (the app, a load generator) and the workers
  // share the machine, and a thread per core raised the tail latency.
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores / 2, 1, 8);
}
}  // namespace

Server::Impl::Impl(const Router& r, ServerOptions o)
    : router(r),
      opts(std::move(o)),
      ioc(static_cast<int>(ioThreadCount(opts.ioThreads))),
      acceptor(net::make_strand(ioc)),
      acceptTimer(acceptor.get_executor()),
      pool(opts.workerThreads) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  root = std::move(ctx);
  cancelRoot = std::move(cancel);
}

void Server::Impl::accept() {
  acceptor.async_accept(net::make_strand(ioc),
                        [this](error_code ec, tcp::socket sock) { onAccept(ec, std::move(sock)); });
}

void Server::Impl::onAccept(error_code ec, tcp::socket sock) {
  if (stopping || !acceptor.is_open()) return;
  if (ec) return acceptLater(ec.message());
  try {
    auto s = std::make_shared<Session>(*this, std::move(sock));
    add(s);
    s->start();
  } catch (const std::exception& e) {
    return acceptLater(e.what());
  }
  acceptDelay = {};
  accept();
}

// Accept fails mostly for want of descriptors or memory, and keeps failing at
// once while that lasts: retrying straight away would spin and flood the log.
void Server::Impl::acceptLater(std::string_view reason) {
  acceptDelay = acceptDelay.count() == 0 ? kAcceptDelayMin : std::min(acceptDelay * 2, kAcceptDelayMax);
  opts.logger.warn().str("error", reason).i64("retry_ms", acceptDelay.count()).msg("http: accept failed");
  acceptTimer.expires_after(acceptDelay);
  acceptTimer.async_wait([this](error_code ec) {
    if (ec || stopping || !acceptor.is_open()) return;
    accept();
  });
}

// A handler's exception must cost at most its connection, never the thread
// (and with it the process); run() may simply be entered again.
void Server::Impl::runIo() {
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

void Server::Impl::add(const std::shared_ptr<Session>& s) {
  std::lock_guard lk(sessionsMu);
  sessions.emplace(s.get(), s);
}

void Server::Impl::remove(Session* s) {
  std::lock_guard lk(sessionsMu);
  sessions.erase(s);
}

Server::Server(const Router& router, ServerOptions options)
    : impl_(std::make_unique<Impl>(router, std::move(options))) {}

Server::~Server() { stop(); }

Result<void> Server::listen(std::string_view host, int port) {
  std::string h(host.empty() ? "0.0.0.0" : host);
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  const std::string where = fmt::format("listen tcp {}:{}", host, port);

  error_code ec;
  tcp::resolver resolver(impl_->ioc);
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

  auto& a = impl_->acceptor;
  auto failed = [&](std::string_view op) {
    error_code ignored;
    a.close(ignored);
    return fail(fmt::format("{}: {}: {}", where, op, ec.message()));
  };
  if (a.open(ep.protocol(), ec); ec) return failed("socket");
  a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (a.bind(ep, ec); ec) return failed("bind");
  if (a.listen(net::socket_base::max_listen_connections, ec); ec) return failed("listen");
  impl_->port = a.local_endpoint(ec).port();
  return {};
}

int Server::port() const { return impl_->port; }

void Server::start() {
  {
    std::lock_guard lk(impl_->stateMu);
    if (impl_->started || impl_->stopped) return;
    impl_->started = true;
  }
  impl_->work.emplace(impl_->ioc.get_executor());
  if (impl_->acceptor.is_open()) {
    net::post(impl_->acceptor.get_executor(), [impl = impl_.get()] { impl->accept(); });
  }
  const std::size_t n = ioThreadCount(impl_->opts.ioThreads);
  for (std::size_t i = 0; i < n; ++i) impl_->threads.emplace_back([impl = impl_.get()] { impl->runIo(); });
}

void Server::run() {
  start();
  std::unique_lock lk(impl_->stateMu);
  impl_->stoppedCv.wait(lk, [&] { return impl_->stopped; });
}

void Server::stop() {
  {
    std::lock_guard lk(impl_->stateMu);
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  Impl& impl = *impl_;
  impl.stopping = true;
  net::post(impl.acceptor.get_executor(), [&impl] {
    error_code ec;
    impl.acceptor.close(ec);
    impl.acceptTimer.cancel();
  });
  impl.cancelRoot();
  // Handlers see their context cancelled; wait for them, then for the I/O.
  impl.pool.shutdown();
  impl.work.reset();
  impl.ioc.stop();
  for (auto& t : impl.threads) {
    if (t.joinable()) t.join();
  }
  impl.threads.clear();

  // Nothing runs on the io_context now, so its sockets may be closed from here.
  error_code ec;
  impl.acceptor.close(ec);
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lk(impl.sessionsMu);
    for (auto& [raw, weak] : impl.sessions) {
      if (auto s = weak.lock()) open.push_back(std::move(s));
    }
  }
  // Outside the lock: dropping the last reference removes the session.
  for (auto& s : open) s->close();
  open.clear();
  impl.stoppedCv.notify_all();
}

void setUpgradeHook(Server& server, std::unique_ptr<UpgradeHook> hook) { server.impl_->hook = std::move(hook); }

}  // namespace orbilune::platform::http
