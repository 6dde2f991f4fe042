#include "pkg/platform/http/session.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include "pkg/platform/host.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/server_state.h"
#include "pkg/platform/http/wire.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// What an idle connection may keep for its next request; a request that
// made it allocate more gives the rest back before the wait.
constexpr std::size_t kKeepBytes = 8 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr auto kLinger = std::chrono::seconds(2);
constexpr std::string_view kRetryAfterSeconds = "5";

const Error& badRequest() {
  static const Error e = httpError(400, "Bad Request");
  return e;
}

const Error& forbidden() {
  static const Error e = httpError(403, "Forbidden");
  return e;
}

// A header whose framing could be read two ways, or that names no single
// valid host, is refused before any route sees it.
const Error* framingRefusal(const RequestParser& p, const Ctx& c) {
  if (p.unsupportedTransferEncoding() || p.hostFields() > 1) return &badRequest();
  if (p.hostFields() == 0) {
    if (p.version() >= 11) return &badRequest();
  } else if (!isHostPort(c.header("Host").value_or(""))) {
    return &badRequest();
  }
  if (p.originFields() > 1) return &forbidden();
  return nullptr;
}

// A request Beast could not parse, as opposed to a peer that went away.
bool malformed(const error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
}

// multipart/form-data, with or without parameters.
bool formBody(const Ctx& c) {
  std::string_view type = c.header("Content-Type").value_or("");
  const auto start = type.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  type = type.substr(start);
  constexpr std::string_view kForm = "multipart/form-data";
  return type.size() >= kForm.size() && platform::equalFoldAscii(type.substr(0, kForm.size()), kForm);
}

std::size_t heapBytes(const std::string& s) { return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0; }

bool bodyless(int status) { return status / 100 == 1 || status == 204 || status == 304; }

void appendNumber(std::string& out, uint64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

}  // namespace

Session::Session(ServerState& state, tcp::socket sock)
    : state_(state), sock_(std::move(sock)), buf_(kReadBufferCap) {}

Session::~Session() { state_.remove(this); }

template <class F>
void Session::guarded(F&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    state_.opts.logger.error().str("error", e.what()).msg("http: connection failed");
    closeNow();
  } catch (...) {
    state_.opts.logger.error().msg("http: connection failed");
    closeNow();
  }
}

void Session::start() {
  error_code ec;
  sock_.set_option(tcp::no_delay(true), ec);
  const auto ep = sock_.remote_endpoint(ec);
  auto addr = ep.address();
  if (addr.is_v6() && addr.to_v6().is_v4_mapped()) addr = net::ip::make_address_v4(net::ip::v4_mapped, addr.to_v6());
  Wire::setPeer(ctx_, addr.to_string(), state_.peerIsLocal(addr), state_.root);
  net::dispatch(sock_.get_executor(), [self = shared_from_this()] { self->guarded([&] { self->awaitRequest(); }); });
}

void Session::setDeadline(std::chrono::milliseconds after) {
  deadline_.store(steadyNowNs() + std::chrono::nanoseconds(after).count(), std::memory_order_relaxed);
}

void Session::noteBuffer() { state_.noteReadBuffer(buf_.capacity()); }

std::size_t Session::retainedBytes() const {
  return buf_.capacity() + heapBytes(out_) + Wire::storageBytes(ctx_);
}

void Session::expire() {
  net::post(sock_.get_executor(), [self = shared_from_this()] {
    if (self->overdue(steadyNowNs())) self->closeNow();
  });
}

// Without an answer, as a time-out would: the peer was making no progress.
void Session::shed() {
  net::post(sock_.get_executor(), [self = shared_from_this()] {
    const Phase at = self->phase_;
    const int64_t behind = at == Phase::body ? self->behindFrom() : 0;
    if (at == Phase::idle || at == Phase::header || (behind != 0 && behind <= steadyNowNs())) self->closeNow();
  });
}

// The idle time-out runs until the first byte; the header's own time-out
// starts with it, so a header sent a byte at a time still ends in time.
void Session::awaitRequest() {
  if (state_.stopping) return closeNow();
  if (buf_.size() > 0) return readHeader();  // the next request came with the last one
  phase_ = Phase::idle;
  idleBytes_.store(retainedBytes(), std::memory_order_relaxed);
  setDeadline(state_.opts.idleTimeout);
  const int64_t now = steadyNowNs();
  idleSince_.store(now, std::memory_order_relaxed);
  stalledSince_.store(now, std::memory_order_relaxed);
  sock_.async_read_some(buf_.prepare(beast::read_size(buf_, kReadSize)),
                        [self = shared_from_this()](error_code ec, std::size_t n) {
                          self->guarded([&] { self->onFirstBytes(ec, n); });
                        });
}

void Session::onFirstBytes(error_code ec, std::size_t n) {
  phase_ = Phase::busy;
  idleSince_.store(0, std::memory_order_relaxed);
  stalledSince_.store(0, std::memory_order_relaxed);
  if (ec) return closeNow();
  buf_.commit(n);
  noteBuffer();
  readHeader();
}

// A header is sent in one go by any real client: until it is complete the
// connection counts as stalled from its start.
void Session::readHeader() {
  phase_ = Phase::header;
  stalledSince_.store(steadyNowNs(), std::memory_order_relaxed);
  setDeadline(state_.opts.headerTimeout);
  parser_.emplace(ctx_, state_.bodyBudget, state_.opts.maxHeaderCount);
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(boost::none);  // the route's rule applies once the header is in
  unreadBody_ = false;
  bhttp::async_read_header(sock_, buf_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
    self->guarded([&] {
      self->noteBuffer();
      self->onHeader(ec);
    });
  });
}

void Session::onHeader(error_code ec) {
  phase_ = Phase::busy;
  stalledSince_.store(0, std::memory_order_relaxed);
  if (ec) {
    if (ec == bhttp::error::header_limit) return refuse("431 Request Header Fields Too Large");
    if (ec == outOfMemory()) {
      state_.opts.logger.error().msg("http: out of memory reading a request header");
      return closeNow();
    }
    if (malformed(ec)) return refuse("400 Bad Request");
    return closeNow();  // the peer went away
  }

  RequestParser& p = *parser_;
  keepAlive_ = p.keep_alive();
  head_ = ctx_.method() == "HEAD";
  clearDeadline();

  if (const Error* refusal = framingRefusal(p, ctx_)) {
    // Where the body ends is unknown or disputed: answer, never read on.
    Wire::refuse(ctx_, *refusal);
    unreadBody_ = true;
    keepAlive_ = false;
    return dispatch();
  }

  const bool admitted = state_.router.route(ctx_);
  if (admitted && state_.hook && p.upgrade() && ctx_.method() == "GET" && ctx_.path() == state_.hook->path) {
    auto slot = state_.takeWebSocketSlot();
    if (slot) return handOff(std::move(slot));
    refuseBusy();  // the WebSocket cap is reached
    return dispatch();
  }

  const Route* route = ctx_.route();
  const int64_t limit = route && route->bodyLimit() ? *route->bodyLimit()
                        : formBody(ctx_) && state_.opts.formBodyLimit ? *state_.opts.formBodyLimit
                                                        : state_.opts.bodyLimit;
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

  if (route && route->spoolsBody()) {
    if (auto spooled = startSpool(ctx_, state_.opts.spoolDir); !spooled) {
      state_.opts.logger.error().str("error", spooled.error().message()).msg("http: cannot spool a request body");
      verdict = httpError(500, "Internal Server Error");
      unreadBody_ = true;
      keepAlive_ = false;
      return dispatch();
    }
  }
  // The body budget is taken as the bytes arrive (RequestParser), so a
  // declared length alone holds none of it.
  p.body_limit(static_cast<uint64_t>(limit));
  if (p.expectsContinue()) {
    setDeadline(state_.opts.writeTimeout);
    net::async_write(sock_, net::buffer(kContinue.data(), kContinue.size()),
                     [self = shared_from_this()](error_code ec, std::size_t) {
                       if (ec) return self->closeNow();
                       self->guarded([&] { self->startBody(); });
                     });
    return;
  }
  startBody();
}

// Parses the rest of the request from what was already read, dropping the
// body; true when the request ended there.
bool Session::skipBufferedBody() {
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

void Session::startBody() {
  phase_ = Phase::body;
  bodyStart_ = steadyNowNs();
  bodyBytes_ = 0;
  setDeadline(state_.opts.bodyTimeout);
  stalledSince_.store(behindFrom(), std::memory_order_relaxed);
  readBody();
}

// When the body falls behind its rate, its grace spent: each byte buys
// 1/minBodyRate of a second. 0: no rate applies.
int64_t Session::behindFrom() const {
  const uint64_t rate = state_.opts.minBodyRate;
  if (rate == 0) return 0;
  constexpr uint64_t kNsPerSecond = 1'000'000'000;
  const uint64_t paidNs = bodyBytes_ / rate * kNsPerSecond + bodyBytes_ % rate * kNsPerSecond / rate;
  const int64_t graceNs = std::chrono::nanoseconds(state_.opts.bodyGrace).count();
  return bodyStart_ + graceNs + static_cast<int64_t>(std::min<uint64_t>(paidNs, uint64_t{1} << 62));
}

// Read piece by piece, so the time-out measures the gap between pieces, not
// the whole body: a slow upload that keeps moving is not cut off, as long as
// it keeps to the rate once its grace is spent.
void Session::readBody() {
  bhttp::async_read_some(sock_, buf_, *parser_, [self = shared_from_this()](error_code ec, std::size_t n) {
    self->guarded([&] {
      self->noteBuffer();
      if (n > 0) self->onBodyPiece(n);
      if (!ec && !self->parser_->is_done()) return self->readBody();
      self->onBody(ec);
    });
  });
}

// A piece that leaves the body behind its rate is no progress: a trickle
// does not move the time-out.
void Session::onBodyPiece(std::size_t n) {
  bodyBytes_ += n;
  // The buffer holds what the header needed; a body that has brought this
  // much is read in large pieces (finishRequest gives the space back).
  if (bodyBytes_ >= kReadSize && buf_.capacity() < kReadSize) buf_.reserve(kReadSize);
  const int64_t behind = behindFrom();
  if (behind == 0 || behind >= steadyNowNs()) setDeadline(state_.opts.bodyTimeout);
  stalledSince_.store(behind, std::memory_order_relaxed);
}

void Session::onBody(error_code ec) {
  clearDeadline();
  phase_ = Phase::busy;
  stalledSince_.store(0, std::memory_order_relaxed);
  if (ec == bhttp::error::body_limit) {
    Wire::verdict(ctx_) = ErrRequestEntityTooLarge();
    unreadBody_ = true;
    keepAlive_ = false;
  } else if (ec == bodyBudgetSpent()) {
    std::string().swap(Wire::body(ctx_));
    refuseBusy();
  } else if (ec == spoolFailed()) {
    state_.opts.logger.error().msg("http: cannot write a spooled request body");
    Wire::verdict(ctx_) = httpError(500, "Internal Server Error");
    unreadBody_ = true;
    keepAlive_ = false;
  } else if (ec == outOfMemory()) {
    state_.opts.logger.error().u64("read", Wire::body(ctx_).size()).msg("http: out of memory reading a request body");
    std::string().swap(Wire::body(ctx_));
    Wire::verdict(ctx_) = httpError(503, "Service Unavailable");
    unreadBody_ = true;
    keepAlive_ = false;
  } else if (ec) {
    // Framing that does not parse (a bad chunk size, a bare LF, a line past
    // the read buffer) gets the header errors' answer.
    if (malformed(ec)) return refuse("400 Bad Request");
    return closeNow();
  }
  dispatch();
}

// The bodies held across connections would pass their budget: the client
// may try again once others are done.
void Session::refuseBusy() {
  Wire::refuse(ctx_, httpError(503, "Service Unavailable"));
  ctx_.setHeader("Retry-After", kRetryAfterSeconds);
  unreadBody_ = true;
  keepAlive_ = false;
}

void Session::dispatch() {
  const Route* route = ctx_.route();
  auto& verdict = Wire::verdict(ctx_);
  if (verdict || (route && route->runsInline())) {
    // Decided before any handler, or a handler that never blocks: answer
    // here, no worker needed.
    runChain();
    return write();
  }
  BoundedPool* own = route ? state_.poolOf(*route) : nullptr;
  if (own && !own->take()) {
    // The route's pool is full: its busy refusal, through the route's own
    // error answer, on this thread.
    ctx_.setHeader("Retry-After", own->opts.retryAfter);
    verdict = own->opts.busy;
    runChain();
    return write();
  }
  auto [requestCtx, cancel] = WithCancel(state_.root);
  Wire::setContext(ctx_, std::move(requestCtx));
  cancelRequest_ = std::move(cancel);
  handlerDone_ = false;
  watchPeer();
  auto job = [self = shared_from_this(), own] {
    self->runChain();
    if (own) own->release();
    net::post(self->sock_.get_executor(), [self] { self->guarded([&] { self->onHandlerDone(); }); });
  };
  if (own) {
    own->workers.post(std::move(job));
  } else {
    state_.pool.post(std::move(job));
  }
}

// Reads on while the handler runs: an end of stream or a reset ends the
// request's context. Bytes that come are the next request's, kept in the
// read buffer; once it is full the watch stops (the hang-up is then seen
// by the write).
void Session::watchPeer() {
  const std::size_t room = beast::read_size(buf_, kReadSize);
  if (room == 0) return;
  watching_ = true;
  sock_.async_read_some(buf_.prepare(room), [self = shared_from_this()](error_code ec, std::size_t n) {
    self->guarded([&] { self->onPeerRead(ec, n); });
  });
}

void Session::onPeerRead(error_code ec, std::size_t n) {
  watching_ = false;
  if (!ec) {
    buf_.commit(n);
    noteBuffer();
  } else if (ec != net::error::operation_aborted) {
    endRequestContext();  // the peer closed or reset the connection
  }
  if (handlerDone_) return write();
  if (!ec) watchPeer();
}

// The answer is written once the watch has ended, so the connection never
// has two reads under way.
void Session::onHandlerDone() {
  handlerDone_ = true;
  if (!watching_) return write();
  error_code ec;
  sock_.cancel(ec);  // onPeerRead goes on with the write
}

void Session::endRequestContext() {
  if (cancelRequest_) std::exchange(cancelRequest_, nullptr)();
}

void Session::runChain() {
  try {
    state_.router.serve(ctx_);
  } catch (const std::exception& e) {
    state_.opts.logger.error().str("error", e.what()).msg("http: request failed outside recovery");
    Wire::internalError(ctx_);
  } catch (...) {
    state_.opts.logger.error().msg("http: request failed outside recovery");
    Wire::internalError(ctx_);
  }
}

void Session::write() {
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
  if (!keepAlive_ || state_.stopping) {
    keepAlive_ = false;
    out_ += "Connection: close\r\n";
  } else if (parser_->version() < 11) {
    out_ += "Connection: keep-alive\r\n";
  }
  out_ += "\r\n";

  const bool sendBody = !noBody && !head_ && !body.empty();
  const std::array<net::const_buffer, 2> bufs{net::buffer(out_), sendBody ? net::buffer(body) : net::const_buffer()};
  // Each piece the peer takes moves the deadline: a stalled reader is
  // dropped, a slow one is not.
  auto progress = [self = shared_from_this()](const error_code& ec, std::size_t) -> std::size_t {
    if (ec) return 0;
    self->setDeadline(self->state_.opts.writeTimeout);
    return net::detail::default_max_transfer_size;
  };
  net::async_write(sock_, bufs, std::move(progress), [self = shared_from_this()](error_code ec, std::size_t) {
    self->clearDeadline();
    if (ec) return self->closeNow();
    self->guarded([&] {
      if (!self->keepAlive_) return self->unreadBody_ ? self->linger() : self->closeNow();
      self->finishRequest();
    });
  });
}

void Session::finishRequest() {
  parser_.reset();  // gives back the body's share of the budget
  Wire::reset(ctx_);
  // Work the handler left running with its context now ends only with the
  // server: a keep-alive connection closing later is no hang-up.
  cancelRequest_ = nullptr;
  Wire::setContext(ctx_, state_.root);
  if (retainedBytes() > kKeepBytes) {
    Wire::releaseStorage(ctx_);
    std::string().swap(out_);
    buf_.shrink_to_fit();
  }
  awaitRequest();
}

// A reply the frame gives without a Ctx (unparseable request), then close.
void Session::refuse(std::string_view statusLine) {
  out_.clear();
  out_ += "HTTP/1.1 ";
  out_ += statusLine;
  out_ += "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  setDeadline(state_.opts.writeTimeout);
  net::async_write(sock_, net::buffer(out_), [self = shared_from_this()](error_code ec, std::size_t) {
    if (ec) return self->closeNow();
    self->guarded([&] { self->linger(); });
  });
}

// Closing with unread request bytes would reset the connection and could
// discard the reply before the client reads it; drain for a moment first.
void Session::linger() {
  clearDeadline();
  error_code ec;
  sock_.shutdown(tcp::socket::shutdown_send, ec);
  timer_.emplace(sock_.get_executor());
  timer_->expires_after(kLinger);
  timer_->async_wait([self = shared_from_this()](error_code ec) {
    if (!ec) self->closeNow();
  });
  drain();
}

void Session::drain() {
  buf_.clear();
  sock_.async_read_some(buf_.prepare(64 * 1024), [self = shared_from_this()](error_code ec, std::size_t) {
    if (ec) {
      self->timer_->cancel();
      return self->closeNow();
    }
    self->guarded([&] { self->drain(); });
  });
}

void Session::closeNow() {
  endRequestContext();
  error_code ec;
  sock_.shutdown(tcp::socket::shutdown_both, ec);
  sock_.close(ec);
}

// The WebSocket hub keeps its own timers from here on.
void Session::handOff(std::shared_ptr<void> slot) {
  clearDeadline();
  RequestParser& p = *parser_;
  UpgradeRequest req;
  req.method_string(ctx_.method());
  req.target(Wire::target(ctx_));
  req.version(p.version());
  const auto& headers = Wire::requestHeaders(ctx_);
  for (std::size_t i = 0; i < headers.used; ++i) req.insert(headers.slots[i].name, headers.slots[i].value);
  state_.hook->accept(beast::tcp_stream(std::move(sock_)), std::move(req), std::move(slot));
}

}  // namespace orbilune::platform::http
