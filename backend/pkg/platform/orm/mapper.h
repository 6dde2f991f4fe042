#pragma once
// The record mapper: reads and writes records of a C++ type in the table of
// a TableSchema, so repositories need not spell out the SQL of every
// entity; and the codecs of the built-in field types.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/schema.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::platform::orm {

// out decoded from a column with Codec<M>; a text column is copied
// straight into a text member.
template <class M>
Result<void> decodeCell(const Cell& cell, M& out) {
  if constexpr (std::is_same_v<M, std::string>) {
    if (cell.kind() == Kind::Text || cell.kind() == Kind::Blob) {
      out.assign(cell.bytes());
      return {};
    }
  }
  return Codec<M>::decode(cell, out);
}

// One record field mapped to one column.
template <class T>
struct Field {
  std::string column;
  std::function<Value(const T&)> get;
  // May take the value's bytes: callers pass a value read for this record.
  std::function<Result<void>(T&, Value&)> set;
  // From a row a visitor is on; when empty, set() takes a copy of the cell.
  std::function<Result<void>(T&, const Cell&)> read = {};
};

// A field backed by a data member, converted with Codec<M>.
template <class T, class M>
Field<T> field(std::string column, M T::*member) {
  return Field<T>{std::move(column),
                  [member](const T& rec) { return Codec<M>::encode(rec.*member); },
                  [member](T& rec, Value& v) -> Result<void> {
                    // Texts are most of a row; moving them saves a copy each.
                    if constexpr (std::is_same_v<M, std::string>) {
                      if (v.kind() == Kind::Text || v.kind() == Kind::Blob) {
                        rec.*member = v.takeBytes();
                        return {};
                      }
                    }
                    return Codec<M>::decode(v, rec.*member);
                  },
                  [member](T& rec, const Cell& cell) { return decodeCell(cell, rec.*member); }};
}

// The SQL side of Mapper<T>; statements are built once from the table schema.
class MapperBase {
 public:
  MapperBase(TableSchema schema, std::vector<std::string> columns);
  const TableSchema& schema() const { return schema_; }
  const std::vector<std::string>& columns() const { return columns_; }
  // The select of every mapped column, in order, with tail ("WHERE ...")
  // and " LIMIT 1" when firstOnly.
  std::string selectSql(std::string_view tail, bool firstOnly) const;

 protected:
  Result<void> insertValues(Executor& db, const Context& ctx, const Params& values) const;
  Result<void> upsertValues(Executor& db, const Context& ctx, const Params& values) const;
  Result<void> upsertKeepingValues(Executor& db, const Context& ctx, std::initializer_list<std::string_view> keep,
                                   const Params& values) const;
  Result<int64_t> updateValues(Executor& db, const Context& ctx,
                               const std::vector<std::size_t>& fieldIndexes,
                               const Params& values) const;
  Result<int64_t> deleteByKey(Executor& db, const Context& ctx, const Params& key) const;
  // Index of column in columns(); aborts on a column the mapper lacks.
  std::size_t indexOf(std::string_view column) const;
  const std::vector<std::size_t>& keyIndexes() const { return keyIndexes_; }

 private:
  // The insert that on a primary-key clash overwrites every other column but those in keep.
  std::string upsertStatement(std::initializer_list<std::string_view> keep) const;

  TableSchema schema_;
  std::vector<std::string> columns_;
  std::vector<std::size_t> keyIndexes_;  // into columns_
  std::string insertSql_, upsertSql_, selectSql_, deleteSql_, keyWhere_;
};

// Reads and writes records of type T in the table of schema. Every column of
// `fields` must be declared in schema, and every primary-key column mapped.
// `tail` arguments are constant SQL fragments ("WHERE project_id = ? ORDER
// BY created_at DESC") whose values are bound through params.
template <class T>
class Mapper : public MapperBase {
 public:
  // Decodes a whole row, the cells in the fields' order, into a fresh record:
  // one call per row where the fields are known when compiling (entity.h).
  using RowReader = Result<void> (*)(T&, std::span<const Cell>);

  Mapper(TableSchema schema, std::vector<Field<T>> fields, RowReader reader = nullptr)
      : MapperBase(std::move(schema), columnsOf(fields)), fields_(std::move(fields)), reader_(reader) {}

  // Writes every field as it is, empty and zero included: no column default applies.
  Result<void> insert(Executor& db, const Context& ctx, const T& rec) const {
    return insertValues(db, ctx, valuesOf(rec));
  }

  // Writes the declared default in place of a zero field and copies that
  // default into rec, as if the database had filled it.
  Result<void> insertWithDefaults(Executor& db, const Context& ctx, T& rec) const {
    Params values = valuesOf(rec);
    std::vector<std::pair<std::size_t, Value>> filled;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const Column* col = schema().column(fields_[i].column);
      if (col->defaultValue && values[i].isZero()) {
        values[i] = col->defaultAsValue();
        filled.emplace_back(i, values[i]);
      }
    }
    if (auto r = insertValues(db, ctx, values); !r) return r;
    for (auto& [i, v] : filled) (void)fields_[i].set(rec, v);
    return {};
  }

  // Insert, or on a primary-key clash overwrite every other column.
  Result<void> save(Executor& db, const Context& ctx, const T& rec) const {
    return upsertValues(db, ctx, valuesOf(rec));
  }

  // As save(), but a clash leaves the columns in keep as they are stored
  // (a creation time that an update must not move).
  Result<void> saveKeeping(Executor& db, const Context& ctx, const T& rec,
                           std::initializer_list<std::string_view> keep) const {
    return upsertKeepingValues(db, ctx, keep, valuesOf(rec));
  }

  // The first matching record (tail gets " LIMIT 1"), or ErrRecordNotFound().
  Result<T> findOne(Executor& db, const Context& ctx, std::string_view tail = {},
                    const Params& params = {}) const {
    std::optional<T> found;
    auto done = db.each(ctx, selectSql(tail, true), params, [&](std::span<const Cell> cells) -> Result<void> {
      auto rec = fromCells(cells);
      if (!rec) return fail(rec.error());
      found = std::move(*rec);
      return {};
    });
    if (!done) return fail(done.error());
    if (!found) return fail(ErrRecordNotFound());
    return std::move(*found);
  }

  // All matching records; the first row that does not decode fails the whole list.
  Result<std::vector<T>> findMany(Executor& db, const Context& ctx, std::string_view tail = {},
                                  const Params& params = {}) const {
    std::vector<T> out;
    auto done = db.each(ctx, selectSql(tail, false), params, [&](std::span<const Cell> cells) {
      return readInto(out.emplace_back(), cells);  // decoded in place: no move of the record
    });
    if (!done) return fail(done.error());
    return out;
  }

  // Writes the named columns of rec into the row with rec's primary key.
  Result<int64_t> updateColumns(Executor& db, const Context& ctx, const T& rec,
                                std::initializer_list<std::string_view> columns) const {
    return updateColumns(db, ctx, rec, std::span<const std::string_view>(columns.begin(), columns.size()));
  }
  Result<int64_t> updateColumns(Executor& db, const Context& ctx, const T& rec,
                                std::span<const std::string_view> columns) const {
    std::vector<std::size_t> idx;
    Params values;
    for (std::string_view c : columns) {
      idx.push_back(indexOf(c));
      values.push_back(fields_[idx.back()].get(rec));
    }
    for (std::size_t k : keyIndexes()) values.push_back(fields_[k].get(rec));
    return updateValues(db, ctx, idx, values);
  }

  // The primary-key values of rec, in key order.
  Params keyOf(const T& rec) const {
    Params out;
    for (std::size_t k : keyIndexes()) out.push_back(fields_[k].get(rec));
    return out;
  }

  // Deletes the row whose primary key equals key (values in key order).
  Result<int64_t> remove(Executor& db, const Context& ctx, const Params& key) const {
    return deleteByKey(db, ctx, key);
  }

  // A record from a row selected with this mapper's columns, in their order.
  Result<T> fromRow(Row row) const {
    T rec{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (auto r = fields_[i].set(rec, row[i]); !r) return fail(r.error());
    }
    return rec;
  }

  // A record from the cells of a row selected with this mapper's columns.
  Result<T> fromCells(std::span<const Cell> cells) const {
    T rec{};
    if (auto r = readInto(rec, cells); !r) return fail(r.error());
    return rec;
  }

  // The cells of such a row decoded into a fresh record.
  Result<void> readInto(T& rec, std::span<const Cell> cells) const {
    if (reader_) return reader_(rec, cells);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].read) {
        if (auto r = fields_[i].read(rec, cells[i]); !r) return r;
      } else {
        Value v = Value::of(cells[i]);
        if (auto r = fields_[i].set(rec, v); !r) return r;
      }
    }
    return {};
  }

 private:
  static std::vector<std::string> columnsOf(const std::vector<Field<T>>& fields) {
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.column);
    return out;
  }
  Params valuesOf(const T& rec) const {
    Params out;
    out.reserve(fields_.size());
    for (const auto& f : fields_) out.push_back(f.get(rec));
    return out;
  }
  std::vector<Field<T>> fields_;
  RowReader reader_;
};

// ------------------------------------------------------ built-in codecs

// NULL reads as the empty text; numbers read as their decimal text.
template <>
struct Codec<std::string> {
  static Value encode(const std::string& v) { return Value(v); }
  static Result<void> decode(const Cell& v, std::string& out);
};

// Stored as 1/0; NULL reads as false.
template <>
struct Codec<bool> {
  static Value encode(bool v) { return Value(v ? 1 : 0); }
  static Result<void> decode(const Cell& v, bool& out);
};

Result<int64_t> decodeInt64(const Cell& v);
Result<double> decodeReal(const Cell& v);

// NULL reads as 0.
template <std::integral I>
  requires(!std::same_as<I, bool>)
struct Codec<I> {
  static Value encode(I v) { return Value(v); }
  static Result<void> decode(const Cell& v, I& out) {
    auto r = decodeInt64(v);
    if (!r) return fail(r.error());
    out = static_cast<I>(*r);
    return {};
  }
};

template <std::floating_point F>
struct Codec<F> {
  static Value encode(F v) { return Value(v); }
  static Result<void> decode(const Cell& v, F& out) {
    auto r = decodeReal(v);
    if (!r) return fail(r.error());
    out = static_cast<F>(*r);
    return {};
  }
};

// Absent ↔ NULL; a present value uses M's codec.
template <class M>
struct Codec<std::optional<M>> {
  static Value encode(const std::optional<M>& v) { return v ? Codec<M>::encode(*v) : Value(); }
  static Result<void> decode(const Cell& v, std::optional<M>& out) {
    if (v.isNull()) {
      out.reset();
      return {};
    }
    M m{};
    if (auto r = Codec<M>::decode(v, m); !r) return r;
    out = std::move(m);
    return {};
  }
};

}  // namespace orbilune::platform::orm
