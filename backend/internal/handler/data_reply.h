#pragma once
// Query numbers as the routes read them; the answers themselves are in answer.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/handler/answer.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
}

namespace orbilune::handler {

// A whole number: an optional "+" or "-", then decimal digits, within
// 64 bits; nullopt for anything else, the empty text included.
std::optional<int64_t> parseWholeNumber(std::string_view text);
// The query parameter name read as parseWholeNumber reads it; nullopt when absent.
std::optional<int64_t> queryWholeNumber(const platform::http::Ctx& c, std::string_view name);

}  // namespace orbilune::handler
