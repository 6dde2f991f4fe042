/*
 * Builds the errors that handlers return and writes the answers that clients get. refuse() and
 * failure() wrap a status or a failed call into a typed refusal; the handler returns it, and
 * answerErrors, attached by addRoute, later finds it in the error chain and writes it. Successful
 * answers are sent at once, after the JSON writer has finished without an error.
 */
#include "internal/handler/answer.h"

#include "internal/handler/api_error_answer.h"

#include <string>
#include <utility>

#include "pkg/platform/http/http_error.h"

namespace orbilune::handler {

namespace http = platform::http;

namespace {

errors::RefusalEscaping refusalEscaping(platform::json::Escaping e) {
  return e == platform::json::Escaping::Html ? errors::RefusalEscaping::Html : errors::RefusalEscaping::Plain;
}

}  // namespace

platform::Error refuse(int status, std::string message, platform::json::Escaping escaping) {
  return errors::refused({.kind = errors::kindOfStatus(status),
                          .text = std::move(message),
                          .escaping = refusalEscaping(escaping),
                          .passedStatus = status});
}

platform::Error refuseHtml(int status, std::string message) {
  return refuse(status, std::move(message), platform::json::Escaping::Html);
}

platform::Error notFound(std::string_view what) { return refuse(404, std::string(what) + " not found"); }

platform::Error failure(const platform::Error& err, platform::json::Escaping escaping) {
  // An existing refusal is returned untouched and keeps its own status and escaping; the escaping
  // argument counts only for the server fault below.
  if (errors::refusalOf(err)) return err;
  return errors::serverFault(err.message(), refusalEscaping(escaping));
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

platform::json::ObjectWriter dataObjectWriter() {
  // The buffer starts with the wrapper still open. An object with n = 1 leaves {"data":{"n":1}
  // after done(), and answerDataObject adds the last brace, so a writer from here must end there.
  return platform::json::ObjectWriter(platform::json::Escaping::Plain, std::string(R"({"data":)"));
}

platform::Result<void> answerDataObject(http::Ctx& c, int status, platform::json::ObjectWriter&& object) {
  auto body = object.done();
  if (!body) return platform::fail(body.error());
  *body += '}';
  return c.sendJson(status, std::move(*body));
}

namespace {

void answerRefusal(const errors::Refusal& r, http::Ctx& c) {
  // Once a response has begun, its status and headers can no longer change, so nothing is written;
  // answerErrors still reports the error as handled.
  if (c.committed()) return;
  // Has to come before either body is sent, because headers leave ahead of it.
  if (r.kind == errors::RefusalKind::Throttled) c.setHeader("Retry-After", std::to_string(r.retryAfter.count()));
  if (r.body == errors::RefusalBody::Message) {
    // As the router answers its own errors: a HEAD gets the status alone.
    if (c.method() == "HEAD") {
      (void)c.noContent(r.status());
    } else {
      (void)c.sendJson(r.status(), http::messageJson(r.text));
    }
    return;
  }
  const auto escaping =
      r.escaping == errors::RefusalEscaping::Html ? platform::json::Escaping::Html : platform::json::Escaping::Plain;
  (void)answerError(c, r.status(), r.text, escaping);
}

}  // namespace

bool answerErrors(const platform::Error& err, http::Ctx& c) {
  // Refusals are looked for first, so an error with both a refusal and an APIError in its chain is
  // answered as the refusal.
  if (const auto* r = errors::refusalOf(err)) {
    answerRefusal(*r, c);
    return true;
  }
  return answerAPIError(err, c);
}

http::Route& addRoute(http::Router& router, std::string_view method, std::string_view path, http::Handler handler) {
  return router.add(method, path, std::move(handler)).answerErrors(answerErrors);
}

}  // namespace orbilune::handler
