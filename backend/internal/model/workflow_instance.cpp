/*
 * Turns an instance's variables into JSON text and back, for the database column and for the JSON
 * records. Both codecs go through MarshalVariables and UnmarshalVariables, so the two forms share
 * one set of rules. They part on a map that does not encode: the column gets empty text, while the
 * JSON writer reports the error.
 */
#include "internal/model/workflow_instance.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "pkg/platform/float_text.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::model {

namespace {

using platform::fail;
using platform::Result;
using Json = nlohmann::json;

// The first number in v that JSON cannot hold.
std::optional<double> unsupportedNumber(const platform::Value& v) {
  // Searches depth first and stops at the first hit: for a list holding 1 and an infinity, the 1
  // passes and the infinity is returned through each enclosing call.
  if (auto d = v.getDouble(); d && !std::isfinite(*d)) return d;
  if (const auto* list = v.asList()) {
    for (const auto& e : *list) {
      if (auto bad = unsupportedNumber(e)) return bad;
    }
  }
  if (const auto* map = v.asMap()) {
    for (const auto& [k, e] : *map) {
      if (auto bad = unsupportedNumber(e)) return bad;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> MarshalVariables(const VariableMap& vars) {
  if (!vars) return std::string("null");
  const platform::Value map(*vars);
  // Has to run before the dump, because nlohmann::json writes a non-finite number as null and the
  // value would be lost without an error.
  if (auto bad = unsupportedNumber(map)) {
    // NaN is tested first: it compares false with 0, so the sign test alone would label it -Inf.
    const std::string text = std::isnan(*bad) ? "NaN" : *bad > 0 ? "+Inf" : "-Inf";
    return fail("json: unsupported value: " + text);
  }
  return platform::json::dumpJson(platform::json::toJson(map));
}

Result<VariableMap> UnmarshalVariables(std::string_view text) {
  if (text.empty()) return VariableMap();
  // The false turns parse exceptions off; bad text comes back as a discarded value, which the next
  // line turns into an error.
  const Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return fail(platform::json::syntaxError(text));
  if (parsed.is_null()) return VariableMap();
  if (!parsed.is_object()) {
    return fail(std::string("json: cannot unmarshal ") + platform::json::typeName(parsed) +
                " into Go value of type map[string]interface {}");
  }
  // The object check above is what allows asMap() to be dereferenced. The map is copied out before
  // the temporary value dies.
  return VariableMap(*platform::json::fromJson(parsed).asMap());
}

}  // namespace orbilune::model

namespace orbilune::platform::orm {

Value Codec<model::VariableMap>::encode(const model::VariableMap& v) {
  auto text = model::MarshalVariables(v);
  // Empty text reads back as an absent map, so a row stored this way still loads.
  return Value(text ? std::move(*text) : std::string());
}

Result<void> Codec<model::VariableMap>::decode(const Cell& v, model::VariableMap& out) {
  std::string text;
  if (auto r = Codec<std::string>::decode(v, text); !r) return r;
  auto vars = model::UnmarshalVariables(text);
  if (!vars) return fail(vars.error());
  out = std::move(*vars);
  return {};
}

}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {

void FieldCodec<model::VariableMap>::write(ObjectWriter& w, std::string_view key, const model::VariableMap& v) {
  auto text = model::MarshalVariables(v);
  if (text)
    w.verbatim(key, *text);
  else
    w.failWith(text.error());
}

Result<void> FieldCodec<model::VariableMap>::read(const ObjectReader& r, std::string_view key,
                                                  model::VariableMap& out) {
  // A missing key is not an error and leaves out as it was.
  const std::string* text = r.memberText(key);
  if (!text) return {};
  auto vars = model::UnmarshalVariables(*text);
  if (!vars) return fail(vars.error());
  out = std::move(*vars);
  return {};
}

}  // namespace orbilune::platform::json
