#pragma once
// A JSON object taken as it comes, as a map of dynamic values, as a member
// of a wire record: absent or null is no object; any other kind of value
// fails the binding. It is never written: a record shows it as null.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::json {

struct ObjectValue {
  std::optional<Value::Map> map;
  const Value::Map* get() const { return map ? &*map : nullptr; }
};

// The member's text as one object (invalid UTF-8 read as U+FFFD); nullopt for null.
Result<std::optional<Value::Map>> readObjectValue(std::string_view text, std::string_view key);

template <>
struct FieldCodec<ObjectValue> {
  static void write(ObjectWriter& w, std::string_view key, const ObjectValue&) { w.null(key); }
  static bool empty(const ObjectValue& v) { return !v.map; }
  static Result<void> read(const ObjectReader& r, std::string_view key, ObjectValue& out) {
    const std::string* text = r.memberText(key);
    if (!text) return {};
    auto map = readObjectValue(*text, key);
    if (!map) return fail(map.error());
    out.map = std::move(*map);
    return {};
  }
};

}  // namespace orbilune::platform::json
