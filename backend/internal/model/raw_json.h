#pragma once
// Raw JSON bytes kept verbatim (task payloads and results, skill
// definitions, agent-skill configs). No bytes is distinct from an empty
// byte list when writing (NULL vs a zero-length blob); both read back as
// no bytes.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

struct RawJson : std::optional<std::string> {
  using std::optional<std::string>::optional;
  using std::optional<std::string>::operator=;

  // The value as it appears inside a record's JSON: the bytes, or null.
  std::string MarshalJSON() const { return has_value() ? **this : std::string("null"); }
  // The value's text exactly as it stood in the input; a JSON null is kept
  // as the four characters null.
  static RawJson fromJsonText(std::string_view text) { return RawJson(std::string(text)); }

  friend bool operator==(const RawJson& a, const RawJson& b) {
    return static_cast<const std::optional<std::string>&>(a) == static_cast<const std::optional<std::string>&>(b);
  }
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {
template <>
struct Codec<model::RawJson> {
  static Value encode(const model::RawJson& v) { return Value::blob(static_cast<const std::optional<std::string>&>(v)); }
  static Result<void> decode(const Cell& v, model::RawJson& out) {
    std::string bytes;
    if (auto r = Codec<std::string>::decode(v, bytes); !r) return r;
    if (bytes.empty()) out.reset();
    else out = std::move(bytes);
    return {};
  }
};
}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
// Spliced into a record's JSON as they are when they are JSON, else written
// as a JSON string (a skill's YAML definition); read back as the member's
// value text exactly.
template <>
struct FieldCodec<model::RawJson> {
  static void write(ObjectWriter& w, std::string_view key, const model::RawJson& v) { w.rawOrText(key, v); }
  static bool empty(const model::RawJson& v) { return !v || v->empty(); }
  static Result<void> read(const ObjectReader& r, std::string_view key, model::RawJson& out) {
    if (const std::string* text = r.memberText(key)) out = model::RawJson::fromJsonText(*text);
    return {};
  }
};
}  // namespace orbilune::platform::json
