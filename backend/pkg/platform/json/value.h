#pragma once
// Between Value and nlohmann JSON. This header pulls in nlohmann/json, so
// include it only from .cpp files that already work with JSON.

#include <nlohmann/json.hpp>

#include "pkg/platform/value.h"

namespace orbilune::platform::json {

// Every JSON number becomes a double; objects become maps, arrays lists.
Value fromJson(const nlohmann::json& j);
Value fromJson(const nlohmann::ordered_json& j);
nlohmann::ordered_json toJson(const Value& v);

}  // namespace orbilune::platform::json
