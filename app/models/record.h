#pragma once
// A record's fields, declared once. Reading the server's JSON and writing it
// back both walk the same list, each field with its rule:
//
//   struct BrandItem {
//     QString id;
//     QString platform = QStringLiteral("mixed");
//     std::optional<QDateTime> createdAt;
//
//     static constexpr std::string_view kRecord = "BrandItem";
//     static constexpr auto fields() {
//       return std::tuple{models::field("id", &BrandItem::id), models::field("platform", &BrandItem::platform),
//                         models::field("created_at", &BrandItem::createdAt)};
//     }
//   };
//
// A field given no rule takes its member type's lenient one (rules.h). An
// absent or null key keeps the member's default; a value the rule refuses
// fails the read with "<record>: <key>: <why>", never an exception.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/models/json_read.h"
#include "app/models/rules.h"

namespace orbilune::app::models {

template <class T, class M, class Rule>
struct Field {
  std::string_view key;
  M T::*member;
  Rule rule;
};

template <class T, class M, class Rule = rules::DefaultRule<M>>
constexpr Field<T, M, Rule> field(std::string_view key, M T::*member, Rule rule = {}) {
  return {key, member, rule};
}

template <class T>
concept FieldRecord = requires {
  { T::kRecord } -> std::convertible_to<std::string_view>;
  T::fields();
};

template <FieldRecord T>
Read<T> readRecord(const Json& json) {
  if (Read<const Json*> object = requireObject(json, T::kRecord); !object) return std::unexpected(object.error());
  T out{};
  std::string error;
  std::string_view failedKey;
  std::apply(
      [&](const auto&... f) {
        // Stops at the first field that fails.
        (void)((f.rule.read(json, f.key, out.*(f.member), error) || (failedKey = f.key, false)) && ...);
      },
      T::fields());
  if (!failedKey.empty()) return std::unexpected(fieldError(T::kRecord, failedKey, error));
  return out;
}

// Every field under its key, in the list's order; a rule may leave a value
// out (omits(value)).
template <FieldRecord T>
Json writeRecord(const T& record) {
  Json out = Json::object();
  auto put = [&](const auto& f) {
    const auto& value = record.*(f.member);
    if constexpr (requires { f.rule.omits(value); }) {
      if (f.rule.omits(value)) return;
    }
    out[std::string(f.key)] = f.rule.write(value);
  };
  std::apply([&](const auto&... f) { (put(f), ...); }, T::fields());
  return out;
}

namespace rules {

// A member that is a record: an absent or null key reads as an empty
// object; a value that is not an object fails.
struct Object {
  template <FieldRecord R>
  bool read(const Json& obj, std::string_view key, R& out, std::string& error) const {
    const Json* v = member(obj, key);
    auto r = readRecord<R>(v ? *v : Json::object());
    if (!r) return (error = std::move(r.error()), false);
    out = std::move(*r);
    return true;
  }
  template <FieldRecord R>
  Json write(const R& value) const {
    return writeRecord(value);
  }
};

// A member that is a record when it is an object, else none.
struct OptionalObject {
  template <FieldRecord R>
  bool read(const Json& obj, std::string_view key, std::optional<R>& out, std::string& error) const {
    const Json* v = member(obj, key);
    if (!v || !v->is_object()) return true;
    auto r = readRecord<R>(*v);
    if (!r) return (error = std::move(r.error()), false);
    out = std::move(*r);
    return true;
  }
  template <FieldRecord R>
  Json write(const std::optional<R>& value) const {
    return value ? writeRecord(*value) : Json(nullptr);
  }
};

// A list of records: absent or null is empty; anything but a list of
// objects fails.
struct RecordList {
  template <FieldRecord R>
  bool read(const Json& obj, std::string_view key, std::vector<R>& out, std::string& error) const {
    const Json* v = member(obj, key);
    if (!v) return true;
    if (!v->is_array()) return (error = "expected a list, got " + kindName(*v), false);
    for (const Json& item : *v) {
      if (!item.is_object()) return (error = "an item: expected an object, got " + kindName(item), false);
      auto r = readRecord<R>(item);
      if (!r) return (error = std::move(r.error()), false);
      out.push_back(std::move(*r));
    }
    return true;
  }
  template <FieldRecord R>
  Json write(const std::vector<R>& value) const {
    Json out = Json::array();
    for (const R& r : value) out.push_back(writeRecord(r));
    return out;
  }
};

inline constexpr Object object{};
inline constexpr OptionalObject optionalObject{};
inline constexpr RecordList recordList{};

}  // namespace rules

}  // namespace orbilune::app::models
