#pragma once
// Reading a file of SQL statements: where one ends and which lines are
// comments, the way the migration files are written.

#include <string>
#include <string_view>
#include <vector>

namespace orbilune::platform::orm {

// Splits sql at semicolons outside single-quoted literals; each piece is
// trimmed of Unicode white space and empty pieces are dropped. A quote
// right after a backslash does not open or close a literal.
std::vector<std::string> splitStatements(std::string_view sql);
// Drops the lines of stmt that start with "--" (after white space).
std::string trimComment(std::string_view stmt);

}  // namespace orbilune::platform::orm
