#pragma once
// The object layer over SQLite: a pooled handle, statements with bound
// parameters, transactions, table declarations with an additive schema
// migration, and a record mapper so repositories need not spell out the SQL
// of every entity. SQL identifiers come only from TableSpec; callers pass
// constant SQL fragments and bind every value.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::orm {

// A lookup that matched no row: "record not found". Compare with is().
const Error& ErrRecordNotFound();

// Kept on every error that SQLite reported (find it with as<SqliteError>()).
struct SqliteError {
  int code;          // primary result code, e.g. SQLITE_BUSY
  int extendedCode;  // e.g. SQLITE_CONSTRAINT_UNIQUE
};

// ---------------------------------------------------------------- values

enum class Kind { Null, Integer, Real, Text, Blob };

// One bound parameter or one column of a result row.
class Value {
 public:
  Value() = default;  // NULL
  Value(std::nullptr_t) {}
  template <std::integral I>
  Value(I v) : kind_(Kind::Integer), int_(static_cast<int64_t>(v)) {}  // bool: 1/0
  template <std::floating_point F>
  Value(F v) : kind_(Kind::Real), real_(static_cast<double>(v)) {}
  Value(std::string s) : kind_(Kind::Text), bytes_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::Text), bytes_(s) {}
  Value(const char* s) : kind_(Kind::Text), bytes_(s) {}
  // Text, or NULL when absent.
  Value(const std::optional<std::string>& s);

  static Value blob(std::string bytes);
  // No bytes → NULL; present but empty → a zero-length blob.
  static Value blob(const std::optional<std::string>& bytes);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  int64_t int64() const { return int_; }         // Integer only, else 0
  double real() const { return real_; }          // Real only, else 0
  const std::string& bytes() const { return bytes_; }  // Text or Blob

  // NULL, 0, 0.0, "" and the empty blob: the values a column default replaces.
  bool isZero() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double real_ = 0;
  std::string bytes_;
};

using Params = std::vector<Value>;

// How a C++ field type is written to and read from a column. Specialise it
// for domain types (DateTime, raw JSON). decode() fails without touching out.
template <class M>
struct Codec;

// --------------------------------------------------------------- rows

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values);

  std::size_t size() const { return values_.size(); }
  const std::string& name(std::size_t i) const { return (*names_)[i]; }
  const Value& operator[](std::size_t i) const { return values_[i]; }
  // The column of that name (case-insensitive); a NULL value when missing.
  const Value& operator[](std::string_view column) const;
  bool has(std::string_view column) const;

  template <class M>
  Result<M> get(std::string_view column) const {
    M out{};
    if (auto r = Codec<M>::decode((*this)[column], out); !r) return fail(r.error());
    return out;
  }
  template <class M>
  Result<M> get(std::size_t i) const {
    M out{};
    if (auto r = Codec<M>::decode(values_[i], out); !r) return fail(r.error());
    return out;
  }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> values_;
};

// ---------------------------------------------------------- execution

// What both the pooled handle and a transaction can run. The statement is
// interrupted (sqlite3_interrupt) when ctx ends, and then fails with ctx's error.
class Executor {
 public:
  virtual ~Executor() = default;
  // Runs sql (several statements allowed); returns the rows changed by the last.
  virtual Result<int64_t> exec(const Context& ctx, std::string_view sql, const Params& params = {}) = 0;
  // Runs one statement and returns all its rows.
  virtual Result<std::vector<Row>> query(const Context& ctx, std::string_view sql,
                                         const Params& params = {}) = 0;
  // The first row, or ErrRecordNotFound().
  Result<Row> queryRow(const Context& ctx, std::string_view sql, const Params& params = {});
};

class Tx;

// One SQLite file behind a pool of connections. Thread-safe: each statement
// or transaction checks a connection out and returns it when done. Every new
// connection gets a busy time-out of 5000 ms and no other setting.
class Db final : public Executor {
 public:
  // Opens (creating when missing) the file at path. Fails when the directory
  // does not exist or the file cannot be opened.
  static Result<std::shared_ptr<Db>> open(const std::string& path);
  ~Db() override;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Defaults: 10 idle, 100 open. A checkout beyond max open waits for a
  // returned connection (or for ctx to end).
  void setMaxIdleConns(int n);
  void setMaxOpenConns(int n);
  struct PoolStats {
    int open;
    int idle;
  };
  PoolStats stats() const;
  const std::string& path() const;

  Result<int64_t> exec(const Context& ctx, std::string_view sql, const Params& params = {}) override;
  Result<std::vector<Row>> query(const Context& ctx, std::string_view sql,
                                 const Params& params = {}) override;

  // BEGIN IMMEDIATE on a connection held until commit or rollback.
  Result<Tx> begin(const Context& ctx);

  struct Pool;

 private:
  explicit Db(std::shared_ptr<Pool> pool);
  std::shared_ptr<Pool> pool_;
};

// A transaction on one connection; rolled back on destruction unless committed.
class Tx final : public Executor {
 public:
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) noexcept;
  ~Tx() override;

  Result<void> commit();
  Result<void> rollback();

  Result<int64_t> exec(const Context& ctx, std::string_view sql, const Params& params = {}) override;
  Result<std::vector<Row>> query(const Context& ctx, std::string_view sql,
                                 const Params& params = {}) override;

  struct Impl;

 private:
  friend class Db;
  explicit Tx(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// ------------------------------------------------------------- schema

enum class Storage { Text, Integer, Real, Numeric, Blob };
enum class IndexKind { None, Plain, Unique };

// One declared column. Build with the helpers below, e.g.
//   text("status").defaultText("offline"), text("name").notNull().unique()
struct Column {
  std::string name;
  Storage type = Storage::Text;
  bool isPrimaryKey = false;
  bool isNotNull = false;
  std::optional<std::variant<std::string, int64_t, double>> defaultValue;
  IndexKind index = IndexKind::None;  // named idx_<table>_<column>

  Column pk() &&;
  Column notNull() &&;
  Column defaultText(std::string v) &&;
  Column defaultInt(int64_t v) &&;
  Column defaultReal(double v) &&;
  Column defaultBool(bool v) &&;  // stored as 1/0
  Column indexed() &&;
  Column unique() &&;

  // The default as a value; NULL when none.
  Value defaultAsValue() const;
};

Column text(std::string name);
Column integer(std::string name);
Column real(std::string name);
Column numeric(std::string name);  // booleans
Column blob(std::string name);

struct TableSpec {
  std::string table;
  std::vector<Column> columns;  // primary-key columns in key order

  const Column* column(std::string_view name) const;
  std::vector<std::string> primaryKey() const;
};

// Brings each table in line with its spec, in order: creates missing
// tables, adds missing columns and creates missing indexes. Never drops.
// A NOT NULL column added to an existing table without a declared default
// gets its type's zero value as default (SQLite requires one).
Result<void> AutoMigrate(Executor& db, const std::vector<TableSpec>& specs);

// "name" with embedded quotes doubled.
std::string quoteIdentifier(std::string_view name);

// ------------------------------------------------------------- mapping

// One record field mapped to one column.
template <class T>
struct Field {
  std::string column;
  std::function<Value(const T&)> get;
  std::function<Result<void>(T&, const Value&)> set;
};

// A field backed by a data member, converted with Codec<M>.
template <class T, class M>
Field<T> field(std::string column, M T::*member) {
  return Field<T>{std::move(column),
                  [member](const T& rec) { return Codec<M>::encode(rec.*member); },
                  [member](T& rec, const Value& v) { return Codec<M>::decode(v, rec.*member); }};
}

// The SQL side of Mapper<T>; statements are built once from the table spec.
class MapperBase {
 public:
  MapperBase(TableSpec spec, std::vector<std::string> columns);
  const TableSpec& spec() const { return spec_; }
  const std::vector<std::string>& columns() const { return columns_; }

 protected:
  Result<void> insertValues(Executor& db, const Context& ctx, const Params& values) const;
  Result<void> upsertValues(Executor& db, const Context& ctx, const Params& values) const;
  Result<std::vector<Row>> select(Executor& db, const Context& ctx, std::string_view tail,
                                  const Params& params, bool firstOnly) const;
  Result<int64_t> updateValues(Executor& db, const Context& ctx,
                               const std::vector<std::size_t>& fieldIndexes,
                               const Params& values) const;
  Result<int64_t> deleteByKey(Executor& db, const Context& ctx, const Params& key) const;
  // Index of column in columns(); aborts on a column the mapper lacks.
  std::size_t indexOf(std::string_view column) const;
  const std::vector<std::size_t>& keyIndexes() const { return keyIndexes_; }

 private:
  TableSpec spec_;
  std::vector<std::string> columns_;
  std::vector<std::size_t> keyIndexes_;  // into columns_
  std::string insertSql_, upsertSql_, selectSql_, deleteSql_, keyWhere_;
};

// Reads and writes records of type T in the table of spec. Every column of
// `fields` must be declared in spec, and every primary-key column mapped.
// `tail` arguments are constant SQL fragments ("WHERE project_id = ? ORDER
// BY created_at DESC") whose values are bound through params.
template <class T>
class Mapper : public MapperBase {
 public:
  Mapper(TableSpec spec, std::vector<Field<T>> fields)
      : MapperBase(std::move(spec), columnsOf(fields)), fields_(std::move(fields)) {}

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
      const Column* col = spec().column(fields_[i].column);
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

  // The first matching record (tail gets " LIMIT 1"), or ErrRecordNotFound().
  Result<T> findOne(Executor& db, const Context& ctx, std::string_view tail = {},
                    const Params& params = {}) const {
    auto rows = select(db, ctx, tail, params, true);
    if (!rows) return fail(rows.error());
    if (rows->empty()) return fail(ErrRecordNotFound());
    return fromRow(rows->front());
  }

  // All matching records; the first row that does not decode fails the whole list.
  Result<std::vector<T>> findMany(Executor& db, const Context& ctx, std::string_view tail = {},
                                  const Params& params = {}) const {
    auto rows = select(db, ctx, tail, params, false);
    if (!rows) return fail(rows.error());
    std::vector<T> out;
    out.reserve(rows->size());
    for (const Row& row : *rows) {
      auto rec = fromRow(row);
      if (!rec) return fail(rec.error());
      out.push_back(std::move(*rec));
    }
    return out;
  }

  // Writes the named columns of rec into the row with rec's primary key.
  Result<int64_t> updateColumns(Executor& db, const Context& ctx, const T& rec,
                                std::initializer_list<std::string_view> columns) const {
    std::vector<std::size_t> idx;
    Params values;
    for (std::string_view c : columns) {
      idx.push_back(indexOf(c));
      values.push_back(fields_[idx.back()].get(rec));
    }
    for (std::size_t k : keyIndexes()) values.push_back(fields_[k].get(rec));
    return updateValues(db, ctx, idx, values);
  }

  // Deletes the row whose primary key equals key (values in key order).
  Result<int64_t> remove(Executor& db, const Context& ctx, const Params& key) const {
    return deleteByKey(db, ctx, key);
  }

  // A record from a row selected with this mapper's columns, in their order.
  Result<T> fromRow(const Row& row) const {
    T rec{};
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (auto r = fields_[i].set(rec, row[i]); !r) return fail(r.error());
    }
    return rec;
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
};

// ------------------------------------------------------ built-in codecs

// NULL reads as the empty text; numbers read as their decimal text.
template <>
struct Codec<std::string> {
  static Value encode(const std::string& v) { return Value(v); }
  static Result<void> decode(const Value& v, std::string& out);
};

// Stored as 1/0; NULL reads as false.
template <>
struct Codec<bool> {
  static Value encode(bool v) { return Value(v ? 1 : 0); }
  static Result<void> decode(const Value& v, bool& out);
};

Result<int64_t> decodeInt64(const Value& v);
Result<double> decodeReal(const Value& v);

// NULL reads as 0.
template <std::integral I>
  requires(!std::same_as<I, bool>)
struct Codec<I> {
  static Value encode(I v) { return Value(v); }
  static Result<void> decode(const Value& v, I& out) {
    auto r = decodeInt64(v);
    if (!r) return fail(r.error());
    out = static_cast<I>(*r);
    return {};
  }
};

template <std::floating_point F>
struct Codec<F> {
  static Value encode(F v) { return Value(v); }
  static Result<void> decode(const Value& v, F& out) {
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
  static Result<void> decode(const Value& v, std::optional<M>& out) {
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
