/*
 * Turns one member's text into a map of dynamic values, telling null, a wrong kind of value and
 * malformed JSON apart.
 */
#include "pkg/platform/json/object_value.h"

#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/utf8.h"

namespace orbilune::platform::json {

Result<std::optional<Value::Map>> readObjectValue(std::string_view text, std::string_view key) {
  // Repaired before parsing, because the parser rejects invalid UTF-8.
  const std::string valid = withReplacementRunes(text);
  auto doc = nlohmann::json::parse(valid, nullptr, false);
  if (doc.is_discarded()) return fail(syntaxError(valid));
  if (doc.is_null()) return std::optional<Value::Map>{};
  if (!doc.is_object()) {
    return fail(std::string("json: cannot unmarshal ") + typeName(doc) + " into Go struct field " + std::string(key) +
                " of type map[string]interface {}");
  }
  // asMap() is dereferenced unchecked, which relies on the is_object() test above.
  return std::optional<Value::Map>{*fromJson(doc).asMap()};
}

}  // namespace orbilune::platform::json
