#pragma once
// The server's access to a Ctx's request side and its reset. Private to
// pkg/platform/http.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"

namespace orbilune::platform::http {

struct Wire {
  static void reset(Ctx& c) { c.reset(); }
  static void setPeer(Ctx& c, std::string addr, bool loopback, Context ctx) {
    c.remoteAddr_ = std::move(addr);
    c.loopback_ = loopback;
    c.context_ = std::move(ctx);
  }
  // The context the next handler sees.
  static void setContext(Ctx& c, Context ctx) { c.context_ = std::move(ctx); }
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
  static std::shared_ptr<BodySpool>& spool(Ctx& c) { return c.spool_; }
  static std::optional<Error>& verdict(Ctx& c) { return c.verdict_; }
  // Refused by the server's own checks: no route, no guard, no handler.
  static void refuse(Ctx& c, Error err) {
    c.route_ = nullptr;
    c.verdict_ = std::move(err);
    c.refused_ = true;
  }
  static std::size_t storageBytes(const Ctx& c) { return c.storageBytes(); }
  static void releaseStorage(Ctx& c) { c.releaseStorage(); }
  // The answer when even the error handler failed.
  static void internalError(Ctx& c) {
    c.committed_ = true;
    c.status_ = 500;
    c.resHeaders_.set("Content-Type", "application/json; charset=UTF-8");
    c.resBody_ = messageJson("Internal Server Error");
  }
};

}  // namespace orbilune::platform::http
