#pragma once
// A dynamic value as a member of a wire record: written as its JSON (maps
// with their keys in order, numbers as formatFloatJson writes them, a
// number JSON cannot hold as null), read from any JSON value.

#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::json {

// The value's compact JSON text, strings escaped as escaping says.
std::string valueJson(const Value& v, Escaping escaping);

// The value of one JSON text (invalid UTF-8 read as U+FFFD); numbers become doubles.
Result<Value> readValue(std::string_view text);

template <>
struct FieldCodec<Value> {
  static void write(ObjectWriter& w, std::string_view key, const Value& v) {
    w.verbatim(key, valueJson(v, w.escaping()));
  }
  static bool empty(const Value& v) { return v.isNull(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, Value& out) {
    const std::string* text = r.memberText(key);
    if (!text) return {};
    auto v = readValue(*text);
    if (!v) return fail(v.error());
    out = std::move(*v);
    return {};
  }
};

}  // namespace orbilune::platform::json
