#include "internal/handler/answer.h"

#include "internal/handler/api_error_answer.h"

namespace orbilune::handler {

namespace http = platform::http;

platform::Error refuse(int status, std::string message, platform::json::Escaping escaping) {
  std::string text = message;
  return platform::Error::typed(Refusal{status, std::move(message), escaping}, std::move(text));
}

platform::Error notFound(std::string_view what) { return refuse(404, std::string(what) + " not found"); }

platform::Error failure(const platform::Error& err, platform::json::Escaping escaping) {
  return refuse(500, err.message(), escaping);
}

platform::Result<void> answerError(http::Ctx& c, int status, std::string_view message,
                                   platform::json::Escaping escaping) {
  platform::json::ObjectWriter w(escaping);
  w.str("error", message);
  auto body = w.done();
  if (!body) return platform::fail(body.error());
  return c.sendJson(status, std::move(*body));
}

platform::Result<void> answerData(http::Ctx& c, int status, std::string_view json) {
  platform::json::ObjectWriter w;
  w.verbatim("data", json);
  auto body = w.done();
  if (!body) return platform::fail(body.error());
  return c.sendJson(status, std::move(*body));
}

bool answerErrors(const platform::Error& err, http::Ctx& c) {
  if (const auto* r = platform::as<Refusal>(err)) {
    if (!c.committed()) (void)answerError(c, r->status, r->message, r->escaping);
    return true;
  }
  return answerAPIError(err, c);
}

http::Route& addRoute(http::Router& router, std::string_view method, std::string_view path, http::Handler handler) {
  return router.add(method, path, std::move(handler)).answerErrors(answerErrors);
}

}  // namespace orbilune::handler
