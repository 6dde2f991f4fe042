#pragma once
// An entity's field table: one entry per column, naming the member, the
// column, how it is stored and its JSON key. An entity declares
//
//   static constexpr std::string_view TableName() { return "agents"; }
//   static constexpr auto fields() {
//     return std::tuple{orm::text("id", &Agent::ID).pk(),
//                       orm::integer("max_load", &Agent::MaxLoad).defaultInt(1), ...};
//   }
//
// and its table schema and row mapping (entity.h) and its record JSON
// (pkg/platform/json/record.h) are derived from that one table, in its order.
// An index over several columns is declared beside it, under its own name:
//
//   static constexpr auto indexes() {
//     return std::tuple{orm::namedIndex("idx_agent_lookup", "team", "name")};
//   }

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/platform/orm/schema.h"

namespace orbilune::platform::orm {

// A column default as a compile-time constant; booleans are the integers 1/0.
struct ColumnDefault {
  enum class Kind { None, Text, Integer, Real };
  Kind kind = Kind::None;
  std::string_view text;
  int64_t integer = 0;
  double real = 0;
};

template <class T, class M>
struct FieldDecl {
  M T::*member;
  std::string_view column;
  Storage storage = Storage::Text;
  std::string_view jsonKey;  // the column name when empty
  bool isPrimaryKey = false;
  bool isNotNull = false;
  ColumnDefault defaultValue;
  IndexKind index = IndexKind::None;
  bool omitWhenEmpty = false;  // the JSON leaves the key out when the member is empty
  bool inJson = true;          // false: a stored secret (a hash) the record's JSON never shows nor reads

  static constexpr bool kHasColumn = true;
  constexpr std::string_view jsonName() const { return jsonKey.empty() ? column : jsonKey; }

  constexpr FieldDecl pk() const { return with([](FieldDecl& f) { f.isPrimaryKey = true; }); }
  constexpr FieldDecl notNull() const { return with([](FieldDecl& f) { f.isNotNull = true; }); }
  constexpr FieldDecl defaultText(std::string_view v) const {
    return with([v](FieldDecl& f) { f.defaultValue = {ColumnDefault::Kind::Text, v}; });
  }
  constexpr FieldDecl defaultInt(int64_t v) const {
    return with([v](FieldDecl& f) { f.defaultValue = {ColumnDefault::Kind::Integer, {}, v}; });
  }
  constexpr FieldDecl defaultBool(bool v) const { return defaultInt(v ? 1 : 0); }
  constexpr FieldDecl defaultReal(double v) const {
    return with([v](FieldDecl& f) { f.defaultValue = {ColumnDefault::Kind::Real, {}, 0, v}; });
  }
  constexpr FieldDecl indexed() const { return with([](FieldDecl& f) { f.index = IndexKind::Plain; }); }
  constexpr FieldDecl unique() const { return with([](FieldDecl& f) { f.index = IndexKind::Unique; }); }
  constexpr FieldDecl json(std::string_view key) const { return with([key](FieldDecl& f) { f.jsonKey = key; }); }
  constexpr FieldDecl omitEmpty() const { return with([](FieldDecl& f) { f.omitWhenEmpty = true; }); }
  constexpr FieldDecl noJson() const { return with([](FieldDecl& f) { f.inJson = false; }); }

  // The column as the schema declares it.
  Column toColumn() const {
    Column c{std::string(column), storage, isPrimaryKey, isNotNull, std::nullopt, index};
    switch (defaultValue.kind) {
      case ColumnDefault::Kind::None: break;
      case ColumnDefault::Kind::Text: c.defaultValue = std::string(defaultValue.text); break;
      case ColumnDefault::Kind::Integer: c.defaultValue = defaultValue.integer; break;
      case ColumnDefault::Kind::Real: c.defaultValue = defaultValue.real; break;
    }
    return c;
  }

 private:
  template <class F>
  constexpr FieldDecl with(F change) const {
    FieldDecl f = *this;
    change(f);
    return f;
  }
};

// One field per storage class; the column name is the one SQL sees.
template <class T, class M>
constexpr FieldDecl<T, M> text(std::string_view column, M T::*member) {
  return {member, column, Storage::Text};
}
template <class T, class M>
constexpr FieldDecl<T, M> integer(std::string_view column, M T::*member) {
  return {member, column, Storage::Integer};
}
template <class T, class M>
constexpr FieldDecl<T, M> real(std::string_view column, M T::*member) {
  return {member, column, Storage::Real};
}
template <class T, class M>
constexpr FieldDecl<T, M> numeric(std::string_view column, M T::*member) {  // booleans
  return {member, column, Storage::Numeric};
}
template <class T, class M>
constexpr FieldDecl<T, M> blob(std::string_view column, M T::*member) {
  return {member, column, Storage::Blob};
}

// A member that the record's JSON shows but no column holds (parts a
// service fills in, such as a workflow's nodes). The schema and the row
// mapping skip it.
template <class T, class M>
struct JsonOnlyDecl {
  M T::*member;
  std::string_view jsonKey;
  bool omitWhenEmpty = false;

  static constexpr bool kHasColumn = false;
  constexpr std::string_view jsonName() const { return jsonKey; }
  constexpr JsonOnlyDecl omitEmpty() const {
    JsonOnlyDecl f = *this;
    f.omitWhenEmpty = true;
    return f;
  }
};

template <class T, class M>
constexpr JsonOnlyDecl<T, M> jsonOnly(std::string_view key, M T::*member) {
  return {member, key};
}

// A named index over columns of the field table, in index order.
template <std::size_t N>
struct IndexDecl {
  std::string_view name;
  std::array<std::string_view, N> columns;
  bool isUnique = false;

  constexpr IndexDecl unique() const {
    IndexDecl d = *this;
    d.isUnique = true;
    return d;
  }

  Index toIndex() const {
    Index index{std::string(name), {}, isUnique};
    for (std::string_view c : columns) index.columns.emplace_back(c);
    return index;
  }
};

template <class... C>
  requires(sizeof...(C) > 0 && (std::convertible_to<C, std::string_view> && ...))
constexpr IndexDecl<sizeof...(C)> namedIndex(std::string_view name, C... columns) {
  return {name, {std::string_view(columns)...}};
}

// A type with a table name and a field table.
template <class T>
concept Entity = requires {
  { T::TableName() } -> std::convertible_to<std::string_view>;
  T::fields();
};

}  // namespace orbilune::platform::orm
