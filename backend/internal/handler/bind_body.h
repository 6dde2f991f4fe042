#pragma once
// The router's standard binding of a request body into a request struct
// that declares a field table (orm::jsonOnly entries): a key matches
// exactly, else without regard to ASCII case; unknown keys are ignored, an empty body binds to
// empty fields, and malformed JSON, a value of the wrong type or a content
// type that is not JSON fail the binding.

#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler {

// Whether the body may be bound as JSON: no Content-Type, or a JSON one
// ("application/json", "...+json", with or without parameters). The error
// names the refused type.
platform::Result<void> checkJsonContentType(const platform::http::Ctx& c);

// True when the body holds nothing but blanks.
bool emptyBody(std::string_view body);

// goType names the struct in a type error ("handler.CreateAgentRequest").
template <class T>
platform::Result<T> bindJSON(const platform::http::Ctx& c, std::string_view goType) {
  if (auto ok = checkJsonContentType(c); !ok) return platform::fail(ok.error());
  if (emptyBody(c.body())) return T{};
  return platform::json::readRecord<T>(c.body(), goType);
}

}  // namespace orbilune::handler
