/*
 * Converts between Value trees and nlohmann JSON by walking the tree recursively in each
 * direction. Both fromJson overloads share one template, so plain and ordered documents are read
 * by the same rules. The trip is not symmetric: toJson writes Int and Uint as JSON integers, but
 * reading them back yields doubles.
 */
#include "pkg/platform/json/value.h"

namespace orbilune::platform::json {

namespace {

template <class Json>
Value fromJsonImpl(const Json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return Value(j.template get<bool>());
    // Integers beyond 2^53 can lose precision here: 9007199254740993 is read as 9007199254740992.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return Value(j.template get<double>());
    case nlohmann::json::value_t::string: return Value(j.template get_ref<const std::string&>());
    case nlohmann::json::value_t::array: {
      Value::List l;
      l.reserve(j.size());
      for (const auto& e : j) l.push_back(fromJsonImpl(e));
      return Value(std::move(l));
    }
    case nlohmann::json::value_t::object: {
      Value::Map m;
      for (const auto& [k, e] : j.items()) m.insert_or_assign(k, fromJsonImpl(e));
      return Value(std::move(m));
    }
    default: return Value();  // null, discarded, binary
  }
}

}  // namespace

Value fromJson(const nlohmann::json& j) { return fromJsonImpl(j); }
Value fromJson(const nlohmann::ordered_json& j) { return fromJsonImpl(j); }

nlohmann::ordered_json toJson(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *v.getBool();
    case Value::Kind::Int: return *v.getInt();
    case Value::Kind::Uint: return *v.getUint();
    case Value::Kind::Double: return *v.getDouble();
    case Value::Kind::String: return *v.getString();
    case Value::Kind::List: {
      // Built with array() because a default-constructed json is null: an empty list must come out
      // as [] and not null.
      auto arr = nlohmann::ordered_json::array();
      for (const Value& e : *v.asList()) arr.push_back(toJson(e));
      return arr;
    }
    case Value::Kind::Map: {
      auto obj = nlohmann::ordered_json::object();
      for (const auto& [k, e] : *v.asMap()) obj[k] = toJson(e);
      return obj;
    }
  }
  // Reached only when kind() is none of the cases above.
  return nullptr;
}

}  // namespace orbilune::platform::json
