// Writes that meet another process's write lock wait their turn instead of
// failing with "database is locked".

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Below the server's 5 s wait for a lock, so every create outlasts it.
constexpr auto kHold = std::chrono::seconds(2);

// Each create is several autocommit writes; among a hundred, writers that had
// only SQLite's polling busy wait lost every retry and gave up.
class WriteWaitE2E : public ::testing::TestWithParam<int> {};

TEST_P(WriteWaitE2E, CreatesHeldBehindAnotherWritersLockAllSucceedOnceItIsReleased) {
  const int creates = GetParam();
  TempServerDir dir;
  dir.installMigrations();
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe http = server.probe();
  const auto dbPath = dir.cfgDir() / "orbilune.db";

  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dbPath.c_str(), &locker, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(locker);

  std::vector<ProbeReply> replies(creates);
  std::vector<SteadyClock::time_point> answeredAt(creates);
  std::vector<std::thread> posts;
  for (int i = 0; i < creates; ++i) {
    posts.emplace_back([&, i] {
      replies[i] = http.post("/agents", R"({"name":"waiter-)" + std::to_string(i) + R"("})");
      answeredAt[i] = SteadyClock::now();
    });
  }
  std::this_thread::sleep_for(kHold);
  const auto released = SteadyClock::now();
  EXPECT_EQ(sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(locker);
  sqlite3_close(locker);
  for (auto& t : posts) t.join();

  const DbView db(dbPath);
  const auto toolRows = db.column(
      "SELECT COUNT(*) FROM skills WHERE id IN ('file_reader','code_executor','web_search',"
      "'shell_command','file_writer','api_caller','skill_searcher')");
  ASSERT_EQ(toolRows.size(), 1u);
  for (int i = 0; i < creates; ++i) {
    const std::string name = "waiter-" + std::to_string(i);
    EXPECT_EQ(replies[i].status, 201) << name << ": " << replies[i].error << replies[i].body;
    // No create could write while the lock was held, so none answered before it went.
    EXPECT_GE(answeredAt[i], released) << name;
    // Whole: its one row and a link for each public tool that has a row.
    const auto ids = db.column("SELECT id FROM agents WHERE name = '" + name + "'");
    ASSERT_EQ(ids.size(), 1u) << name;
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM agent_skills WHERE agent_id = '" + ids[0] + "'"), toolRows) << name;
  }
  EXPECT_EQ(server.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Creates, WriteWaitE2E, ::testing::Values(20, 100));

}  // namespace
}  // namespace orbilune::testing
