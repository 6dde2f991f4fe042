/*
 * Sends requests to the skill and skill version routes and compares status codes and JSON bodies
 * with what the skills table and the in-process registry hold. The fixture keeps handles on both
 * stores behind the catalog, so a test can seed either side, call a route and then look at each of
 * them. A row and an entry belong together when they share an id. Row times come from a FakeClock,
 * which lets exact timestamps be compared.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <time.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "internal/handler/services.h"
#include "internal/handler/skill_handler.h"
#include "internal/handler/skill_version_handler.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/repository/skill_repository.h"
#include "internal/service/skill/dispatch_table.h"
#include "internal/service/skill/skill_catalog.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/skill_version_history.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::handler::testing {
namespace {

using nlohmann::json;
using service::skill::Skill;
using service::skill::SkillAction;

// The process's zone moved east of UTC for the scope: rows read back carry it.
class LocalZone {
 public:
  // The member initialiser changes TZ before the body runs, and tzset then makes the C library
  // read it again. Without that call local time conversions could go on using the zone already
  // loaded.
  explicit LocalZone(const char* zone) : env_(std::in_place, "TZ", zone) { ::tzset(); }
  ~LocalZone() {
    // The variable must have its old value back before tzset reads it. A plain member would be
    // destroyed after this body, so the process would keep the test's zone; resetting the optional
    // ends the ScopedEnv early enough.
    env_.reset();
    ::tzset();
  }

 private:
  std::optional<orbilune::testing::ScopedEnv> env_;
};

// The eight routes over a real skills table stamped by a fixed clock and a
// registry without tools.
class SkillRoutesTest : public HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    Services services(cfg);
    services.skillCatalog = catalog;
    services.skillVersions = versions;
    registerSkillRoutes(router, services);
    registerSkillVersionRoutes(router, services);
  }

  void storeRow(const std::string& id, const std::string& name, bool enabled = true) {
    model::Skill row{.ID = id, .Name = name, .Description = name + " row", .Enabled = enabled};
    ASSERT_TRUE(rows->Create(ctx, row));
    // A false flag on insert takes the column's default: set it afterwards.
    if (!enabled) {
      ASSERT_TRUE(rows->Disable(ctx, id));
    }
  }
  // Adds an entry to the registry alone, with its name equal to its id and its flag on. Lists left
  // at their defaults are empty rather than missing, which the list route shows as [] instead of
  // null.
  void registerEntry(const std::string& id, std::vector<SkillAction> actions = {},
                     std::vector<std::string> triggers = {}) {
    auto s = std::make_shared<Skill>();
    s->ID = s->Name = id;
    s->Description = id + " entry";
    s->Enabled.store(true);
    s->Actions = std::move(actions);
    s->Triggers = std::move(triggers);
    registry->Register(std::move(s));
  }
  json listed() {
    const auto r = call("GET", "/skills");
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body)["data"];
  }
  std::optional<json> listedItem(const std::string& id) {
    for (const auto& item : listed()) {
      if (item["id"] == id) return item;
    }
    return std::nullopt;
  }

  // These initialisers run in declaration order while the fixture is constructed, before SetUp.
  // rows needs clock, and catalog needs rows and registry, so moving one above what it uses would
  // hand on an empty pointer.
  std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  std::shared_ptr<repository::SkillRepository> rows = repository::NewSkillRepository(db, clock);
  std::shared_ptr<service::skill::SkillSystem> registry =
      std::make_shared<service::skill::SkillSystem>(service::skill::DispatchTable{},
                                                    service::skill::onThisProcess());
  std::shared_ptr<service::skill::SkillCatalog> catalog =
      std::make_shared<service::skill::SkillCatalog>(rows, registry);
  std::shared_ptr<service::skill::SkillVersions> versions = std::make_shared<service::skill::SkillVersions>();
};

// Rows go in as zeta, alpha, mu and must come back as alpha, mu, zeta, so insertion order cannot
// pass for name order. The entry without a row follows them, with empty strings for the times a
// row would supply.
TEST_F(SkillRoutesTest, TheListGivesStoredRowsByNameThenRegistryOnlyEntries) {
  // Shanghai is eight hours ahead of UTC, so a handler that printed local time would show 11:04:05
  // in place of the expected 03:04:05Z.
  const LocalZone shanghai("Asia/Shanghai");
  storeRow("id-z", "zeta", false);
  storeRow("id-a", "alpha");
  // The double 3.0 must be printed as 3, while the shell_command action, which has no config, must
  // come out without that key.
  registerEntry("id-a", {{.Name = "read", .Handler = "file_reader", .Config = {{"max", 3.0}}}}, {"cat"});
  registerEntry("id-z");  // the row's flag wins over the entry's
  registerEntry("only", {{.Name = "run", .Handler = "shell_command"}});
  storeRow("id-m", "mu");  // no entry: its lists are null

  const auto r = call("GET", "/skills");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(
      r.body,
      R"({"data":[)"
      R"({"id":"id-a","name":"alpha","description":"alpha row","enabled":true,)"
      R"("actions":[{"name":"read","handler":"file_reader","config":{"max":3}}],"triggers":["cat"],)"
      R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"},)"
      R"({"id":"id-m","name":"mu","description":"mu row","enabled":true,"actions":null,"triggers":null,)"
      R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"},)"
      R"({"id":"id-z","name":"zeta","description":"zeta row","enabled":false,"actions":[],"triggers":[],)"
      R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"},)"
      R"({"id":"only","name":"only","description":"only entry","enabled":true,)"
      R"("actions":[{"name":"run","handler":"shell_command"}],"triggers":[],"created_at":"","updated_at":""}]})");
}

TEST_F(SkillRoutesTest, AnEmptyTableAndRegistryListAnEmptyArray) {
  EXPECT_EQ(call("GET", "/skills").body, R"({"data":[]})");
}

TEST_F(SkillRoutesTest, RegisteringStoresTheRowThenTheEntryAndRefusesATakenName) {
  const auto r = call("POST", "/skills",
                      R"({"name":"x","description":"<d>","actions":[{"name":"a","handler":"file_reader",)"
                      R"("config":{"k":"v"}},{"name":"b","handler":"shell_command","config":{}}]})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json item = json::parse(r.body)["data"];
  const std::string id = item["id"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(item["actions"], json::parse(R"([{"name":"a","handler":"file_reader","config":{"k":"v"}},)"
                                         R"({"name":"b","handler":"shell_command"}])"));
  EXPECT_EQ(item["triggers"], json::array());
  EXPECT_EQ(item["enabled"], true);
  EXPECT_EQ(item["created_at"], "2024-01-02T03:04:05Z");
  // Looks at the raw text, since parsing would turn the escapes back into angle brackets and hide
  // whether they were written.
  EXPECT_NE(r.body.find(R"("description":"\u003cd\u003e")"), std::string::npos) << r.body;

  const auto row = rows->GetByID(ctx, id);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->Name, "x");
  EXPECT_TRUE((*row)->Enabled);
  EXPECT_FALSE((*row)->Definition.has_value());
  const auto entry = registry->Get(id);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->Enabled.load());
  EXPECT_EQ(entry->Actions.size(), 2u);

  const auto again = call("POST", "/skills", R"({"name":"x"})");
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body, R"({"error":"skill with this name already exists"})");
  // Names are compared exactly and taken as given.
  for (const char* name : {"X", "  "}) {
    // A name of two blanks is accepted because it is neither trimmed nor empty, and X does not
    // clash with x.
    const auto other = call("POST", "/skills", json{{"name", name}, {"triggers", {"t"}}}.dump());
    ASSERT_EQ(other.status, 201) << name << ": " << other.body;
    EXPECT_EQ(json::parse(other.body)["data"]["name"], name);
    EXPECT_EQ(json::parse(other.body)["data"]["actions"], json::array());
  }
  EXPECT_EQ(registry->List().size(), 3u);
}

TEST_F(SkillRoutesTest, ABodyThatDoesNotBindOrHasNoNameIsRefused) {
  struct Case {
    std::string body;
    std::string contentType;
    std::string error;
  };
  // An empty body counts as {} and fails on the missing name, while a cut-off one fails to parse.
  // The last case has a valid body, so its content type alone is the reason for the refusal.
  const Case cases[] = {
      {"", "application/json", "name is required"},
      {"{}", "application/json", "name is required"},
      {R"({"name":""})", "application/json", "name is required"},
      {"{", "application/json", "invalid request body"},
      {R"({"name":5})", "application/json", "invalid request body"},
      {R"({"name":"n","actions":"a"})", "application/json", "invalid request body"},
      {R"({"name":"n","actions":[{"name":"a","config":[1]}]})", "application/json", "invalid request body"},
      {R"({"name":"n","triggers":[1]})", "application/json", "invalid request body"},
      {R"({"name":"n"})", "text/plain", "invalid request body"},
  };
  for (const auto& c : cases) {
    const auto r = call("POST", "/skills", c.body, c.contentType);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(r.body, (json{{"error", c.error}}.dump())) << c.body;
  }
  EXPECT_EQ(call("GET", "/skills").body, R"({"data":[]})");
  EXPECT_TRUE(registry->List().empty());
}

TEST_F(SkillRoutesTest, TheSingleSkillRoutesStartFromTheStoredRow) {
  // Three starting points: s1 has a row and an entry, bare has a row, db_query has an entry. The
  // routes look for the row first, so they serve the first two and refuse the third.
  storeRow("s1", "one");
  registerEntry("s1", {{.Name = "a", .Handler = "file_reader"}});
  storeRow("bare", "bare");        // a row the registry lacks
  registerEntry("db_query");       // a built-in tool without a row

  const auto got = call("GET", "/skills/s1");
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(json::parse(got.body)["data"]["actions"][0]["handler"], "file_reader");

  const auto disabled = call("POST", "/skills/s1/disable");
  ASSERT_EQ(disabled.status, 200);
  EXPECT_EQ(disabled.body, R"({"enabled":false,"id":"s1"})");
  // The switch is checked on both sides, the row through the list and the entry in the registry,
  // since a change to one alone would leave them in disagreement.
  EXPECT_EQ((*listedItem("s1"))["enabled"], false);
  EXPECT_FALSE(registry->Get("s1")->Enabled.load());
  EXPECT_EQ(call("POST", "/skills/s1/enable").body, R"({"enabled":true,"id":"s1"})");
  EXPECT_TRUE(registry->Get("s1")->Enabled.load());
  EXPECT_EQ((*listedItem("s1"))["enabled"], true);

  // Without an entry only the row changes.
  EXPECT_EQ(call("POST", "/skills/bare/disable").body, R"({"enabled":false,"id":"bare"})");
  EXPECT_EQ((*listedItem("bare"))["enabled"], false);

  const auto removed = call("DELETE", "/skills/s1");
  EXPECT_EQ(removed.status, 204);
  EXPECT_EQ(removed.body, "");
  EXPECT_FALSE(listedItem("s1"));
  EXPECT_FALSE(registry->Get("s1"));

  // By now s1 has lost its row and its entry, db_query had no row to begin with and nope is
  // unknown to both stores; all twelve calls must give the same 404.
  for (const char* id : {"s1", "db_query", "nope"}) {
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", ""}, {"DELETE", ""}, {"POST", "/enable"}, {"POST", "/disable"}}) {
      const auto r = call(method, std::string("/skills/") + id + path);
      EXPECT_EQ(r.status, 404) << method << " " << id << path;
      EXPECT_EQ(r.body, R"({"error":"skill not found"})") << method << " " << id << path;
    }
  }
  // The built-in entry is untouched by the refused calls.
  ASSERT_TRUE(registry->Get("db_query"));
  EXPECT_TRUE(registry->Get("db_query")->Enabled.load());
}

TEST_F(SkillRoutesTest, AFailingStoreAnswers500AndLeavesTheRegistryAlone) {
  registerEntry("kept");
  ASSERT_TRUE(db->exec(ctx, "DROP TABLE skills"));
  const std::string noTable = R"({"error":"no such table: skills"})";
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/skills"}, {"POST", "/skills"}, {"GET", "/skills/kept"}, {"DELETE", "/skills/kept"},
           {"POST", "/skills/kept/enable"}, {"POST", "/skills/kept/disable"}}) {
    // The name is sent so that the POST passes its own check and reaches the missing table;
    // without it the answer would be 400.
    const auto r = call(method, path, R"({"name":"x"})");
    EXPECT_EQ(r.status, 500) << method << " " << path;
    EXPECT_EQ(r.body, noTable) << method << " " << path;
  }
  // A POST that registered its entry before storing the row would leave two entries here.
  ASSERT_EQ(registry->List().size(), 1u);
  EXPECT_TRUE(registry->Get("kept")->Enabled.load());
}

TEST_F(SkillRoutesTest, VersionsAreEmptyAndRollbackOnlyAcknowledges) {
  storeRow("s1", "one");
  // The id any has no row, yet gets the same empty list as s1: the route does not ask whether the
  // skill exists.
  for (const char* id : {"s1", "any"}) {
    const auto r = call("GET", std::string("/skills/") + id + "/versions");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"data":[]})");
  }
  struct Case {
    std::string body;
    long status;
    std::string answer;
  };
  // An absent or empty version is reported as missing, a number is refused as a bad request
  // instead of being turned into text, and a text is echoed with the path's id.
  const Case cases[] = {
      {"", 400, R"({"error":"version is required"})"},
      {"{}", 400, R"({"error":"version is required"})"},
      {R"({"version":""})", 400, R"({"error":"version is required"})"},
      {"{", 400, R"({"error":"invalid request"})"},
      {R"({"version":1})", 400, R"({"error":"invalid request"})"},
      {R"({"version":"1"})", 200,
       R"({"message":"rollback endpoint exists","skill_id":"nobody","success":true,"version":"1"})"},
  };
  for (const auto& c : cases) {
    const auto r = call("POST", "/skills/nobody/rollback", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  EXPECT_EQ(versions->List("nobody").size(), 0u);
  EXPECT_EQ(rows->List(ctx, false)->size(), 1u);
}

}  // namespace
}  // namespace orbilune::handler::testing
