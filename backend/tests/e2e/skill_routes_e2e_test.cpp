// The skill and skill version routes through the running server: the rows
// start-up stores for the built-in tools, the registry it fills, and what a
// restart keeps of a registered skill. The server runs east of UTC, so a
// time shown in its own zone would not end in "Z".

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/harness/db_view.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

// Drives the skill routes over HTTP and compares the answers with the database and with a second
// start on the same directory. Each test owns a temporary directory and starts a server on it, and
// requests go through the probe that server hands out. The list is fetched whole, then searched by
// id. The two tests that read stored times use these options and install the migrations before the
// start.
const ServerOptions kShanghai{.env = {{"TZ", "Asia/Shanghai"}}};

// Uses EXPECT because a function that returns a value cannot use ASSERT. Parsing is told not to
// throw, so with a body that is not JSON it is the lookup of "data" that throws.
Json listed(const HttpProbe& http) {
  const ProbeReply r = http.get("/skills");
  EXPECT_EQ(r.status, 200) << r.body;
  return Json::parse(r.body, nullptr, false)["data"];
}

// The pointer leads into list and is valid only while that list lives; null means no entry has the
// id. Entries must carry an "id", since a const lookup of a missing key has no defined result.
const Json* findItem(const Json& list, const std::string& id) {
  for (const Json& item : list) {
    if (item["id"] == id) return &item;
  }
  return nullptr;
}

// The whole string has to match: "2024-05-01T08:00:00Z" passes, an offset such as "+08:00" or a
// fraction of a second fails. The type test comes first because the conversion throws on a
// non-string.
bool isUtcSecond(const Json& t) {
  static const std::regex utc("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
  return t.is_string() && std::regex_match(t.get<std::string>(), utc);
}

TEST(SkillRoutesE2E, AFreshDatabaseListsTheBuiltinRowsByNameThenTheRegistryOnlyTools) {
  TempServerDir dir;
  dir.installMigrations();
  ServerProcess server(dir, kShanghai);
  ASSERT_TRUE(server.start());
  const Json list = listed(server.probe());
  // Four entries with rows plus sixteen known only to the registry. Stopping on a mismatch keeps
  // the indexes below in range.
  ASSERT_EQ(list.size(), 20u) << list.dump();

  const std::vector<std::string> stored{"code_executor", "file_reader", "shell_command", "web_search"};
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const Json& item = list[i];
    EXPECT_EQ(item["name"], stored[i]);
    EXPECT_EQ(item["id"], stored[i]);
    EXPECT_TRUE(isUtcSecond(item["created_at"])) << item.dump();
    EXPECT_TRUE(isUtcSecond(item["updated_at"])) << item.dump();
    EXPECT_TRUE(item["actions"].is_array() && !item["actions"].empty()) << item.dump();
  }
  // The stored time is the row's instant, shown in UTC.
  const DbView db(dir.cfgDir() / "orbilune.db");
  const auto unix = db.column("SELECT created_at FROM skills WHERE id = 'code_executor'");
  ASSERT_EQ(unix.size(), 1u);
  // The column holds Unix seconds; gmtime gives UTC whatever zone the test itself runs in.
  std::time_t t = std::stoll(unix[0]);
  char utc[32];
  std::strftime(utc, sizeof utc, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  EXPECT_EQ(list[0]["created_at"], utc);

  // From index 4 on there is no row, hence no time to show. Actions may be an empty array here,
  // unlike those of the stored tools.
  for (std::size_t i = stored.size(); i < list.size(); ++i) {
    const Json& item = list[i];
    EXPECT_EQ(item["created_at"], "") << item.dump();
    EXPECT_EQ(item["updated_at"], "") << item.dump();
    EXPECT_TRUE(item["actions"].is_array()) << item.dump();
  }
  EXPECT_TRUE(findItem(list, "db_query"));
  EXPECT_EQ(server.stop(), 0);
}

TEST(SkillRoutesE2E, ARegisteredSkillIsManagedAndARestartKeepsOnlyItsRow) {
  TempServerDir dir;
  dir.installMigrations();
  std::string id;
  {
    ServerProcess server(dir, kShanghai);
    ASSERT_TRUE(server.start());
    const HttpProbe http = server.probe();

    const ProbeReply created = http.post("/skills", R"({"name":"x","actions":[{"name":"a","handler":"file_reader"}]})");
    ASSERT_EQ(created.status, 201) << created.body;
    const Json item = Json::parse(created.body)["data"];
    id = item["id"];
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_EQ(item["actions"], Json::parse(R"([{"name":"a","handler":"file_reader"}])"));
    EXPECT_EQ(item["triggers"], Json::array());
    EXPECT_TRUE(isUtcSecond(item["created_at"])) << item.dump();

    const ProbeReply again = http.post("/skills", R"({"name":"x"})");
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body, R"({"error":"skill with this name already exists"})");
    // Names are compared with case, so "X" is a second skill beside "x".
    const ProbeReply upper = http.post("/skills", R"({"name":"X"})");
    ASSERT_EQ(upper.status, 201) << upper.body;
    const std::string upperID = Json::parse(upper.body)["data"]["id"];

    const ProbeReply disabled = http.post("/skills/" + id + "/disable", "");
    ASSERT_EQ(disabled.status, 200) << disabled.body;
    EXPECT_EQ(Json::parse(disabled.body), (Json{{"id", id}, {"enabled", false}}));
    const Json* shown = findItem(listed(http), id);
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["enabled"], false);
    EXPECT_TRUE(isUtcSecond((*shown)["created_at"])) << shown->dump();

    const ProbeReply removed = http.del("/skills/" + upperID);
    EXPECT_EQ(removed.status, 204);
    EXPECT_EQ(removed.body, "");
    EXPECT_FALSE(findItem(listed(http), upperID));

    // A built-in tool without a row is listed but not managed here.
    for (const ProbeReply& r : {http.get("/skills/db_query"), http.del("/skills/db_query"),
                                http.post("/skills/db_query/disable", "")}) {
      // The three requests, the delete included, have been sent before the first check, so the
      // listing below also shows that the refused delete left the tool in place.
      EXPECT_EQ(r.status, 404);
      EXPECT_EQ(r.body, R"({"error":"skill not found"})");
    }
    EXPECT_TRUE(findItem(listed(http), "db_query"));
    // A built-in tool with a row goes from the registry too, until the next start.
    EXPECT_EQ(http.del("/skills/code_executor").status, 204);
    EXPECT_FALSE(findItem(listed(http), "code_executor"));
    EXPECT_EQ(server.stop(), 0);
  }

  ServerProcess restarted(dir, kShanghai);
  ASSERT_TRUE(restarted.start());
  // Held in a variable because kept and tool point into it.
  const Json list = listed(restarted.probe());
  const Json* kept = findItem(list, id);
  ASSERT_TRUE(kept) << list.dump();
  EXPECT_EQ((*kept)["name"], "x");
  EXPECT_EQ((*kept)["enabled"], false);
  // The creation answer had one action and an empty trigger array. After the restart both are
  // null, while the name and the enabled flag survive.
  EXPECT_TRUE((*kept)["actions"].is_null());
  EXPECT_TRUE((*kept)["triggers"].is_null());
  const Json* tool = findItem(list, "code_executor");
  ASSERT_TRUE(tool);
  // Deleted before the restart, yet back with a time: start-up stored its row again.
  EXPECT_TRUE(isUtcSecond((*tool)["created_at"]));
  EXPECT_EQ(restarted.stop(), 0);
}

TEST(SkillRoutesE2E, VersionsAreEmptyAndRollbackOnlyAcknowledges) {
  TempServerDir dir;
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe http = server.probe();
  EXPECT_EQ(http.get("/skills/any/versions").body, R"({"data":[]})");
  const ProbeReply empty = http.post("/skills/any/rollback", "{}");
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.body, R"({"error":"version is required"})");
  const ProbeReply broken = http.post("/skills/any/rollback", "{");
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(broken.body, R"({"error":"invalid request"})");
  const ProbeReply ok = http.post("/skills/any/rollback", R"({"version":"1"})");
  EXPECT_EQ(ok.status, 200);
  // Compared as raw text, so key order counts too. The test creates no skill "any"; the route
  // answers without one.
  EXPECT_EQ(ok.body, R"({"message":"rollback endpoint exists","skill_id":"any","success":true,"version":"1"})");
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
