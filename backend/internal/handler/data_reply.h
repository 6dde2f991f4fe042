#pragma once
// The answers of the routes whose success carries {"data": ...} and whose
// failure is {"error": message}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
}

namespace orbilune::handler {

// {"error": message} with the status.
platform::Result<void> answerError(platform::http::Ctx& c, int status, std::string_view message);
// {"data": json} with the status; json is one JSON value already.
platform::Result<void> answerData(platform::http::Ctx& c, int status, std::string_view json);

// A whole number: an optional "+" or "-", then decimal digits, within
// 64 bits; nullopt for anything else, the empty text included.
std::optional<int64_t> parseWholeNumber(std::string_view text);
// The query parameter name read as parseWholeNumber reads it; nullopt when absent.
std::optional<int64_t> queryWholeNumber(const platform::http::Ctx& c, std::string_view name);

}  // namespace orbilune::handler
