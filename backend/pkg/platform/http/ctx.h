#pragma once
// One request and its response on the way through the middleware chain. A
// connection keeps one Ctx and reuses its storage from request to request,
// so a Ctx is only valid until its handler returns.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {

class BodySpool;
class Route;
class Router;
struct Wire;

class Ctx {
 public:
  Ctx();
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  // --- request
  std::string_view method() const { return method_; }
  // The path as sent, still percent-encoded.
  std::string_view path() const { return path_; }
  std::string_view rawQuery() const { return query_; }
  // Case-insensitive; the first value when a header repeats.
  std::optional<std::string_view> header(std::string_view name) const;
  // The first value of a query parameter, decoded ('+' is a blank).
  std::optional<std::string> query(std::string_view name) const;
  std::vector<std::pair<std::string, std::string>> queryParams() const;
  // A parameter of the matched route by the name its own pattern gives; "" when absent.
  std::string_view param(std::string_view name) const;
  // The matched route's pattern; empty when no route matched. (This and
  // param() are defined in router.cpp, beside the route they read.)
  std::string_view pattern() const;
  // The matched route; null when no route matched.
  const Route* route() const { return route_; }
  // True when a guard or the server's own checks refused the request before
  // any handler: the chain ends in that refusal.
  bool refused() const { return refused_; }
  const std::string& body() const { return body_; }
  // The body of a route that spools it (Route::spoolBody), in place of
  // body(); null for any other route, or a request without a body.
  const BodySpool* bodySpool() const { return spool_.get(); }
  // The peer's IP address.
  std::string_view remoteAddr() const { return remoteAddr_; }
  bool isLoopback() const { return loopback_; }
  // Cancelled when the server stops, and for a handler on a worker also
  // when its connection closes (the client hung up or reset it).
  const Context& context() const { return context_; }

  // --- response
  int status() const { return status_; }
  void setHeader(std::string_view name, std::string_view value);
  std::optional<std::string_view> responseHeader(std::string_view name) const;
  const std::string& responseBody() const { return resBody_; }
  // True once a reply was sent; a second one is refused.
  bool committed() const { return committed_; }

  Result<void> send(int status, std::string body);
  // Content-Type application/json unless one is already set.
  Result<void> sendJson(int status, std::string json);
  Result<void> noContent(int status);

 private:
  friend class Router;
  friend struct Wire;

  struct Field {
    std::string name;
    std::string value;
  };
  // Slots are kept between requests so their strings keep their capacity.
  struct Fields {
    std::vector<Field> slots;
    std::size_t used = 0;
    const Field* find(std::string_view name) const;
    void set(std::string_view name, std::string_view value);
    void add(std::string_view name, std::string_view value);
  };

  void reset();
  // Heap bytes the request and response storage keep between requests.
  std::size_t storageBytes() const;
  // Gives that storage back; after reset() only.
  void releaseStorage();
  Result<void> commit(int status);

  std::string method_;
  std::string target_;
  std::string_view path_;
  std::string_view query_;
  Fields reqHeaders_;
  std::string body_;
  std::shared_ptr<BodySpool> spool_;
  std::string remoteAddr_;
  bool loopback_ = false;
  Context context_;

  const Route* route_ = nullptr;
  std::vector<std::string> params_;  // in the order of route_->paramNames()
  std::optional<Error> verdict_;     // the answer decided before any handler
  bool refused_ = false;             // verdict_ is a refusal, not 404/405

  int status_ = 200;
  Fields resHeaders_;
  std::string resBody_;
  bool committed_ = false;
};

}  // namespace orbilune::platform::http
