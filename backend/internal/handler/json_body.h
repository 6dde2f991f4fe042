#pragma once
// Reading request bodies as JSON values. This header pulls in
// nlohmann/json: include it only from the handlers' .cpp files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/platform/error.h"

namespace orbilune::handler {

// The first JSON value of a request body, as a stream decoder reads it:
// what follows the value is not looked at; an empty body is "EOF". Invalid
// UTF-8 inside strings reads as U+FFFD.
platform::Result<nlohmann::json> decodeFirstValue(std::string_view body);

// The whole text as one JSON value, nothing but blanks after it.
platform::Result<nlohmann::json> decodeWholeValue(std::string_view text);

// A list of texts that stays absent when the key is missing or null.
platform::Result<void> readOptionalList(const nlohmann::json& obj, std::string_view key,
                                        std::optional<std::vector<std::string>>& out);

}  // namespace orbilune::handler
