// The rows start-up keeps for the built-in skills, as the real binary
// writes them on a first and a second start.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

// Starts the server twice on one migrated database and checks which built-in skills get a row. The
// start-up log tells what was done for each skill, and the database file tells what was stored.
// The first start must store the four skills that have a definition and warn about the others; the
// second must add nothing and repeat the warnings. This text is compared byte for byte with the
// stored one, so even a newline at its end would count as a difference.
const char* const kFileReaderDefinition =
    "name: file_reader\ndescription: Reads local file content\ntriggers:\n  - read file\n  - cat\nactions:\n"
    "  - name: read\n    handler: file_reader\n  - name: list_dir\n    handler: file_reader";

const std::set<std::string> kDefined = {"file_reader", "code_executor", "web_search", "shell_command"};

// id → definition of every skills row, read straight from the file.
std::vector<std::pair<std::string, std::string>> skillRows(const std::filesystem::path& db) {
  // Ids and definitions come from two queries and are paired by position, which holds because both
  // sort by id. The cast yields text even where the column holds a blob.
  const DbView view(db);
  const auto ids = view.column("SELECT id FROM skills ORDER BY id");
  const auto definitions = view.column("SELECT CAST(definition AS TEXT) FROM skills ORDER BY id");
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < ids.size() && i < definitions.size(); ++i) out.emplace_back(ids[i], definitions[i]);
  return out;
}

// The step's lines from "repositories initialized" to the last row line.
std::vector<LogLine> wiringLines(const ServerProcess& s) {
  std::vector<LogLine> out;
  for (const LogLine& l : s.logLines()) {
    const std::string m = l.message();
    // The two failure messages are collected as well, so a row that could not be checked or
    // written changes the number of lines or fails the message check.
    if (m == "repositories initialized" || m == "skill system initialized" || m == "db_query tool initialized" ||
        m == "builtin skill created" || m == "no builtin definition for skill" ||
        m == "failed to check existing skill" || m == "failed to create builtin skill") {
      out.push_back(l);
    }
  }
  return out;
}

TEST(BuiltinSkillRowsE2E, AFirstStartStoresFourDefinitionsAndASecondStartNone) {
  TempServerDir dir;
  dir.installMigrations();
  {
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.waitForMessage("server listening"));
    const auto lines = wiringLines(server);
    // Three lines of set-up and one for each of the 20 skills make 23.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0].message(), "repositories initialized");
    EXPECT_EQ(lines[1].message(), "skill system initialized");
    EXPECT_EQ(lines[1].field("skills"), "20");
    EXPECT_EQ(lines[2].message(), "db_query tool initialized");
    std::set<std::string> created, undefined;
    for (std::size_t i = 3; i < lines.size(); ++i) {
      const std::string id = lines[i].field("skill_id").value_or("");
      if (lines[i].message() == "builtin skill created") {
        EXPECT_EQ(lines[i].level(), "info");
        created.insert(id);
      } else {
        EXPECT_EQ(lines[i].message(), "no builtin definition for skill");
        EXPECT_EQ(lines[i].level(), "warn");
        undefined.insert(id);
      }
    }
    // The sets drop repeated ids. With 20 lines left after the set-up, 4 created and 16 undefined
    // ids account for the full number, so no skill was logged twice.
    EXPECT_EQ(created, kDefined);
    EXPECT_EQ(undefined.size(), 16u);
    EXPECT_EQ(server.stop(), 0);
  }

  const auto rows = skillRows(dir.cfgDir() / "orbilune.db");
  ASSERT_EQ(rows.size(), 4u);
  std::set<std::string> ids;
  for (const auto& [id, definition] : rows) ids.insert(id);
  EXPECT_EQ(ids, kDefined);
  const auto reader = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.first == "file_reader"; });
  ASSERT_NE(reader, rows.end());
  EXPECT_EQ(reader->second, kFileReaderDefinition);

  ServerProcess again(dir);
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.waitForMessage("server listening"));
  const auto lines = wiringLines(again);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const LogLine& l) { return l.message() == "builtin skill created"; }), 0);
  // No row was stored for these 16, so a later start finds them undefined again. The four stored
  // ones must not be reported as created a second time.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const LogLine& l) { return l.message() == "no builtin definition for skill"; }),
            16);
  EXPECT_EQ(again.stop(), 0);
  EXPECT_EQ(skillRows(dir.cfgDir() / "orbilune.db").size(), 4u);
}

}  // namespace
}  // namespace orbilune::testing
