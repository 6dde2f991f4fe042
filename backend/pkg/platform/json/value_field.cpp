/*
 * Turns a Value into compact JSON text and JSON text back into a Value. Writing goes straight from
 * the tree into one string, with no JSON document built in between. Reading repairs the UTF-8
 * first, parses the result into an nlohmann document and hands that to fromJson.
 */
#include "pkg/platform/json/value_field.h"

#include <cmath>

#include "pkg/platform/float_text.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/utf8.h"

namespace orbilune::platform::json {

namespace {

void append(std::string& out, const Value& v, JsonEscape mode) {
  switch (v.kind()) {
    case Value::Kind::Null: out += "null"; return;
    case Value::Kind::Bool: out += *v.getBool() ? "true" : "false"; return;
    case Value::Kind::Int: out += std::to_string(*v.getInt()); return;
    case Value::Kind::Uint: out += std::to_string(*v.getUint()); return;
    case Value::Kind::Double: {
      const double x = *v.getDouble();
      // JSON has no number for NaN and the infinities; null keeps the text JSON.
      out += std::isfinite(x) ? formatFloatJson(x) : "null";
      return;
    }
    case Value::Kind::String: appendJsonString(out, *v.getString(), mode); return;
    case Value::Kind::List: {
      out += '[';
      // The comma goes before each element but the first, so two elements get one comma and an
      // empty list stays [].
      bool first = true;
      for (const Value& e : *v.asList()) {
        if (!first) out += ',';
        first = false;
        append(out, e, mode);
      }
      out += ']';
      return;
    }
    case Value::Kind::Map: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : *v.asMap()) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, k, mode);
        out += ':';
        append(out, e, mode);
      }
      out += '}';
      return;
    }
  }
  out += "null";
}

}  // namespace

std::string valueJson(const Value& v, Escaping escaping) {
  std::string out;
  append(out, v, escaping == Escaping::Html ? JsonEscape::GoEncoder : JsonEscape::Plain);
  return out;
}

Result<Value> readValue(std::string_view text) {
  const std::string valid = withReplacementRunes(text);
  // The false turns exceptions off: bad text gives a discarded document instead of a throw.
  const auto doc = nlohmann::json::parse(valid, nullptr, false);
  // Must come before fromJson, which would turn a discarded document into a null Value and hide
  // the syntax error.
  if (doc.is_discarded()) return fail(syntaxError(valid));
  return fromJson(doc);
}

}  // namespace orbilune::platform::json
