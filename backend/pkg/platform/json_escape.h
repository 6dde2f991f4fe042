#pragma once
// JSON string encoding for hand-built JSON (log lines). Never fails:
// invalid UTF-8 bytes become U+FFFD.

#include <string>
#include <string_view>

namespace orbilune::platform {

enum class JsonEscape {
  // Log lines: only what JSON requires; invalid bytes become a raw U+FFFD.
  Plain,
  // Responses: also <, >, &, U+2028/U+2029 (so the text is safe inside
  // HTML), and "\ufffd" written as an escape.
  GoEncoder,
};

// Appends s as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view s, JsonEscape mode = JsonEscape::Plain);
// Appends an object member's name: a comma first unless it is the first,
// then key quoted and the colon.
void appendJsonKey(std::string& out, bool first, std::string_view key, JsonEscape mode = JsonEscape::Plain);
// appendJsonKey, then value as a quoted JSON string.
void appendJsonMember(std::string& out, bool first, std::string_view key, std::string_view value,
                      JsonEscape mode = JsonEscape::Plain);

}  // namespace orbilune::platform
