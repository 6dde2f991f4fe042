/*
 * Keeps routes in a tree of path segments and runs each request through guards, middleware and
 * handler. add() builds the tree; route() looks up the path, stores the route and its decoded
 * parameters in the Ctx, and runs the guards. serve() comes after it, since it relies on the route
 * or the verdict that route() left there. An error from any step goes to the route's own error
 * answer first, then to the general handler.
 */
#include "pkg/platform/http/router.h"

#include <cassert>

#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/percent.h"

namespace orbilune::platform::http {

// One position in the tree. All parameter names share the one param child, so /a/:x and /a/:y meet
// in the same node; the names are kept on each Route. The Route pointers are not owned here but by
// routes_.
struct Router::Node {
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> literals;
  std::unique_ptr<Node> param;
  std::vector<Route*> routes;  // one per method

  Node* literal(std::string_view seg) const {
    for (const auto& [text, child] : literals) {
      if (text == seg) return child.get();
    }
    return nullptr;
  }
  const Route* forMethod(std::string_view method) const {
    for (const Route* r : routes) {
      if (r->method() == method) return r;
    }
    return nullptr;
  }
};

namespace {

// Segments of a path that starts with '/'; "/" is one empty segment.
template <class Fn>
void eachSegment(std::string_view path, Fn&& fn) {
  // The path must not be empty, or substr throws. A trailing slash adds an empty segment: "/a/"
  // gives "a" and "", so it is a different route from "/a".
  std::string_view rest = path.substr(1);
  while (true) {
    const auto slash = rest.find('/');
    fn(rest.substr(0, slash));
    if (slash == std::string_view::npos) return;
    rest = rest.substr(slash + 1);
  }
}

}  // namespace

Route& Route::limitBody(int64_t bytes) {
  bodyLimit_ = bytes;
  return *this;
}

Route& Route::spoolBody() {
  spool_ = true;
  return *this;
}

Route& Route::checksOwnOrigin() {
  ownOriginCheck_ = true;
  return *this;
}

Route& Route::allowRemotePeers() {
  remotePeers_ = true;
  return *this;
}

Route& Route::runOn(std::string_view pool) {
  pool_.assign(pool);
  return *this;
}

Route& Route::runInline() {
  inline_ = true;
  return *this;
}

Route& Route::answerErrors(ErrorAnswer answer) {
  errorAnswer_ = std::move(answer);
  return *this;
}

Result<void> Next::operator()(Ctx& c) const { return router_->runStep(c, step_); }

Router::Router() : root_(std::make_unique<Node>()), errorHandler_(defaultErrorHandler) {}
// Defined here because deleting the tree needs the complete Node.
Router::~Router() = default;

Route& Router::add(std::string_view method, std::string_view pattern, Handler handler,
                   std::vector<Middleware> middleware) {
  assert(!pattern.empty() && pattern.front() == '/' && "route patterns start with '/'");
  auto route = std::make_unique<Route>();
  route->method_ = std::string(method);
  route->pattern_ = std::string(pattern);
  route->handler_ = std::move(handler);
  route->middleware_ = std::move(middleware);

  Node* node = root_.get();
  eachSegment(pattern, [&](std::string_view seg) {
    if (!seg.empty() && seg.front() == ':') {
      assert(seg.size() > 1 && "a parameter needs a name");
      route->paramNames_.emplace_back(seg.substr(1));
      if (!node->param) node->param = std::make_unique<Node>();
      node = node->param.get();
      return;
    }
    Node* next = node->literal(seg);
    if (!next) {
      next = node->literals.emplace_back(std::string(seg), std::make_unique<Node>()).second.get();
    }
    node = next;
  });

  for (Route*& existing : node->routes) {
    // The same method at the same position replaces the route in place, pattern and settings
    // included, so references from the earlier add() now show the new route.
    if (existing->method() == method) {
      *existing = std::move(*route);
      return *existing;
    }
  }
  Route& added = *routes_.emplace_back(std::move(route));
  node->routes.push_back(&added);
  return added;
}

std::vector<Router::RouteName> Router::routes() const {
  std::vector<RouteName> names;
  names.reserve(routes_.size());
  for (const auto& r : routes_) names.push_back({r->method(), r->pattern()});
  return names;
}

void Router::use(Middleware mw) { middleware_.push_back(std::move(mw)); }
void Router::guard(Guard g) { guards_.push_back(std::move(g)); }
void Router::setErrorHandler(ErrorHandler h) { errorHandler_ = std::move(h); }

const Route* Router::find(std::string_view method, std::string_view path,
                          std::vector<std::string_view>& rawParams, bool& pathKnown) const {
  rawParams.clear();
  pathKnown = false;
  if (path.empty() || path.front() != '/') return nullptr;

  // The segments are split once; the walk backtracks over them.
  thread_local std::vector<std::string_view> segs;
  segs.clear();
  eachSegment(path, [&](std::string_view seg) { segs.push_back(seg); });

  // Literals go before parameters, with a way back. Given GET /users/me and POST /users/:id, a
  // POST to /users/me reaches the literal node, finds no POST, and then matches :id with "me".
  auto walk = [&](auto& self, const Node* node, std::size_t i) -> const Route* {
    if (i == segs.size()) {
      if (node->routes.empty()) return nullptr;
      // Stays true even if the walk turns back, so a path known only under other methods answers
      // 405 instead of 404.
      pathKnown = true;
      return node->forMethod(method);
    }
    const std::string_view seg = segs[i];
    if (const Node* lit = node->literal(seg)) {
      if (const Route* r = self(self, lit, i + 1)) return r;
    }
    if (node->param && !seg.empty()) {
      rawParams.push_back(seg);
      if (const Route* r = self(self, node->param.get(), i + 1)) return r;
      // Undone on a dead end, so that on success rawParams lines up with the route's paramNames.
      rawParams.pop_back();
    }
    return nullptr;
  };
  return walk(walk, root_.get(), 0);
}

Match Router::match(std::string_view method, std::string_view rawPath) const {
  std::vector<std::string_view> raw;
  bool pathKnown = false;
  Match m;
  m.route = find(method, rawPath, raw, pathKnown);
  if (!m.route) {
    m.status = pathKnown ? 405 : 404;
    return m;
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::string value;
    // Decoded only after the split, so a%2Fb stays one segment and gives the value a/b.
    percentDecode(raw[i], false, value);
    m.params.emplace_back(m.route->paramNames()[i], std::move(value));
  }
  return m;
}

// Ctx's, here because they read the matched route.
std::string_view Ctx::param(std::string_view name) const {
  // route() leaves old params_ in place when nothing matches; this test keeps them from being
  // read.
  if (route_ == nullptr) return {};
  const auto& names = route_->paramNames();
  for (std::size_t i = 0; i < names.size() && i < params_.size(); ++i) {
    if (names[i] == name) return params_[i];
  }
  return {};
}

std::string_view Ctx::pattern() const {
  return route_ ? std::string_view(route_->pattern()) : std::string_view();
}

bool Router::route(Ctx& c) const {
  thread_local std::vector<std::string_view> raw;
  bool pathKnown = false;
  c.route_ = find(c.method_, c.path_, raw, pathKnown);
  if (c.route_) {
    c.params_.resize(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      c.params_[i].clear();
      percentDecode(raw[i], false, c.params_[i]);
    }
  }
  // Guards run for unmatched paths too, so they must cope with a Ctx that has no route. The first
  // refusal wins over 404 and 405, and later guards are not run.
  for (const Guard& g : guards_) {
    if (auto r = g(c); !r) {
      c.verdict_ = std::move(r.error());
      c.refused_ = true;
      return false;
    }
  }
  if (!c.route_) c.verdict_ = pathKnown ? ErrMethodNotAllowed() : ErrNotFound();
  return true;
}

void Router::serve(Ctx& c) const {
  auto r = runStep(c, 0);
  if (r) return;
  if (c.route_ && c.route_->errorAnswer_ && c.route_->errorAnswer_(r.error(), c)) return;
  errorHandler_(r.error(), c);
}

Result<void> Router::runStep(Ctx& c, std::size_t step) const {
  // Steps count through the router's middleware, then the route's, then its handler: with 2 and 1
  // of them, steps 0 and 1 are the router's, 2 the route's and 3 the handler.
  if (step < middleware_.size()) return middleware_[step](c, Next(*this, step + 1));
  const std::size_t inRoute = step - middleware_.size();
  // The router's middleware has run by now, for refused and unmatched requests as well. This must
  // come before route_ is dereferenced, as it is null when nothing matched.
  if (inRoute == 0 && c.verdict_) return fail(*c.verdict_);
  const Route& r = *c.route_;
  if (inRoute < r.middleware_.size()) return r.middleware_[inRoute](c, Next(*this, step + 1));
  return r.handler_(c);
}

void defaultErrorHandler(const Error& err, Ctx& c) {
  // An answer already under way cannot be replaced, so the error is dropped here.
  if (c.committed()) return;
  int status = 500;
  std::string_view text = "Internal Server Error";
  // Only an HTTPError shows its message to the client; any other error answers 500 with the fixed
  // text.
  if (const HTTPError* he = as<HTTPError>(err)) {
    status = he->status;
    text = he->message;
  }
  if (c.method() == "HEAD") {
    (void)c.noContent(status);
  } else {
    (void)c.sendJson(status, messageJson(text));
  }
}

// The prefixes are joined as they are, with no slash added: "/api" and "/v1" give "/api/v1".
Group Group::group(std::string_view prefix) const { return Group(*router_, prefix_ + std::string(prefix)); }

}  // namespace orbilune::platform::http
