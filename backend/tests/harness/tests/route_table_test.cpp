/*
 * Feeds readRoutes one small table after another and checks either the exact error message or the
 * number of rows read. The cases share one path, rewritten for each, and the last step reads the
 * server's own table through the overload without a path.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/harness/http_probe.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;

TEST(RouteTable, ReadingRefusesAMissingOrEmptyTable) {
  std::string tmpl = (fs::temp_directory_path() / "orbilune-routes-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file
    std::string error;                // after the path; empty: read
    std::size_t rows;
  };
  const Case cases[] = {
      {"missing", std::nullopt, " is missing", 0},
      {"empty", "", " is empty", 0},
      {"only comments and blank lines", "# routes\n\n", " is empty", 0},
      {"no header row", "GET\t/health\tHealth\n", " does not start with the header method, path, handler", 0},
      {"a row without its handler", "method\tpath\thandler\nGET\t/health\n", " line 2: want method, path and handler",
       0},
      {"the header alone", "method\tpath\thandler\n", "", 0},
      {"rows, comments and CRLF", "# server routes\nmethod\tpath\thandler\r\nGET\t/health\tHealth\r\n\n# more\n"
                                  "POST\t/agents/:id/run\tRunAgent\n",
       "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "routes.tsv";
    // Removing the previous case's file first is what lets a nullopt text mean a missing file.
    fs::remove(file);
    // Binary mode keeps \r\n as written; the temporary stream closes at the end of the statement,
    // so the text is on disk before it is read.
    if (c.text) std::ofstream(file, std::ios::binary) << *c.text;
    const auto routes = readRoutes(file);
    if (!c.error.empty()) {
      ASSERT_FALSE(routes);
      EXPECT_EQ(routes.error().message(), "routes table " + file.string() + c.error);
      continue;
    }
    ASSERT_TRUE(routes) << routes.error().message();
    EXPECT_EQ(routes->size(), c.rows);
  }
  fs::remove_all(dir);

  // The server's own table is present and readable.
  const auto own = readRoutes();
  EXPECT_TRUE(own) << own.error().message();
}

}  // namespace
}  // namespace orbilune::testing
