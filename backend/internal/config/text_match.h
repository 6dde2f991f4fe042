#pragma once
// The text test of team routing and step matching: ASCII letters compare
// case-insensitively, every other byte (multi-byte UTF-8 included) exactly.

#include <string>
#include <string_view>

namespace orbilune::config {

// Maps A-Z to a-z byte by byte and leaves every other byte alone.
std::string toLower(std::string_view s);

// fragment occurs in text; both are already lowered.
bool containsLower(std::string_view text, std::string_view fragment);

// fragment occurs in text, ASCII letters compared case-insensitively. An
// empty fragment occurs in every text, the empty text included.
bool contains(std::string_view text, std::string_view fragment);

}  // namespace orbilune::config
