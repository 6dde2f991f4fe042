/*
 * Builds SQLite DDL from table declarations and runs it through an Executor, adding what the
 * database lacks. The column builders fill plain data; AutoMigrate hands each schema to
 * migrateTable, which checks the named indexes, looks the table up, creates it or adds columns,
 * and creates indexes last because they need their columns to exist. DDL takes no bound
 * parameters, so names pass through quoteIdentifier and text defaults through quoteText. Existing
 * columns are matched by name alone, so a changed type or default is not applied. No transaction
 * is opened here: steps done before a failure stay unless db is itself a transaction that gets
 * rolled back.
 */
#include <cctype>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/schema.h"

namespace orbilune::platform::orm {

// The builders work on a temporary and move it onward, so a chain copies no strings; a named
// Column needs std::move first. Being a key does not set isNotNull.
Column Column::pk() && {
  isPrimaryKey = true;
  return std::move(*this);
}
Column Column::notNull() && {
  isNotNull = true;
  return std::move(*this);
}
Column Column::defaultText(std::string v) && {
  defaultValue = std::move(v);
  return std::move(*this);
}
Column Column::defaultInt(int64_t v) && {
  defaultValue = v;
  return std::move(*this);
}
Column Column::defaultReal(double v) && {
  defaultValue = v;
  return std::move(*this);
}
Column Column::defaultBool(bool v) && {
  // The variant has no bool alternative, so true is held as the integer 1.
  defaultValue = int64_t{v ? 1 : 0};
  return std::move(*this);
}
Column Column::indexed() && {
  index = IndexKind::Plain;
  return std::move(*this);
}
Column Column::unique() && {
  index = IndexKind::Unique;
  return std::move(*this);
}

Value Column::defaultAsValue() const {
  if (!defaultValue) return Value();
  return std::visit([](const auto& v) { return Value(v); }, *defaultValue);
}

Column text(std::string name) { return Column{std::move(name), Storage::Text}; }
Column integer(std::string name) { return Column{std::move(name), Storage::Integer}; }
Column real(std::string name) { return Column{std::move(name), Storage::Real}; }
Column numeric(std::string name) { return Column{std::move(name), Storage::Numeric}; }
Column blob(std::string name) { return Column{std::move(name), Storage::Blob}; }

// Matches the exact case. The pointer leads into columns and dangles once that vector reallocates.
const Column* TableSchema::column(std::string_view name) const {
  for (const auto& c : columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Declaration order becomes key order, which fixes the column order of the PRIMARY KEY clause.
std::vector<std::string> TableSchema::primaryKey() const {
  std::vector<std::string> out;
  for (const auto& c : columns) {
    if (c.isPrimaryKey) out.push_back(c.name);
  }
  return out;
}

// For example, a"b becomes "a""b", so a quote inside a name cannot end the identifier early.
std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

namespace {

const char* typeName(Storage s) {
  switch (s) {
    case Storage::Text: return "text";
    case Storage::Integer: return "integer";
    case Storage::Real: return "real";
    case Storage::Numeric: return "numeric";
    case Storage::Blob: return "blob";
  }
  return "text";
}

// it's becomes 'it''s', and empty text becomes ''.
std::string quoteText(std::string_view v) {
  std::string out = "'";
  for (char ch : v) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  out += '\'';
  return out;
}

std::string literal(const std::variant<std::string, int64_t, double>& v) {
  struct {
    std::string operator()(const std::string& s) const { return quoteText(s); }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const {
      char buf[64];
      // to_chars ignores the locale and writes the shortest text that reads back as the same
      // double, so 0.5 gives 0.5. It adds no terminator, hence the explicit end pointer.
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, res.ptr);
    }
  } visitor;
  return std::visit(visitor, v);
}

// What an existing row gets for a NOT NULL column added without a default.
std::string zeroLiteral(Storage s) {
  switch (s) {
    case Storage::Text: return "''";
    case Storage::Blob: return "x''";
    default: return "0";
  }
}

// Key and index are left out because SQLite's ADD COLUMN accepts neither PRIMARY KEY nor UNIQUE.
std::string columnDefinition(const Column& c, bool addingToExisting) {
  std::string out = fmt::format("{} {}", quoteIdentifier(c.name), typeName(c.type));
  if (c.isNotNull) out += " NOT NULL";
  if (c.defaultValue) {
    out += " DEFAULT " + literal(*c.defaultValue);
  } else if (c.isNotNull && addingToExisting) {
    // A new table has no rows to fill and needs no such default. integer("n").notNull() gives "n"
    // integer NOT NULL on creation, and the same plus DEFAULT 0 when added later.
    out += " DEFAULT " + zeroLiteral(c.type);
  }
  return out;
}

std::string createTableSql(const TableSchema& schema) {
  std::string sql = fmt::format("CREATE TABLE {} (", quoteIdentifier(schema.table));
  bool first = true;
  for (const auto& c : schema.columns) {
    if (!first) sql += ',';
    first = false;
    sql += columnDefinition(c, false);
  }
  // A table-level clause can hold a key of several columns, which inline PRIMARY KEY marks cannot.
  const auto key = schema.primaryKey();
  if (!key.empty()) {
    sql += ",PRIMARY KEY (";
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (i) sql += ',';
      sql += quoteIdentifier(key[i]);
    }
    sql += ')';
  }
  sql += ')';
  return sql;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, so the char goes through unsigned char first.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

Error wrap(const TableSchema& schema, const Error& e) {
  return Error(fmt::format("migrate table {}: {}", schema.table, e.message()), e);
}

// Named indexes name declared columns only, once each.
Result<void> checkIndexes(const TableSchema& schema) {
  for (const auto& index : schema.indexes) {
    if (index.name.empty() || index.columns.empty()) {
      return fail(Error(fmt::format("migrate table {}: an index needs a name and a column", schema.table)));
    }
    std::set<std::string> seen;
    for (const auto& col : index.columns) {
      // The lookup is case-sensitive, so an index must spell a column exactly as declared.
      if (!schema.column(col)) {
        return fail(Error(fmt::format("migrate table {}: index {} names the undeclared column {}", schema.table,
                                      index.name, col)));
      }
      if (!seen.insert(col).second) {
        return fail(Error(fmt::format("migrate table {}: index {} names {} twice", schema.table, index.name, col)));
      }
    }
  }
  return {};
}

// Columns keep the order given in the index, which decides the prefixes it can serve.
std::string createIndexSql(const TableSchema& schema, const Index& index) {
  std::string cols;
  for (const auto& c : index.columns) {
    if (!cols.empty()) cols += ',';
    cols += quoteIdentifier(c);
  }
  return fmt::format("CREATE {}INDEX IF NOT EXISTS {} ON {} ({})", index.isUnique ? "UNIQUE " : "",
                     quoteIdentifier(index.name), quoteIdentifier(schema.table), cols);
}

Result<void> migrateTable(Executor& db, const Context& ctx, const TableSchema& schema) {
  // Runs before any SQL for this table, so a bad index declaration leaves the table untouched.
  if (auto ok = checkIndexes(schema); !ok) return ok;
  auto found = db.query(ctx, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                        {schema.table});
  if (!found) return fail(wrap(schema, found.error()));
  const bool exists = !found->empty() && (*found)[0][0].int64() > 0;

  if (!exists) {
    if (auto r = db.exec(ctx, createTableSql(schema)); !r) return fail(wrap(schema, r.error()));
  } else {
    auto info = db.query(ctx, "PRAGMA table_info(" + quoteIdentifier(schema.table) + ")");
    if (!info) return fail(wrap(schema, info.error()));
    std::set<std::string> have;
    // SQLite ignores ASCII case in column names. Without lowering both sides, an existing Name and
    // a declared name would lead to an ALTER that fails as a duplicate column.
    for (const Row& row : *info) have.insert(lower(row["name"].bytes()));
    for (const auto& c : schema.columns) {
      if (have.contains(lower(c.name))) continue;
      const std::string sql = fmt::format("ALTER TABLE {} ADD COLUMN {}", quoteIdentifier(schema.table),
                                          columnDefinition(c, true));
      if (auto r = db.exec(ctx, sql); !r) return fail(wrap(schema, r.error()));
    }
  }

  // Runs for new and existing tables alike. An index already bearing the name is kept, whatever
  // its definition; a unique index fails if the rows hold duplicates.
  for (const auto& c : schema.columns) {
    if (c.index == IndexKind::None) continue;
    const std::string sql = fmt::format(
        "CREATE {}INDEX IF NOT EXISTS {} ON {} ({})", c.index == IndexKind::Unique ? "UNIQUE " : "",
        quoteIdentifier("idx_" + schema.table + "_" + c.name), quoteIdentifier(schema.table), quoteIdentifier(c.name));
    if (auto r = db.exec(ctx, sql); !r) return fail(wrap(schema, r.error()));
  }
  for (const auto& index : schema.indexes) {
    if (auto r = db.exec(ctx, createIndexSql(schema, index)); !r) return fail(wrap(schema, r.error()));
  }
  return {};
}

}  // namespace

// Stops at the first schema that fails; earlier ones have already been applied and later ones are
// not tried.
Result<void> AutoMigrate(Executor& db, const std::vector<TableSchema>& schemas) {
  const Context ctx = Context::Background();
  for (const auto& schema : schemas) {
    if (auto r = migrateTable(db, ctx, schema); !r) return r;
  }
  return {};
}

}  // namespace orbilune::platform::orm
