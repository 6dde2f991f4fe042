#pragma once
// The conditions text of db_query: comparisons joined by AND or OR, such as
// "name = 'Bob' AND age > 3". Values become bound parameters, so nothing the
// caller writes reaches the statement's text but checked column names.

#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::service::skill::tools {

struct Comparison {
  std::string column;  // as written; the caller checks it against the table
  std::string op;      // =, !=, <>, <, <=, >, >= or LIKE
  std::string value;   // quotes removed
};

struct Conditions {
  std::vector<Comparison> comparisons;
  std::vector<std::string> joins;  // "AND" or "OR", one fewer than comparisons
};

// A column is a run of characters other than blanks, quotes and operator
// signs; a value is quoted with ' or " (then it may hold blanks and the
// words AND and OR) or runs to the next blank. Anything else fails with a
// text that names the conditions.
platform::Result<Conditions> parseConditions(std::string_view text);

}  // namespace orbilune::service::skill::tools
