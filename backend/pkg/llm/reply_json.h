#pragma once
// The JSON of a vendor's reply read where it lies. A reply near the cap is
// mostly one long text; nlohmann's lexer would build it a byte at a time in
// a buffer grown by doubling and keep a second copy of its raw bytes for
// error messages. Long strings are decoded here straight from the body into
// a buffer of their size instead, and the parser, which still judges the
// whole document, reads them as empty strings. Pulls in nlohmann/json:
// include only from the clients' .cpp files.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orbilune::llm::wire {

// Strings with at least this many bytes between their quotes are decoded
// beside the parser.
inline constexpr std::size_t kLongJsonString = 16 * 1024;

// The first JSON value of text, which must be all of it when whole; nullopt
// where nlohmann::json::parse would refuse it. text must be valid UTF-8.
// Values and keys are as nlohmann's parser makes them (a later duplicate key
// wins).
std::optional<nlohmann::json> parseInPlace(std::string_view text, bool whole);

}  // namespace orbilune::llm::wire
