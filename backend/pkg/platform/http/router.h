#pragma once
// Routes on a segment trie. A literal segment beats a parameter at the same
// place whatever the registration order; when the literal branch cannot serve
// the rest of the path (or the method), the parameter branch is tried before
// the router decides between 404 and 405. Paths match as sent (still
// percent-encoded), and parameters are decoded after the match, so "%2F"
// stays inside its parameter.
//
// Everything is registered before the server starts and never changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"

namespace orbilune::platform::http {

class Next;
using Handler = std::function<Result<void>(Ctx&)>;
using Middleware = std::function<Result<void>(Ctx&, const Next&)>;
// A check the server runs before the chain; a failure becomes the request's
// answer in place of its handler. It sees only the request (headers, peer,
// matched pattern), so refusals are answered without a worker thread.
using Guard = std::function<Result<void>(const Ctx&)>;
using ErrorHandler = std::function<void(const Error&, Ctx&)>;
// A route's own reply to some errors of its chain; true when it took the
// error (answering it, or deciding nothing more is sent), false to pass it on
// to the router's error handler.
using ErrorAnswer = std::function<bool(const Error&, Ctx&)>;

// The rest of the chain after the current step.
class Next {
 public:
  Result<void> operator()(Ctx& c) const;

 private:
  friend class Router;
  Next(const Router& router, std::size_t step) : router_(&router), step_(step) {}
  const Router* router_;
  std::size_t step_;
};

class Route {
 public:
  const std::string& method() const { return method_; }
  const std::string& pattern() const { return pattern_; }
  const std::vector<std::string>& paramNames() const { return paramNames_; }
  // Bodies larger than this are refused with 413: at once when the declared
  // length is larger, else as soon as reading passes it.
  Route& limitBody(int64_t bytes);
  std::optional<int64_t> bodyLimit() const { return bodyLimit_; }
  // The body goes to a temporary file as it arrives (Ctx::bodySpool), not
  // into memory, and takes nothing of the server's body budget; the limit
  // still holds while it is read.
  Route& spoolBody();
  bool spoolsBody() const { return spool_; }
  // Peers beyond loopback may call this route when the server listens on a
  // public address; every other route is refused to them.
  Route& allowRemotePeers();
  bool remotePeersAllowed() const { return remotePeers_; }
  // The route judges a request's Origin itself, by rules at least as strict
  // as the frame's (the WebSocket hub), so the frame's origin guard leaves it be.
  Route& checksOwnOrigin();
  bool ownOriginCheck() const { return ownOriginCheck_; }
  // The route's chain never blocks (no database, file, lock wait or outbound
  // call), so the server runs it on the I/O thread that read the request and
  // spares it the round trip through the worker pool.
  Route& runInline();
  bool runsInline() const { return inline_; }
  // The chain runs on the server's pool of this name (ServerOptions::pools)
  // instead of the shared one; past that pool's bound the request gets its
  // busy refusal, met by answerErrors like any error of the chain.
  Route& runOn(std::string_view pool);
  const std::string& pool() const { return pool_; }
  // Errors of this route's chain meet answer before the router's error handler.
  Route& answerErrors(ErrorAnswer answer);
  const ErrorAnswer& errorAnswer() const { return errorAnswer_; }

 private:
  friend class Router;
  std::string method_;
  std::string pattern_;
  std::vector<std::string> paramNames_;
  Handler handler_;
  std::vector<Middleware> middleware_;
  std::optional<int64_t> bodyLimit_;
  bool remotePeers_ = false;
  bool ownOriginCheck_ = false;
  bool inline_ = false;
  bool spool_ = false;
  std::string pool_;
  ErrorAnswer errorAnswer_;
};

// What a method and raw path resolve to.
struct Match {
  const Route* route = nullptr;  // null: see status
  int status = 200;              // 200, 404 or 405
  std::vector<std::pair<std::string, std::string>> params;  // decoded
};

class Router;

// A prefix for routes registered through it; no middleware of its own.
class Group {
 public:
  template <class... Mw>
  Route& add(std::string_view method, std::string_view path, Handler handler, Mw&&... mw);
  Group group(std::string_view prefix) const;

 private:
  friend class Router;
  Group(Router& router, std::string prefix) : router_(&router), prefix_(std::move(prefix)) {}
  Router* router_;
  std::string prefix_;
};

class Router {
 public:
  Router();
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // pattern: "/a/:name/b"; a second route with the same method and pattern replaces the first.
  Route& add(std::string_view method, std::string_view pattern, Handler handler,
             std::vector<Middleware> middleware = {});
  template <class Mw, class... Rest>
  Route& add(std::string_view method, std::string_view pattern, Handler handler, Mw&& first,
             Rest&&... rest) {
    return add(method, pattern, std::move(handler),
               std::vector<Middleware>{Middleware(std::forward<Mw>(first)),
                                       Middleware(std::forward<Rest>(rest))...});
  }
  Group group(std::string_view prefix) { return Group(*this, std::string(prefix)); }

  // Runs around every request, also those that match no route.
  void use(Middleware mw);
  void guard(Guard g);
  void setErrorHandler(ErrorHandler h);

  Match match(std::string_view method, std::string_view rawPath) const;

  struct RouteName {
    std::string method;
    std::string pattern;
    bool operator==(const RouteName&) const = default;
  };
  // What is mounted, in the order it was added (a replaced route keeps its place).
  std::vector<RouteName> routes() const;

  // --- used by the server
  // Resolves the route and its parameters into c, then the guards and the
  // 404/405 decision into c's verdict. False when a guard refused.
  bool route(Ctx& c) const;
  // Runs the chain and hands a failure to the route's own answer, then to
  // the error handler.
  void serve(Ctx& c) const;

 private:
  friend class Next;
  struct Node;
  const Route* find(std::string_view method, std::string_view path,
                    std::vector<std::string_view>& rawParams, bool& pathKnown) const;
  Result<void> runStep(Ctx& c, std::size_t step) const;

  std::unique_ptr<Node> root_;
  std::vector<std::unique_ptr<Route>> routes_;
  std::vector<Middleware> middleware_;
  std::vector<Guard> guards_;
  ErrorHandler errorHandler_;
};

template <class... Mw>
Route& Group::add(std::string_view method, std::string_view path, Handler handler, Mw&&... mw) {
  return router_->add(method, prefix_ + std::string(path), std::move(handler), std::forward<Mw>(mw)...);
}

// The standard reply: nothing when committed; an HTTPError's status and
// {"message": text}; 500 "Internal Server Error" for anything else; no body for HEAD.
void defaultErrorHandler(const Error& err, Ctx& c);

}  // namespace orbilune::platform::http
