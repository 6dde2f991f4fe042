#pragma once
// JSON writing and lenient struct reading. This header pulls in
// nlohmann/json, so include it only from .cpp files.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::json {

// Compact JSON text as Go's json.Encoder writes it: HTML-escaped strings,
// Go's float form, object members in iteration order. Invalid UTF-8 bytes
// become \ufffd instead of an exception: a child's output or a binary file
// must not turn into a 500.
std::string dumpJson(const nlohmann::ordered_json& j);
std::string dumpJson(const nlohmann::json& j);

// The member named key: the exact name first, else an ASCII
// case-insensitive match. nullptr when absent or obj is not an object.
const nlohmann::json* findKey(const nlohmann::json& obj, std::string_view key);

// Reads one struct field the way Go's decoder does: a missing key or null
// leaves out unchanged, a value of the wrong JSON type is an error
// "json: cannot unmarshal <jsontype> into Go struct field <key> of type <gotype>".
Result<void> readField(const nlohmann::json& obj, std::string_view key, std::string& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, int64_t& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, int& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, double& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, bool& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, std::vector<std::string>& out);
Result<void> readField(const nlohmann::json& obj, std::string_view key, std::map<std::string, std::string>& out);
// map[string]interface{}: any object; numbers become doubles.
Result<void> readField(const nlohmann::json& obj, std::string_view key, Value::Map& out);
// interface{}: any JSON value.
Result<void> readField(const nlohmann::json& obj, std::string_view key, Value& out);

// Each top-level member's value text exactly as it stands in input (for
// raw-JSON fields, which are kept as bytes). Later duplicates win. A
// syntax error fails with syntaxError()'s text.
Result<std::map<std::string, std::string>> splitTopLevelObject(std::string_view input);
// Each element's text of a JSON array exactly as it stands in input, by
// the same rules.
Result<std::vector<std::string>> splitTopLevelArray(std::string_view input);

// Go's name for the JSON type of j in decoding errors: "string", "number",
// "bool", "array", "object" or "null".
const char* typeName(const nlohmann::json& j);

// Whether input is one JSON value as Go's decoder sees it: unlike nlohmann,
// Go lets bytes that are not UTF-8 stand inside strings.
bool isValidJson(std::string_view input);

// Go's text for the syntax error of input, which is not valid JSON:
// "unexpected end of JSON input", or "invalid character 'c' <where>" with
// the offending byte quoted as Go quotes a rune and the place named as Go
// names it ("after object key", "in string literal", ...).
std::string syntaxError(std::string_view input);

}  // namespace orbilune::platform::json
