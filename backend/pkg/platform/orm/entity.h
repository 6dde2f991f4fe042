#pragma once
// The table schema and the row mapping of an entity, derived once from its
// field table (field_table.h).

#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/orm/mapper.h"
#include "pkg/platform/orm/schema.h"

namespace orbilune::platform::orm {

// The declared table: the entity's columns in field-table order (fields
// without a column left out), and its named indexes when it declares any.
template <Entity T>
const TableSchema& schemaOf() {
  static const TableSchema schema = [] {
    TableSchema s{std::string(T::TableName()), {}};
    auto add = [&s](const auto& f) {
      if constexpr (std::remove_cvref_t<decltype(f)>::kHasColumn) s.columns.push_back(f.toColumn());
    };
    std::apply([&add](const auto&... f) { (add(f), ...); }, T::fields());
    if constexpr (requires { T::indexes(); }) {
      std::apply([&s](const auto&... i) { (s.indexes.push_back(i.toIndex()), ...); }, T::indexes());
    }
    return s;
  }();
  return schema;
}

// A row of T's columns (in field-table order) decoded into rec, each
// member straight from its cell.
template <Entity T>
Result<void> readRow(T& rec, std::span<const Cell> cells) {
  static constexpr auto kFields = T::fields();
  Result<void> status;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          if constexpr (std::remove_cvref_t<decltype(fd)>::kHasColumn) {
            if (status) status = decodeCell(cells[i], rec.*(fd.member));
            ++i;
          }
        };
        (one(f), ...);
      },
      kFields);
  return status;
}

// Reads and writes every field of T through its Codec.
template <Entity T>
const Mapper<T>& mapperOf() {
  static const Mapper<T> mapper(schemaOf<T>(), [] {
    std::vector<Field<T>> fields;
    auto add = [&fields](const auto& f) {
      if constexpr (std::remove_cvref_t<decltype(f)>::kHasColumn) {
        fields.push_back(field(std::string(f.column), f.member));
      }
    };
    std::apply([&add](const auto&... f) { (add(f), ...); }, T::fields());
    return fields;
  }(), &readRow<T>);
  return mapper;
}

}  // namespace orbilune::platform::orm
