/*
 * Builds one SQL statement from separate table, field, value and condition texts and runs it on a
 * SQLite database. Execute first has lookUpTable fetch the table's real name and columns, then
 * checks the fields and conditions against them, and only then assembles the statement. Names
 * enter the SQL as the database spells them, quoted, because a placeholder cannot stand for a
 * name; values are bound to question marks. Guarded tables are refused twice: by name in
 * lookUpTable, and by the authorizer allowed when SQLite prepares a statement.
 */
#include "internal/service/skill/tools/db_query_tool.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/service/skill/tools/query_conditions.h"
#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/format.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/schema.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;
namespace orm = platform::orm;

// Credentials and access, then what guards the skill system: the skills and
// the test cases the tester runs on them, the permissions only
// UpsertPermission writes, the audit trail that only grows, and the
// migrations record.
constexpr std::array<std::string_view, 10> kGuardedTables = {
    "users",           "auth_sessions",     "workspace_members", "workspace_model_bindings", "subscriptions",
    "skills",          "skill_test_cases",  "skill_permissions", "skill_audits",             "schema_migrations"};

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Each byte goes through uint8_t, since a negative char would spread its sign bits over the
    // whole 24-bit group.
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    // Missing bytes count as zero bits and their digits become '='. "Hi" is 0x48 0x69, so n is
    // 0x486900, the digits are 18, 6 and 36, and the result is "SGk=".
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

Value columnValue(const orm::Value& v) {
  switch (v.kind()) {
    case orm::Kind::Integer: return Value(v.int64());
    case orm::Kind::Real: return Value(v.real());
    case orm::Kind::Text: return Value(v.bytes());
    // A blob's bytes need not be valid text, so they answer as base64; the caller can't tell this
    // from a text column by the value alone.
    case orm::Kind::Blob: return Value(base64(v.bytes()));
    case orm::Kind::Null: break;
  }
  return Value();
}

// The table's name and columns as the database spells them.
struct Table {
  std::string name;
  std::vector<std::string> columns;

  // Ignores ASCII case but returns the table's own spelling, already quoted, so the result can go
  // straight into SQL. Callers must not quote it again.
  std::optional<std::string> column(std::string_view given) const {
    for (const std::string& c : columns) {
      if (platform::equalFoldAscii(c, given)) return orm::quoteIdentifier(c);
    }
    return std::nullopt;
  }
};

bool guarded(std::string_view table) {
  // SQLite treats names without regard to case, so both comparisons here do too; the prefix covers
  // tables such as sqlite_sequence.
  if (table.size() >= 7 && platform::equalFoldAscii(table.substr(0, 7), "sqlite_")) return true;
  return std::any_of(kGuardedTables.begin(), kGuardedTables.end(),
                     [&](std::string_view g) { return platform::equalFoldAscii(table, g); });
}

// The second wall, asked while each statement is prepared: the guarded
// tables stay out of reach whatever names them (a view, a trigger), SQLite's
// own tables may be read (the tool looks names up there) but not written,
// and nothing beyond reading and changing rows runs, ATTACH least of all.
bool allowed(const orm::Access& a) {
  using Kind = orm::Access::Kind;
  const auto sqliteOwn = [](std::string_view table) {
    return table.size() >= 7 && platform::equalFoldAscii(table.substr(0, 7), "sqlite_");
  };
  switch (a.kind) {
    case Kind::Select:
    // Letting Select through opens no table by itself: SQLite asks separately, as Read, about the
    // columns a statement takes.
    case Kind::Function:
    case Kind::Transaction: return true;
    // guarded also matches the sqlite_ prefix, so without the first test lookUpTable could not
    // read sqlite_master.
    case Kind::Read: return sqliteOwn(a.object) || !guarded(a.object);
    case Kind::Insert:
    case Kind::Update:
    case Kind::Delete: return !guarded(a.object);
    case Kind::Pragma: return platform::equalFoldAscii(a.object, "table_info") && !guarded(a.detail);
    case Kind::Attach:
    case Kind::Detach:
    case Kind::Other: return false;
  }
  return false;
}

// nullopt with *error set: refused or failed.
std::optional<Table> lookUpTable(orm::Db& db, const platform::Context& ctx, const std::string& given,
                                 std::string& error) {
  // NOCASE finds the table in whatever case it was given, while the name column returns the stored
  // spelling. Views have another type and so answer as unknown.
  auto rows = db.query(ctx, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                       {given});
  if (!rows) {
    error = platform::sprintf("查询失败: %s", rows.error().message());
    return std::nullopt;
  }
  // The empty test must come first, as the second reads row 0. A guarded table gets the same
  // message as one that does not exist.
  if (rows->empty() || guarded((*rows)[0][0].bytes())) {
    error = platform::sprintf("未知的表: %s", given);
    return std::nullopt;
  }
  Table t{.name = (*rows)[0][0].bytes()};
  auto info = db.query(ctx, "PRAGMA table_info(" + orm::quoteIdentifier(t.name) + ")");
  if (!info) {
    error = platform::sprintf("查询失败: %s", info.error().message());
    return std::nullopt;
  }
  for (const orm::Row& r : *info) t.columns.push_back(r["name"].bytes());
  return t;
}

// The checked, quoted names of a comma-separated list; nullopt names the first unknown one in *error.
std::optional<std::vector<std::string>> checkedFields(const Table& t, std::string_view fields, std::string& error) {
  std::vector<std::string> out;
  // An empty list is no error: select then reads all columns.
  if (fields.empty()) return out;
  for (std::string_view f : platform::split(fields, ',')) {
    const std::string name(platform::trimSpace(f));
    auto c = t.column(name);
    if (!c) {
      error = platform::sprintf("未知的字段: %s", name);
      return std::nullopt;
    }
    out.push_back(*c);
  }
  return out;
}

struct Where {
  std::string sql;  // "" or " WHERE ..."
  orm::Params params;
};

// Turns the conditions into a WHERE clause and its parameters in matching order. Two comparisons
// on a and b joined by AND give " WHERE a = ? AND b = ?", with the names quoted, and two
// parameters.
std::optional<Where> buildWhere(const Table& t, std::string_view conditions, std::string& error) {
  Where w;
  if (conditions.empty()) return w;
  auto parsed = parseConditions(conditions);
  if (!parsed) {
    error = parsed.error().message();
    return std::nullopt;
  }
  w.sql = " WHERE ";
  for (std::size_t i = 0; i < parsed->comparisons.size(); ++i) {
    const Comparison& c = parsed->comparisons[i];
    auto column = t.column(c.column);
    if (!column) {
      error = platform::sprintf("未知的字段: %s", c.column);
      return std::nullopt;
    }
    // joins[i - 1] stands between comparisons i - 1 and i, so the parser has to deliver one join
    // for each comparison after the first.
    if (i > 0) w.sql += " " + parsed->joins[i - 1] + " ";
    // The operator and the joins enter the SQL text as parseConditions returns them, unlike the
    // value, which is bound. Whatever that parser accepts as an operator therefore becomes part of
    // the statement.
    w.sql += *column + " " + c.op + " ?";
    w.params.emplace_back(c.value);
  }
  return w;
}

Value done(int64_t affected) { return Value(Value::Map{{"success", true}, {"affected", affected}}); }

}  // namespace

Value toValue(const ToolParam& p) {
  Value out(Value::Map{{"type", p.Type}, {"required", p.Required}, {"description", p.Description}});
  // A parameter without a default gets no default key at all, rather than a null one; of those in
  // Params only limit has it.
  if (!p.Default.isNull()) out.set("default", p.Default);
  return out;
}

platform::Result<std::shared_ptr<DbQueryTool>> DbQueryTool::open(const std::string& path) {
  // The authorizer is handed over at opening, so it already applies to the lookups in lookUpTable,
  // not just to the final statement.
  auto db = orm::Db::open(path, {.authorizer = allowed});
  if (!db) return platform::fail(platform::errorf("open db_query database: %w", db.error()));
  // A tool call at a time, now and then: a few connections are plenty.
  (*db)->setMaxIdleConns(1);
  (*db)->setMaxOpenConns(4);
  return std::shared_ptr<DbQueryTool>(new DbQueryTool(std::move(*db)));
}

std::string DbQueryTool::Name() const { return "DbQuery"; }

std::string DbQueryTool::Description() const { return "查询SQLite数据库，支持增删改查，无需手动写完整SQL"; }

std::map<std::string, ToolParam> DbQueryTool::Params() const {
  return {
      {"query_type", {"string", true, "查询类型：select, insert, update, delete", {}}},
      {"table", {"string", true, "表名", {}}},
      {"fields", {"string", false, "字段名（逗号分隔）", {}}},
      {"values", {"string", false, "值（逗号分隔，用于insert/update）", {}}},
      {"conditions", {"string", false, "查询条件（WHERE子句）", {}}},
      {"limit", {"int", false, "返回条数限制", Value(int64_t{100})}},
  };
}

std::map<std::string, ToolParam> DbQueryTool::Output() const {
  return {
      {"success", {"bool", false, "是否成功", {}}},
      {"rows", {"array", false, "查询结果行", {}}},
      {"affected", {"int", false, "影响的行数", {}}},
      {"error", {"string", false, "错误信息", {}}},
  };
}

platform::Result<Value> DbQueryTool::Execute(const platform::Context& ctx, const Value::Map& params) const {
  if (!db_) return failureResult("数据库未初始化");
  const std::string queryType = textParam(params, "query_type");
  const std::string tableName = textParam(params, "table");
  if (tableName.empty()) return failureResult("缺少table参数");
  const std::string fields = textParam(params, "fields");
  const std::string values = textParam(params, "values");
  const std::string conditions = textParam(params, "conditions");
  const auto givenLimit = intParam(params, "limit");
  // A missing limit, 0 or a negative number all become 100. Params announces the same default, so
  // the two must change together.
  const int64_t limit = givenLimit && *givenLimit >= 1 ? *givenLimit : 100;

  // Compared exactly, so "SELECT" is refused. The final else below relies on this test: only
  // delete can be left there.
  if (queryType != "select" && queryType != "insert" && queryType != "update" && queryType != "delete") {
    return failureResult(platform::sprintf("不支持的查询类型: %s", queryType));
  }

  std::string error;
  const auto table = lookUpTable(*db_, ctx, tableName, error);
  if (!table) return failureResult(error);
  const std::string quotedTable = orm::quoteIdentifier(table->name);
  // Checked for each query type, even those that do not use fields, so an unknown name ends the
  // call before the statement is built.
  const auto columns = checkedFields(*table, fields, error);
  if (!columns) return failureResult(error);
  // Empty conditions give no WHERE clause, so an update or delete then covers every row of the
  // table.
  auto where = buildWhere(*table, conditions, error);
  if (!where) return failureResult(error);

  if (queryType == "select") {
    const std::string list = columns->empty() ? "*" : join(*columns, ",");
    const std::string sql =
        platform::sprintf("SELECT %s FROM %s%s LIMIT %d", list, quotedTable, where->sql, limit);
    auto rows = db_->query(ctx, sql, where->params);
    if (!rows) return failureResult(platform::sprintf("查询失败: %s", rows.error().message()));
    Value out;  // null when nothing matched
    for (const orm::Row& r : *rows) {
      Value row = Value::map();
      for (std::size_t i = 0; i < r.size(); ++i) row.set(r.name(i), columnValue(r[i]));
      if (out.isNull()) out = Value::list();
      out.asList()->push_back(std::move(row));
    }
    // For a select, affected is the number of rows returned, after the limit.
    return Value(Value::Map{{"success", true}, {"rows", out}, {"affected", static_cast<int64_t>(rows->size())}});
  }

  std::string sql;
  orm::Params bound;
  if (queryType == "insert") {
    if (values.empty()) return failureResult("insert需要values参数");
    std::vector<std::string> marks;
    // One mark per value: "Ann, 30" gives "?,?" and binds "Ann" and "30". The split knows no
    // quoting, so a value cannot contain a comma.
    for (std::string_view v : platform::split(values, ',')) {
      bound.emplace_back(platform::trimSpace(v));
      marks.emplace_back("?");
    }
    sql = platform::sprintf("INSERT INTO %s (%s) VALUES (%s)", quotedTable, join(*columns, ","), join(marks, ","));
  } else if (queryType == "update") {
    if (values.empty()) return failureResult("update需要values参数");
    std::vector<std::string> clauses;
    for (std::string_view piece : platform::split(values, ',')) {
      const auto pair = platform::split(piece, '=');
      // Exactly one '=' is allowed per piece: "a=1" is taken, while "a" and "a=b=c" are refused,
      // so a value cannot contain '=' either.
      if (pair.size() != 2) return failureResult(platform::sprintf("无法解析values: %s", piece));
      const std::string name(platform::trimSpace(pair[0]));
      auto column = table->column(name);
      if (!column) return failureResult(platform::sprintf("未知的字段: %s", name));
      clauses.push_back(*column + " = ?");
      bound.emplace_back(platform::trimSpace(pair[1]));
    }
    sql = platform::sprintf("UPDATE %s SET %s%s", quotedTable, join(clauses, ", "), where->sql);
  } else {
    sql = platform::sprintf("DELETE FROM %s%s", quotedTable, where->sql);
  }
  // Marks are filled by position and the WHERE clause comes last in an update, so its parameters
  // must follow the SET values: "SET a = ? WHERE id = ?" needs a's value, then id's. They are
  // moved out, which leaves where->params unusable afterwards.
  for (orm::Value& v : where->params) bound.push_back(std::move(v));
  auto changed = db_->exec(ctx, sql, bound);
  if (!changed) return failureResult(platform::sprintf("执行失败: %s", changed.error().message()));
  return done(*changed);
}

platform::Result<std::shared_ptr<DbQueryTool>> NewDbQueryTool(const std::string& path) { return DbQueryTool::open(path); }

}  // namespace orbilune::service::skill::tools
