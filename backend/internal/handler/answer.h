#pragma once
// How a handler answers: records through their field tables, lists of
// them, and typed refusals that the route's answerErrors writes once.

#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/refusal.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler {

// The escaping of the routes whose answers always were HTML-escaped.
inline constexpr auto kHtml = platform::json::Escaping::Html;

// A refusal of the handler's own with its status: the errors::Refusal of
// the status's kind, answered as {"error": message} (the text HTML-escaped
// for the routes whose answers always were).
platform::Error refuse(int status, std::string message,
                       platform::json::Escaping escaping = platform::json::Escaping::Plain);
// refuse() for the routes whose answers were always HTML-escaped.
platform::Error refuseHtml(int status, std::string message);
// A 404 refusal: "<what> not found".
platform::Error notFound(std::string_view what);
// A failed call: its refusal when it carries one (a service's typed
// refusal), else 500 with its text.
platform::Error failure(const platform::Error& err,
                        platform::json::Escaping escaping = platform::json::Escaping::Plain);

// The JSON array of the records, each through its field table.
template <class R>
platform::Result<std::string> writeList(const std::vector<R>& records) {
  return platform::json::appendRecords(std::string(), records);
}

// The record as the whole body.
template <class R>
platform::Result<void> answer(platform::http::Ctx& c, int status, const R& record) {
  auto json = platform::json::writeRecord(record);
  if (!json) return platform::fail(json.error());
  return c.sendJson(status, std::move(*json));
}

// The records as the whole body, a JSON array.
template <class R>
platform::Result<void> answerList(platform::http::Ctx& c, int status, const std::vector<R>& records) {
  auto json = writeList(records);
  if (!json) return platform::fail(json.error());
  return c.sendJson(status, std::move(*json));
}

// {"data": json} with the status; json is one JSON value already.
platform::Result<void> answerData(platform::http::Ctx& c, int status, std::string_view json);
// {"data": object}, the object written by a writer from dataObjectWriter():
// it writes into the answer's own buffer, so a long member (a model's
// reply) is not copied once more to wrap it.
platform::json::ObjectWriter dataObjectWriter();
platform::Result<void> answerDataObject(platform::http::Ctx& c, int status, platform::json::ObjectWriter&& object);

// {"data": record} as text
template <class R>
platform::Result<std::string> dataRecordJson(const R& record) {
  auto json = platform::json::appendRecord(std::string(R"({"data":)"), record);
  if (!json) return platform::fail(json.error());
  *json += '}';
  return json;
}

// {"data": record}
template <class R>
platform::Result<void> answerDataRecord(platform::http::Ctx& c, int status, const R& record) {
  auto json = dataRecordJson(record);
  if (!json) return platform::fail(json.error());
  return c.sendJson(status, std::move(*json));
}

// {"data": [records]} as text
template <class R>
platform::Result<std::string> dataListJson(const std::vector<R>& records) {
  auto json = platform::json::appendRecords(std::string(R"({"data":)"), records);
  if (!json) return platform::fail(json.error());
  *json += '}';
  return json;
}

// {"data": [records]}
template <class R>
platform::Result<void> answerDataList(platform::http::Ctx& c, int status, const std::vector<R>& records) {
  auto json = dataListJson(records);
  if (!json) return platform::fail(json.error());
  return c.sendJson(status, std::move(*json));
}

// {"error": message} with the status.
platform::Result<void> answerError(platform::http::Ctx& c, int status, std::string_view message,
                                   platform::json::Escaping escaping = platform::json::Escaping::Plain);

// The ErrorAnswer of the routes: an errors::Refusal anywhere in the chain
// is its kind's status with {"error": text} or {"message": text} (and
// Retry-After when it says when to try again), an APIError its code's status
// with the error object as the body; anything else goes on to the router's
// handler.
bool answerErrors(const platform::Error& err, platform::http::Ctx& c);

// Adds the route with answerErrors.
platform::http::Route& addRoute(platform::http::Router& router, std::string_view method, std::string_view path,
                                platform::http::Handler handler);

}  // namespace orbilune::handler
