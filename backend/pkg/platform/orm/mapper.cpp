#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "pkg/platform/orm/mapper.h"

namespace orbilune::platform::orm {

namespace {

// A mapper that disagrees with its table is a programming error.
[[noreturn]] void misuse(const std::string& what) {
  std::fprintf(stderr, "orm mapper: %s\n", what.c_str());
  std::abort();
}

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
  for (const auto& c : columns_) {
    if (!schema_.column(c)) misuse(fmt::format("column {} is not declared in table {}", c, schema_.table));
  }
  std::vector<std::string> key;
  for (const auto& k : schema_.primaryKey()) {
    keyIndexes_.push_back(indexOf(k));
    key.push_back(k);
  }
  if (key.empty()) misuse(fmt::format("table {} has no primary key", schema_.table));

  const std::string table = quoteIdentifier(schema_.table);
  std::string marks;
  for (std::size_t i = 0; i < columns_.size(); ++i) marks += i ? ",?" : "?";
  insertSql_ = fmt::format("INSERT INTO {} ({}) VALUES ({})", table, joinQuoted(columns_, ","), marks);

  upsertSql_ = upsertStatement({});
  selectSql_ = fmt::format("SELECT {} FROM {}", joinQuoted(columns_, ","), table);
  keyWhere_ = joinQuoted(key, " AND ", "=?");
  deleteSql_ = fmt::format("DELETE FROM {} WHERE {}", table, keyWhere_);
}

std::string MapperBase::upsertStatement(std::initializer_list<std::string_view> keep) const {
  std::vector<std::string> rest;
  for (const auto& c : columns_) {
    const bool kept = std::find(keep.begin(), keep.end(), c) != keep.end();
    if (!schema_.column(c)->isPrimaryKey && !kept) rest.push_back(c);
  }
  std::string sql = insertSql_ + fmt::format(" ON CONFLICT ({}) DO ", joinQuoted(schema_.primaryKey(), ","));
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
  if (firstOnly) sql += " LIMIT 1";
  return sql;
}

Result<int64_t> MapperBase::updateValues(Executor& db, const Context& ctx,
                                         const std::vector<std::size_t>& fieldIndexes,
                                         const Params& values) const {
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

}  // namespace orbilune::platform::orm
