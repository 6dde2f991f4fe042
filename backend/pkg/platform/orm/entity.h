#pragma once
// The table schema and the row mapping of an entity, derived once from its
// field table (field_table.h).

#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/orm/mapper.h"
#include "pkg/platform/orm/schema.h"

namespace orbilune::platform::orm {

// The declared table: the entity's columns in field-table order.
template <Entity T>
const TableSchema& schemaOf() {
  static const TableSchema schema = [] {
    TableSchema s{std::string(T::TableName()), {}};
    std::apply([&s](const auto&... f) { (s.columns.push_back(f.toColumn()), ...); }, T::fields());
    return s;
  }();
  return schema;
}

// Reads and writes every field of T through its Codec.
template <Entity T>
const Mapper<T>& mapperOf() {
  static const Mapper<T> mapper(schemaOf<T>(), std::apply(
                                                   [](const auto&... f) {
                                                     return std::vector<Field<T>>{
                                                         field(std::string(f.column), f.member)...};
                                                   },
                                                   T::fields()));
  return mapper;
}

}  // namespace orbilune::platform::orm
