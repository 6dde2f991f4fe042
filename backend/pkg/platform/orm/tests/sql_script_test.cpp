/*
 * Two tables of inputs and expected results pin down how a script is cut into statements and how
 * comment lines are dropped. Splitting tracks only single quotes and semicolons and knows nothing
 * of comments. trimComment works line by line and is tested on its own.
 */
#include "pkg/platform/orm/sql_script.h"

#include <gtest/gtest.h>

namespace orbilune::platform::orm {
namespace {

// Each quote toggles the literal state, so the pair in 'it''s; fine' closes and reopens it and the
// semicolon stays inside. The apostrophe in "-- don't" opens a literal that never closes, which
// keeps both SELECTs in one piece.
TEST(SplitStatements, SplitsOnlyAtSemicolonsOutsideLiterals) {
  struct Case {
    const char* name;
    std::string sql;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"plain", "CREATE TABLE a (x);\nCREATE TABLE b (y);", {"CREATE TABLE a (x)", "CREATE TABLE b (y)"}},
      {"no final semicolon", "SELECT 1;\n  SELECT 2  ", {"SELECT 1", "SELECT 2"}},
      {"literal with semicolon", "INSERT INTO t VALUES ('a;b');SELECT 1", {"INSERT INTO t VALUES ('a;b')", "SELECT 1"}},
      {"doubled quote", "SELECT 'it''s; fine'; SELECT 2", {"SELECT 'it''s; fine'", "SELECT 2"}},
      {"quote first byte", "'a;b';c", {"'a;b'", "c"}},
      // \' does not toggle, so the literal runs on to the next quote.
      {"backslash quote", "SELECT 'x\\';y'; SELECT 3", {"SELECT 'x\\';y'", "SELECT 3"}},
      {"semicolon in comment", "-- first; second\nSELECT 1;", {"-- first", "second\nSELECT 1"}},
      {"quote in comment", "-- don't\nSELECT 1;\nSELECT 2", {"-- don't\nSELECT 1;\nSELECT 2"}},
      {"chinese bytes", "INSERT INTO t VALUES ('\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x9b');",
       {"INSERT INTO t VALUES ('\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x9b')"}},
      {"unicode white space", "\xe3\x80\x80SELECT 1\xc2\xa0;", {"SELECT 1"}},
      {"nothing between semicolons", " ;;\n; ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitStatements(c.sql), c.want);
  }
}

// A line goes, newline included, when -- is its first text after blanks; trailing comments and
// empty lines stay.
TEST(TrimComment, DropsWholeCommentLinesOnly) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"-- note\nCREATE TABLE b (y)", "CREATE TABLE b (y)"},
      {"SELECT 1 -- stays\n  \t-- goes\nFROM t", "SELECT 1 -- stays\nFROM t"},
      {"-- only\n-- comments", ""},
      {"SELECT '--'\n\n", "SELECT '--'\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trimComment(c.in), c.want);
  }
}

}  // namespace
}  // namespace orbilune::platform::orm
