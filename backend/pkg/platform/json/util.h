#pragma once
// JSON writing and lenient struct reading. This header pulls in
// nlohmann/json, so include it only from .cpp files.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::json {

// Compact JSON text: <, > and & escaped in strings, numbers in
// formatFloatJson's form, object members in iteration order. Invalid UTF-8 bytes
// become \ufffd instead of an exception: a child's output or a binary file
// must not turn into a 500.
std::string dumpJson(const nlohmann::ordered_json& j);
std::string dumpJson(const nlohmann::json& j);
// The same text laid out with two spaces per level, one member or element
// a line, "key": value; keys in nlohmann::json's sorted order.
std::string dumpJsonIndented(const nlohmann::json& j);

// The member named key: the exact name first, else an ASCII
// case-insensitive match. nullptr when absent or obj is not an object.
const nlohmann::json* findKey(const nlohmann::json& obj, std::string_view key);

// Reads one struct field, the key found as findKey finds it: a missing key
// or null leaves out unchanged, a value of the wrong JSON type is an error
// "json: cannot unmarshal <jsontype> into Go struct field <key> of type <gotype>".
Result<void> readField(const nlohmann::json& obj, std::string_view key, std::string& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, int64_t& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, int& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, double& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, bool& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, std::vector<std::string>& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, std::map<std::string, std::string>& out);
// Any object, as a map of dynamic values; numbers become doubles.
Result<void> readField(const nlohmann::json& obj, std::string_view key, Value::Map& out);
// Any JSON value, as a dynamic value.
Result<void> readField(const nlohmann::json& obj, std::string_view key, Value& out);

// Each top-level member's value text exactly as it stands in input (for
// raw-JSON fields, which are kept as bytes). Later duplicates win. A
// syntax error fails with syntaxError()'s text.
Result<std::map<std::string, std::string>> splitTopLevelObject(std::string_view input);
// Each element's text of a JSON array exactly as it stands in input, by
// the same rules.
Result<std::vector<std::string>> splitTopLevelArray(std::string_view input);

// The name of j's JSON type in decoding errors: "string", "number",
// "bool", "array", "object" or "null".
const char* typeName(const nlohmann::json& j);

// Whether input is one JSON value. Unlike nlohmann's check, bytes that are
// not UTF-8 may stand inside strings.
bool isValidJson(std::string_view input);

// Arrays and objects nested deeper than this are refused before parsing: a
// request body could otherwise make every later walk of the value recurse
// that deep.
inline constexpr std::size_t kMaxNestingDepth = 10000;
// "invalid character '[' exceeded max depth" (or '{') when input nests
// deeper than kMaxNestingDepth outside its strings; none otherwise.
std::optional<std::string> nestingError(std::string_view input);

// The text for the syntax error of input, which is not valid JSON:
// "unexpected end of JSON input", or "invalid character 'c' <where>" with
// the offending byte quoted between single quotes and the place named
// ("after object key", "in string literal", ...). A number no double
// holds (1e400) gives kNumberOutOfRange.
std::string syntaxError(std::string_view input);

inline constexpr std::string_view kNumberOutOfRange = "number out of range";

// input with each number no double holds (1e400) written as null, so the
// rest of a document that has one still reads; none when it has none.
std::optional<std::string> outOfRangeNumbersAsNull(std::string_view input);

}  // namespace orbilune::platform::json
