#pragma once
// The one way a request body binds into a request struct that declares a
// field table (json::field entries): a key matches exactly, else without
// regard to ASCII case; unknown keys are ignored; malformed JSON or a value
// of the wrong type fail the binding. The mode says what else a route accepts.

#include <string_view>

#include "internal/handler/answer.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {

struct BindMode {
  // Any Content-Type is read as JSON; otherwise only none or a JSON one.
  bool anyContentType = false;
  // A body of blanks binds to empty fields; otherwise it is read as JSON,
  // and so fails.
  bool emptyIsEmptyRecord = true;
  // Only the body's first JSON value is read, what follows it is not looked
  // at, and a body of blanks fails as "EOF" (json::firstValueText).
  bool firstValueOnly = false;
  // Invalid UTF-8 inside strings reads as U+FFFD instead of failing.
  bool invalidUtf8AsReplacement = false;
  // With firstValueOnly: a body that ends inside its value fails as
  // "unexpected EOF" instead of "unexpected end of JSON input".
  bool cutOffAsUnexpectedEof = false;
};

// The router's standard binding: a JSON content type, an empty body as empty fields.
inline constexpr BindMode kJsonBody{};
// The raw body as one JSON value, whatever its content type; an empty one fails.
inline constexpr BindMode kAnyBody{.anyContentType = true, .emptyIsEmptyRecord = false};
// The first JSON value of the body, whatever its content type, invalid UTF-8
// read as U+FFFD; an empty one fails.
inline constexpr BindMode kFirstValue{
    .anyContentType = true, .emptyIsEmptyRecord = false, .firstValueOnly = true, .invalidUtf8AsReplacement = true};
// The first JSON value of the body as a stream decoder reads it, whatever its
// content type: invalid UTF-8 is a syntax error, a cut-off body "unexpected
// EOF", an empty one "EOF".
inline constexpr BindMode kStreamFirstValue{.anyContentType = true,
                                            .emptyIsEmptyRecord = false,
                                            .firstValueOnly = true,
                                            .invalidUtf8AsReplacement = false,
                                            .cutOffAsUnexpectedEof = true};

// Whether the body may be bound as JSON: no Content-Type, or a JSON one
// ("application/json", "...+json", with or without parameters). The error
// names the refused type.
platform::Result<void> checkJsonContentType(const platform::http::Ctx& c);

// True when the body holds nothing but blanks.
bool emptyBody(std::string_view body);

// Binds text as mode says, without the content-type check.
template <class T>
platform::Result<T> bindText(std::string_view text, std::string_view goType, BindMode mode = kJsonBody) {
  if (mode.firstValueOnly) {
    auto first = platform::json::firstValueText(
        text, {.invalidUtf8AsReplacement = mode.invalidUtf8AsReplacement,
               .cutOffAsUnexpectedEof = mode.cutOffAsUnexpectedEof});
    if (!first) return platform::fail(first.error());
    return platform::json::readRecord<T>(*first, goType);
  }
  if (mode.emptyIsEmptyRecord && emptyBody(text)) return T{};
  if (mode.invalidUtf8AsReplacement) return platform::json::readRecord<T>(platform::withReplacementRunes(text), goType);
  return platform::json::readRecord<T>(text, goType);
}

// goType names the struct in a type error ("handler.CreateAgentRequest").
template <class T>
platform::Result<T> bindJSON(const platform::http::Ctx& c, std::string_view goType, BindMode mode = kJsonBody) {
  if (!mode.anyContentType) {
    if (auto ok = checkJsonContentType(c); !ok) return platform::fail(ok.error());
  }
  return bindText<T>(c.body(), goType, mode);
}

// bindJSON, a body that does not bind refused as every route refuses it:
// 400 "invalid request body".
template <class T>
platform::Result<T> bindBody(const platform::http::Ctx& c, std::string_view goType, BindMode mode = kJsonBody) {
  auto req = bindJSON<T>(c, goType, mode);
  if (!req) return platform::fail(refuse(400, "invalid request body"));
  return req;
}

}  // namespace orbilune::handler
