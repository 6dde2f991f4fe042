#pragma once
// JSON as the guards and the tester read and write it. Pulls in nlohmann:
// include it from .cpp files only.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pkg/platform/value.h"

namespace orbilune::service::common {

// text as one JSON value, with bytes that are not UTF-8 read as U+FFFD
// (the standard decoder lets them through); none on any syntax error.
std::optional<nlohmann::json> parseJsonLikeGo(std::string_view text);

// The compact JSON of v, map keys sorted; none when v holds a number JSON
// cannot write (NaN, an infinity).
std::optional<std::string> encodeJson(const platform::Value& v);

}  // namespace orbilune::service::common
