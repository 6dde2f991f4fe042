#pragma once
// The app reads and writes JSON with nlohmann's ordered_json: keys keep the
// order they were written or received in, and 1 stays apart from 1.0.

#include <nlohmann/json.hpp>

namespace orbilune::app::core {

using Json = nlohmann::ordered_json;

}  // namespace orbilune::app::core
