#pragma once
// The built-in tool db_query: select, insert, update and delete on the
// server's own database without SQL. Only names the database confirms
// (sqlite_master, PRAGMA table_info) reach a statement, quoted and spelled
// as the database spells them; every value is a bound parameter.
//
// Tables that hold credentials or grant access (users, auth_sessions,
// workspace_members, workspace_model_bindings, subscriptions), those that
// guard the skill system (skills, skill_permissions, skill_audits,
// schema_migrations) and SQLite's own sqlite_* tables are refused as if
// they did not exist, for every query type. Behind that, the tool runs on
// a handle of its own whose connections refuse those tables and ATTACH in
// every statement they prepare (SQLite's authorizer), so a view or trigger
// over one reaches it no more than a name does.

#include <map>
#include <memory>
#include <string>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::platform::orm {
class Db;
}

namespace orbilune::service::skill::tools {

// One parameter or output of a tool, as the tool describes itself.
struct ToolParam {
  std::string Type;  // "string", "int", "bool", "array"
  bool Required = false;
  std::string Description;
  platform::Value Default;  // null: none
};

// As JSON: type, required, description, and default unless it is null.
platform::Value toValue(const ToolParam& p);

class DbQueryTool final {
 public:
  // No database: every call answers "数据库未初始化".
  DbQueryTool() = default;
  // Opens the tool's own handle on the database file at path; never the
  // server's shared pool, whose connections answer everything.
  static platform::Result<std::shared_ptr<DbQueryTool>> open(const std::string& path);

  std::string Name() const;
  std::string Description() const;
  std::map<std::string, ToolParam> Params() const;
  std::map<std::string, ToolParam> Output() const;

  // Never an error value: every failure is success false with error. A blob
  // column comes back as its bytes in base64, as JSON writes bytes.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  explicit DbQueryTool(std::shared_ptr<platform::orm::Db> db) : db_(std::move(db)) {}
  std::shared_ptr<platform::orm::Db> db_;
};

// DbQueryTool::open.
platform::Result<std::shared_ptr<DbQueryTool>> NewDbQueryTool(const std::string& path);

}  // namespace orbilune::service::skill::tools
