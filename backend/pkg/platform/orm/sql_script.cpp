/*
 * Cuts SQL text into statements in one pass over its characters, and strips whole-line comments in
 * one pass over lines; both return new strings and keep no state.
 */
#include "pkg/platform/orm/sql_script.h"

#include "pkg/platform/utf8.h"

namespace orbilune::platform::orm {

std::vector<std::string> splitStatements(std::string_view sql) {
  std::vector<std::string> out;
  std::string current;
  bool inQuote = false;
  auto flush = [&] {
    if (auto t = trimSpace(current); !t.empty()) out.emplace_back(t);
    current.clear();
  };
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char ch = sql[i];
    // A doubled quote flips the state twice, so 'it''s; x' stays one literal and its semicolon
    // splits nothing.
    if (ch == '\'' && (i == 0 || sql[i - 1] != '\\')) {
      inQuote = !inQuote;
      current += ch;
    } else if (ch == ';' && !inQuote) {
      flush();
    } else {
      current += ch;
    }
  }
  // The last statement may lack a closing semicolon.
  flush();
  return out;
}

std::string trimComment(std::string_view stmt) {
  std::string out;
  bool first = true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = stmt.find('\n', start);
    const std::string_view line = stmt.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!trimSpace(line).starts_with("--")) {
      if (!first) out += '\n';
      out += line;
      first = false;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace orbilune::platform::orm
