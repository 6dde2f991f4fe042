/*
 * Builds the SQL behind a record mapper from a table schema and a column list, runs it through
 * whichever Executor it is handed, and decodes SQLite cells into the built-in C++ types. The
 * constructor checks that schema and columns agree and prepares the fixed statement texts; later
 * calls add only what varies, such as a tail, an update's columns or the columns to keep. Values
 * arrive already encoded and are bound by position, so their order must follow the order of the
 * marks in the text. A mismatch between mapper and table aborts the process, while database and
 * decoding failures come back as Result errors.
 */
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "pkg/platform/orm/mapper.h"

namespace orbilune::platform::orm {

namespace {

// A mapper that disagrees with its table is a programming error.
[[noreturn]] void misuse(const std::string& what) {
  std::fprintf(stderr, "orm mapper: %s\n", what.c_str());
  std::abort();
}

// The separator stands only between names, the suffix after each one: a and b with " AND " and
// "=?" give a=? AND b=?, each name quoted.
std::string joinQuoted(const std::vector<std::string>& names, std::string_view sep, std::string_view suffix = {}) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += sep;
    out += quoteIdentifier(names[i]);
    out += suffix;
  }
  return out;
}

}  // namespace

MapperBase::MapperBase(TableSchema schema, std::vector<std::string> columns)
    : schema_(std::move(schema)), columns_(std::move(columns)) {
  // Comes first because upsertStatement() dereferences the schema's column for each mapped name
  // without a null test.
  for (const auto& c : columns_) {
    if (!schema_.column(c)) misuse(fmt::format("column {} is not declared in table {}", c, schema_.table));
  }
  std::vector<std::string> key;
  for (const auto& k : schema_.primaryKey()) {
    // Aborts when a key column is not mapped, since updates take the key values out of the
    // record's fields.
    keyIndexes_.push_back(indexOf(k));
    key.push_back(k);
  }
  if (key.empty()) misuse(fmt::format("table {} has no primary key", schema_.table));

  const std::string table = quoteIdentifier(schema_.table);
  std::string marks;
  for (std::size_t i = 0; i < columns_.size(); ++i) marks += i ? ",?" : "?";
  insertSql_ = fmt::format("INSERT INTO {} ({}) VALUES ({})", table, joinQuoted(columns_, ","), marks);

  // Needs insertSql_ to be built already, as the upsert text starts with it.
  upsertSql_ = upsertStatement({});
  selectSql_ = fmt::format("SELECT {} FROM {}", joinQuoted(columns_, ","), table);
  keyWhere_ = joinQuoted(key, " AND ", "=?");
  deleteSql_ = fmt::format("DELETE FROM {} WHERE {}", table, keyWhere_);
}

// With columns id, name and created_at, id the key and created_at kept, the insert gains ON
// CONFLICT (id) DO UPDATE SET name=excluded.name. The insert half still names all the columns, so
// kept ones need a bound value too, used when no row clashes.
std::string MapperBase::upsertStatement(std::initializer_list<std::string_view> keep) const {
  std::vector<std::string> rest;
  for (const auto& c : columns_) {
    const bool kept = std::find(keep.begin(), keep.end(), c) != keep.end();
    if (!schema_.column(c)->isPrimaryKey && !kept) rest.push_back(c);
  }
  // Only the primary key is the conflict target; a clash on another unique index still fails the
  // statement.
  std::string sql = insertSql_ + fmt::format(" ON CONFLICT ({}) DO ", joinQuoted(schema_.primaryKey(), ","));
  // When each column is a key or kept, an empty SET list would be a syntax error, so a clash
  // leaves the stored row alone.
  if (rest.empty()) return sql + "NOTHING";
  sql += "UPDATE SET ";
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i) sql += ',';
    sql += fmt::format("{0}=excluded.{0}", quoteIdentifier(rest[i]));
  }
  return sql;
}

std::size_t MapperBase::indexOf(std::string_view column) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i] == column) return i;
  }
  misuse(fmt::format("column {} is not mapped for table {}", column, schema_.table));
}

Result<void> MapperBase::insertValues(Executor& db, const Context& ctx, const Params& values) const {
  if (auto r = db.exec(ctx, insertSql_, values); !r) return fail(r.error());
  return {};
}

Result<void> MapperBase::upsertValues(Executor& db, const Context& ctx, const Params& values) const {
  if (auto r = db.exec(ctx, upsertSql_, values); !r) return fail(r.error());
  return {};
}

Result<void> MapperBase::upsertKeepingValues(Executor& db, const Context& ctx,
                                             std::initializer_list<std::string_view> keep,
                                             const Params& values) const {
  // A misspelt name would otherwise match no column, and the one meant to be kept would be
  // overwritten.
  for (std::string_view c : keep) (void)indexOf(c);
  if (auto r = db.exec(ctx, upsertStatement(keep), values); !r) return fail(r.error());
  return {};
}

std::string MapperBase::selectSql(std::string_view tail, bool firstOnly) const {
  std::string sql = selectSql_;
  if (!tail.empty()) {
    sql += ' ';
    sql += tail;
  }
  // Goes after the tail, so with firstOnly the tail must not carry a LIMIT of its own.
  if (firstOnly) sql += " LIMIT 1";
  return sql;
}

// The values are those of fieldIndexes in that order, then the key values in key order, matching
// the SET marks and then the WHERE marks.
Result<int64_t> MapperBase::updateValues(Executor& db, const Context& ctx,
                                         const std::vector<std::size_t>& fieldIndexes,
                                         const Params& values) const {
  // Returns before touching the database, because UPDATE with an empty SET list is not valid SQL.
  if (fieldIndexes.empty()) return 0;
  std::string sql = fmt::format("UPDATE {} SET ", quoteIdentifier(schema_.table));
  for (std::size_t i = 0; i < fieldIndexes.size(); ++i) {
    if (i) sql += ',';
    sql += quoteIdentifier(columns_[fieldIndexes[i]]) + "=?";
  }
  sql += " WHERE " + keyWhere_;
  return db.exec(ctx, sql, values);
}

Result<int64_t> MapperBase::deleteByKey(Executor& db, const Context& ctx, const Params& key) const {
  return db.exec(ctx, deleteSql_, key);
}

// ------------------------------------------------------ built-in codecs

namespace {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Null: return "NULL";
    case Kind::Integer: return "integer";
    case Kind::Real: return "real";
    case Kind::Text: return "text";
    case Kind::Blob: return "blob";
  }
  return "?";
}

std::string shortest(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, res.ptr);
}

}  // namespace

// Row's, here because a column that is not text reads through the text codec.
Result<std::string> Row::takeText(std::size_t i) {
  Value& v = values_[i];
  // Takes the bytes out of the row's own value instead of copying them; the other kinds are
  // converted to text below.
  if (v.kind() == Kind::Text || v.kind() == Kind::Blob) return v.takeBytes();
  std::string out;
  if (auto r = Codec<std::string>::decode(v, out); !r) return fail(r.error());
  return out;
}

Result<void> Codec<std::string>::decode(const Cell& v, std::string& out) {
  switch (v.kind()) {
    case Kind::Null: out.clear(); break;
    case Kind::Integer: out = std::to_string(v.int64()); break;
    case Kind::Real: out = shortest(v.real()); break;
    case Kind::Text:
    case Kind::Blob: out = v.bytes(); break;
  }
  return {};
}

Result<int64_t> decodeInt64(const Cell& v) {
  switch (v.kind()) {
    case Kind::Null: return 0;
    case Kind::Integer: return v.int64();
    case Kind::Real: {
      const double d = v.real();
      if (d == static_cast<double>(static_cast<int64_t>(d))) return static_cast<int64_t>(d);
      break;
    }
    case Kind::Text:
    case Kind::Blob: {
      const std::string_view s = v.bytes();
      int64_t n = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      // The whole text must be the number: "42" reads as 42, while "42x", " 42", an empty text and
      // a number beyond 64 bits fail.
      if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return n;
      return fail(fmt::format("cannot read {} \"{}\" as an integer", kindName(v.kind()), s));
    }
  }
  // Reached only by a real that the case above turned down, such as 2.5, which becomes 2 when cut
  // and no longer compares equal.
  return fail(fmt::format("cannot read {} {} as an integer", kindName(v.kind()), shortest(v.real())));
}

Result<double> decodeReal(const Cell& v) {
  switch (v.kind()) {
    case Kind::Null: return 0.0;
    case Kind::Integer: return static_cast<double>(v.int64());
    case Kind::Real: return v.real();
    case Kind::Text:
    case Kind::Blob: break;
  }
  const std::string_view s = v.bytes();
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // As for integers, nothing may be left over: "1e3" reads as 1000, "1.5 " fails.
  if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return d;
  return fail(fmt::format("cannot read {} \"{}\" as a real number", kindName(v.kind()), s));
}

Result<void> Codec<bool>::decode(const Cell& v, bool& out) {
  switch (v.kind()) {
    case Kind::Null: out = false; return {};
    case Kind::Integer: out = v.int64() != 0; return {};
    case Kind::Real: out = v.real() != 0; return {};
    case Kind::Text:
    case Kind::Blob: break;
  }
  // Only these exact spellings count, so "yes" or "tRUE" is an error and leaves out unchanged.
  // Numbers are looser: any nonzero one, such as 2 or 0.5, has already read as true.
  const std::string_view s = v.bytes();
  for (const char* t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) {
      out = true;
      return {};
    }
  }
  for (const char* f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) {
      out = false;
      return {};
    }
  }
  return fail(fmt::format("cannot read {} \"{}\" as a boolean", kindName(v.kind()), s));
}

}  // namespace orbilune::platform::orm
