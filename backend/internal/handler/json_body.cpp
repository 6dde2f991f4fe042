/*
 * Decodes request text into JSON, replacing invalid UTF-8 before parsing, and reports failures as
 * Results instead of exceptions.
 */
#include "internal/handler/json_body.h"

#include <sstream>
#include <string>

#include "pkg/platform/json/util.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {

// Stops after the first value, so {"a":1} followed by other text still decodes. A blank body fails
// with "EOF".
platform::Result<nlohmann::json> decodeFirstValue(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return platform::fail("EOF");
  const std::string text = platform::withReplacementRunes(body);
  std::istringstream in(text);
  nlohmann::json doc;
  try {
    in >> doc;
  } catch (const nlohmann::json::exception&) {
    return platform::fail(platform::json::syntaxError(text));
  }
  return doc;
}

// Unlike decodeFirstValue, refuses text after the value.
platform::Result<nlohmann::json> decodeWholeValue(std::string_view text) {
  const std::string valid = platform::withReplacementRunes(text);
  auto doc = nlohmann::json::parse(valid, nullptr, false);
  if (doc.is_discarded()) return platform::fail(platform::json::syntaxError(valid));
  return doc;
}

platform::Result<void> readOptionalList(const nlohmann::json& obj, std::string_view key,
                                        std::optional<std::vector<std::string>>& out) {
  const nlohmann::json* v = platform::json::findKey(obj, key);
  // Absent and null both succeed and leave out untouched; it is assigned only after the whole list
  // was read.
  if (!v || v->is_null()) return {};
  std::vector<std::string> list;
  if (auto r = platform::json::readField(obj, key, list); !r) return r;
  out = std::move(list);
  return {};
}

}  // namespace orbilune::handler
