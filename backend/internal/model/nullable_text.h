#pragma once
// Text kept as NULL when it is empty: optional text columns whose records
// hold plain text. NULL reads back as the empty text.

#include <string>
#include <string_view>
#include <utility>

#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

struct NullableText : std::string {
  using std::string::string;
  using std::string::operator=;
  NullableText() = default;
  NullableText(std::string s) : std::string(std::move(s)) {}
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {
template <>
struct Codec<model::NullableText> {
  static Value encode(const model::NullableText& v) { return v.empty() ? Value() : Value(std::string(v)); }
  static Result<void> decode(const Cell& v, model::NullableText& out) { return Codec<std::string>::decode(v, out); }
};
}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
template <>
struct FieldCodec<model::NullableText> {
  static void write(ObjectWriter& w, std::string_view key, const model::NullableText& v) { w.str(key, v); }
  static bool empty(const model::NullableText& v) { return v.empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, model::NullableText& out) {
    return r.read(key, static_cast<std::string&>(out));
  }
};
}  // namespace orbilune::platform::json
