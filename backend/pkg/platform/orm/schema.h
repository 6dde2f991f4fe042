#pragma once
// Table declarations and the additive schema migration that creates them.
// SQL identifiers come only from a TableSchema.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::platform::orm {

class Executor;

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

// An index over one or more columns under a name of its own, for lookups
// that a single-column index cannot serve.
struct Index {
  std::string name;
  std::vector<std::string> columns;  // in index order
  bool isUnique = false;
};

struct TableSchema {
  std::string table;
  std::vector<Column> columns;  // primary-key columns in key order
  std::vector<Index> indexes;   // the named indexes beside the columns' own

  const Column* column(std::string_view name) const;
  std::vector<std::string> primaryKey() const;
};

// Brings each table in line with its schema, in order: creates missing
// tables, adds missing columns and creates missing indexes (an index that
// exists by its name is left as it is). Never drops. A named index over a
// column the schema does not declare fails before anything of that table
// changes.
// A NOT NULL column added to an existing table without a declared default
// gets its type's zero value as default (SQLite requires one).
Result<void> AutoMigrate(Executor& db, const std::vector<TableSchema>& schemas);

// "name" with embedded quotes doubled.
std::string quoteIdentifier(std::string_view name);

}  // namespace orbilune::platform::orm
