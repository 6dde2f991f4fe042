// Task templates, the experience services and the experience routes as the
// real binary runs them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs the real binary on a temporary directory and checks what shows from outside: log order,
// stderr, rows in the SQLite file and HTTP answers. One test starts the server twice on the same
// directory, so the second start meets the database of the first; the rows are read only after
// each stop, through a read-only handle, and a file that does not open is a test failure with an
// empty list. The other test creates one record in each of two stores and shows that the library's
// id is not found on the items route.
std::vector<std::string> templateIDs(const fs::path& dbPath) {
  std::vector<std::string> ids;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "open " << dbPath;
    // SQLite can hand out a handle even when the open fails, so it is closed here too; closing
    // null does nothing.
    sqlite3_close(db);
    return ids;
  }
  sqlite3_stmt* st = nullptr;
  // rowid order is the order of insertion here, and the caller compares the ids as a sequence. If
  // the prepare fails, st stays null, which sqlite3_finalize accepts, and the list stays empty.
  if (sqlite3_prepare_v2(db, "SELECT id FROM task_templates WHERE is_built_in = 1 ORDER BY rowid", -1, &st, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ids;
}

// Index of the first log line whose message is exactly this text; the line count, one past the
// last index, when there is none.
std::size_t messageIndex(const ServerProcess& s, const std::string& message) {
  const auto lines = s.logLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].message() == message) return i;
  }
  return lines.size();
}

TEST(ExperienceE2E, StartUpEnsuresTheBuiltInTemplatesOnceAndStartsTheEvolution) {
  TempServerDir dir;
  const std::vector<std::string> builtIns = {"builtin-code-review", "builtin-research", "builtin-chat",
                                             "builtin-bug-fix"};
  // The directory outlives the loop body and the process does not: the same four rows after run 1
  // mean the second start inserted no duplicates.
  for (int run = 0; run < 2; ++run) {
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.waitForMessage("task template service initialized"));
    const std::size_t memory = messageIndex(server, "memory store initialized");
    const std::size_t experience = messageIndex(server, "experience service initialized");
    const std::size_t souls = messageIndex(server, "soul market service initialized");
    const std::size_t templates = messageIndex(server, "task template service initialized");
    EXPECT_LT(memory, experience);
    EXPECT_LT(experience, souls);
    EXPECT_LT(souls, templates);
    EXPECT_LT(templates, messageIndex(server, "websocket server initialized"));
    EXPECT_FALSE(server.waitForMessage("failed to ensure built-in templates", std::chrono::milliseconds(0)));
    const auto stderrLines = server.stderrLines();
    // regex_match must cover the whole line, so a prefix or suffix fails it; "2031/01/02 03:04:05
    // Experience auto-evolution service started" fits.
    const std::regex started(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Experience auto-evolution service started)");
    EXPECT_TRUE(std::any_of(stderrLines.begin(), stderrLines.end(),
                            [&](const std::string& l) { return std::regex_match(l, started); }))
        << server.stderrText();
    ASSERT_EQ(server.stop(), 0);
    EXPECT_EQ(templateIDs(dir.cfgDir() / "orbilune.db"), builtIns) << "after start " << run + 1;
  }
}

TEST(ExperienceE2E, ItemsAndLibraryEntriesLiveOnTheirOwnRoutes) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe http = server.probe();

  // Only content is sent; the checks below pin what the server fills in, with tags null rather
  // than an empty array.
  const auto created = http.post("/experiences", R"({"content":"x"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json item = Json::parse(created.body)["data"];
  EXPECT_EQ(item["type"], "success");
  EXPECT_EQ(item["category"], "general");
  EXPECT_TRUE(item["tags"].is_null());
  EXPECT_EQ(item["frequency"], 1);

  const std::string path = "/experiences/" + item["id"].get<std::string>();
  // A read answers with the count before its own visit: 1 after creation, then 2.
  EXPECT_EQ(Json::parse(http.get(path).body)["data"]["frequency"], 1);
  EXPECT_EQ(Json::parse(http.get(path).body)["data"]["frequency"], 2);
  const auto invalid = http.get("/experiences/abc");
  EXPECT_EQ(invalid.status, 400);
  EXPECT_EQ(invalid.body, R"({"error":"invalid experience id"})");
  EXPECT_EQ(http.get("/experiences/00000000-0000-4000-8000-000000000000").status, 404);
  EXPECT_EQ(Json::parse(http.get("/experiences/search?task=x%20y").body)["data"].size(), 1u);

  // The same path under /api reaches the library, a store of its own.
  const auto entry = http.post("/api/experiences", R"({"title":"lesson","verified":true})");
  ASSERT_EQ(entry.status, 201) << entry.body;
  const std::string entryID = Json::parse(entry.body)["data"]["id"];
  EXPECT_EQ(Json::parse(http.get("/api/experiences/" + entryID).body)["data"]["title"], "lesson");
  EXPECT_EQ(http.get("/experiences/" + entryID).status, 404);
  // The one entry is verified, yet the filter value "yes" does not select it.
  EXPECT_EQ(Json::parse(http.get("/api/experiences?verified=yes").body)["data"], Json::array());
  EXPECT_EQ(Json::parse(http.get("/experiences").body)["data"].size(), 1u);

  EXPECT_EQ(http.del(path).status, 204);
  // The second delete answers 404 because the first removed the row.
  EXPECT_EQ(http.del(path).status, 404);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
