#pragma once
// Raw JSON kept in a text column, passed through unchecked in both
// directions (RawJson is the blob-kept kind). Absent is NULL; NULL and the
// empty text both read back as absent.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

struct RawJsonText : std::optional<std::string> {
  using std::optional<std::string>::optional;
  using std::optional<std::string>::operator=;

  friend bool operator==(const RawJsonText& a, const RawJsonText& b) {
    return static_cast<const std::optional<std::string>&>(a) == static_cast<const std::optional<std::string>&>(b);
  }
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {
template <>
struct Codec<model::RawJsonText> {
  static Value encode(const model::RawJsonText& v) { return v ? Value(*v) : Value(); }
  static Result<void> decode(const Cell& v, model::RawJsonText& out) {
    std::string text;
    if (auto r = Codec<std::string>::decode(v, text); !r) return r;
    if (text.empty())
      out.reset();
    else
      out = std::move(text);
    return {};
  }
};
}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
// Spliced into a record's JSON once checked; read back as the member's text.
template <>
struct FieldCodec<model::RawJsonText> {
  static void write(ObjectWriter& w, std::string_view key, const model::RawJsonText& v) { w.raw(key, v); }
  static bool empty(const model::RawJsonText& v) { return !v || v->empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, model::RawJsonText& out) {
    if (const std::string* text = r.memberText(key)) out = *text;
    return {};
  }
};
}  // namespace orbilune::platform::json
