// The /experiences and /api/experiences routes over a migrated database.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "internal/repository/repositories.h"
#include "internal/config/config.h"
#include "internal/handler/experience.h"
#include "internal/handler/experience_lib.h"
#include "internal/handler/services.h"
#include "internal/repository/schema.h"
#include "internal/service/experience/experience_items.h"
#include "internal/service/experience/experience_lib_service.h"
#include "internal/service/experience/memory_store.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;
using Json = nlohmann::json;

// Gives each test its own database file in a new temporary directory, with both groups of routes
// on one server. The tests work through HTTP and use repos_ and db_ to prepare rows or to check
// what was stored.
class ExperienceRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orbilune-exp-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so tmpl has to be writable, and
    // dir_ may only be taken from it afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto opened = repository::openDB((dir_ / "orbilune.db").string());
    ASSERT_TRUE(opened) << opened.error().message();
    db_ = *opened;
    // The tables must exist before any route or helper uses the repositories made below.
    ASSERT_TRUE(repository::autoMigrate(*db_));
    repos_ = repository::makeRepositories(db_, platform::systemClock());
    Services deps(config_, platform::Logger(std::make_shared<platform::LogSink>(nullptr)));
    // The item service and its memory store work on the same repository, so rows added by
    // addItem() can be found by the listing and by the search.
    deps.experienceItems = std::make_shared<service::experience::ExperienceItems>(
        service::experience::NewMemoryStore(repos_.experiences, nullptr), repos_.experiences);
    deps.experienceLib = std::make_shared<service::experience::ExperienceLibService>(repos_.experienceLib);
    registerExperienceRoutes(router_, deps);
    registerExperienceLibRoutes(router_, deps);
    server_.emplace(router_);
  }
  void TearDown() override {
    // The server goes first, so that no request can arrive while the repositories and the database
    // are released and the files are deleted.
    server_.reset();
    repos_ = {};
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  http::testing::Reply call(const std::string& method, const std::string& path,
                            const std::optional<std::string>& body = std::nullopt) {
    return client_.request(method, server_->url(path), {"Content-Type: application/json"}, body);
  }
  // Parses without exceptions. A body that is not JSON, or has no "data", gives null, so a
  // comparison fails with a readable message and does not throw.
  static Json data(const http::testing::Reply& r) {
    const Json j = Json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("data") ? j["data"] : Json();
  }
  // A stored item with the content, returning its id.
  std::string addItem(const std::string& content, const std::string& type = "success", int64_t frequency = 1) {
    model::ExperienceItem item;
    item.Type = type;
    item.Content = content;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. Create fills
    // in the item's ID, which the update and the caller need.
    EXPECT_TRUE(repos_.experiences->Create(ctx_, item));
    // The count is written with SQL after the insert, so a test can choose any number, 0 included.
    EXPECT_TRUE(db_->exec(ctx_, "UPDATE experience_items SET frequency = ? WHERE id = ?", {frequency, item.ID}));
    return item.ID;
  }
  // Reads the raw column text, because "null", "[]" and unreadable text are different in the
  // database even where the routes answer alike.
  std::string storedTags(const std::string& id) {
    auto row = db_->queryRow(ctx_, "SELECT tags FROM experience_items WHERE id = ?", {id});
    return row ? (*row)[0].bytes() : "<missing>";
  }
  static std::vector<std::string> contents(const Json& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.value("content", ""));
    return out;
  }

  const platform::Context ctx_ = platform::Context::Background();
  std::filesystem::path dir_;
  std::shared_ptr<platform::orm::Db> db_;
  repository::Repositories repos_;
  config::Config config_;
  http::Router router_;
  std::optional<http::testing::TestServer> server_;
  http::testing::Client client_;
};

TEST_F(ExperienceRoutes, AddStoresDefaultsAndAnswersNullTags) {
  const auto created = call("POST", "/experiences", R"({"content":"x"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json item = data(created);
  EXPECT_EQ(item["type"], "success");
  EXPECT_EQ(item["category"], "general");
  EXPECT_EQ(item["content"], "x");
  EXPECT_TRUE(item["tags"].is_null());
  EXPECT_EQ(item["frequency"], 1);
  EXPECT_EQ(item["id"].get<std::string>().size(), 36u);
  // Tags that were not sent are stored as the JSON text null, not as an empty list.
  EXPECT_EQ(storedTags(item["id"]), "null");
  std::vector<std::string> keys;
  for (const auto& [k, v] : item.items()) keys.push_back(k);
  // Counting the keys makes the test fail when a field is added to or dropped from the answer.
  EXPECT_EQ(keys.size(), 8u);

  const auto tagged = call("POST", "/experiences", R"({"content":"y","type":"failure","tags":["a","b"]})");
  ASSERT_EQ(tagged.status, 201);
  EXPECT_EQ(data(tagged)["tags"], Json::array({"a", "b"}));
  EXPECT_EQ(storedTags(data(tagged)["id"]), R"(["a","b"])");

  // The first four cannot be read into the fields. The last two can, null counting as an empty
  // object, and fail only for want of content.
  const struct {
    const char* body;
    const char* error;
  } refused[] = {{"", "invalid request body"},
                 {"{", "invalid request body"},
                 {R"({"content":5})", "invalid request body"},
                 {R"({"content":"x","tags":"a"})", "invalid request body"},
                 {R"({"type":"success"})", "content is required"},
                 {"null", "content is required"}};
  for (const auto& r : refused) {
    const auto reply = call("POST", "/experiences", r.body);
    EXPECT_EQ(reply.status, 400) << r.body;
    EXPECT_EQ(reply.body, std::string(R"({"error":")") + r.error + R"("})") << r.body;
  }
}

TEST_F(ExperienceRoutes, IdsMustBeUuidsAndGetCountsAfterAnswering) {
  const std::string id = addItem("counted", "success", 3);
  // The id's form is checked before the lookup, and 400 or 404 tells which of the two stopped the
  // request. One character too few or too many is malformed. The hyphenated, braced, urn:uuid: and
  // bare 32-digit forms all pass the check and then match no row.
  const struct {
    std::string path;
    long status;
  } cases[] = {
      {"abc", 400},
      {id.substr(1), 400},
      {id + "0", 400},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", 404},
      {"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", 404},
      {"urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8", 404},
      {"6ba7b8109dad11d180b400c04fd430c8", 404},
      {"{" + id + "}", 404},  // the lookup takes the path text as it is
  };
  for (const auto& c : cases) {
    for (const char* method : {"GET", "PUT", "DELETE"}) {
      // The body is not valid JSON on purpose: even for PUT the error is about the id or the item,
      // so the body is judged after the lookup.
      const auto reply = call(method, "/experiences/" + c.path, std::string("not json"));
      EXPECT_EQ(reply.status, c.status) << method << " " << c.path;
      EXPECT_EQ(reply.body, c.status == 400 ? R"({"error":"invalid experience id"})"
                                            : R"({"error":"experience not found"})")
          << method << " " << c.path;
    }
  }
  // Each read answers the count it found, then adds one.
  EXPECT_EQ(data(call("GET", "/experiences/" + id))["frequency"], 3);
  EXPECT_EQ(data(call("GET", "/experiences/" + id))["frequency"], 4);
  // It started at 3 and was read twice. Reading through the repository does not add to the count.
  EXPECT_EQ(repos_.experiences->GetByID(ctx_, id).value()->Frequency, 5);
}

TEST_F(ExperienceRoutes, UpdateReplacesGivenFieldsAndTagsOnlyWhenPresent) {
  const auto created = data(call("POST", "/experiences", R"({"content":"old","category":"c1","tags":["t"]})"));
  const std::string path = "/experiences/" + created["id"].get<std::string>();

  // An empty type counts as not given, so "success" stays, as do the category and tags that were
  // not sent.
  auto kept = call("PUT", path, R"({"content":"new","type":""})");
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(data(kept)["content"], "new");
  EXPECT_EQ(data(kept)["type"], "success");
  EXPECT_EQ(data(kept)["category"], "c1");
  EXPECT_EQ(data(kept)["tags"], Json::array({"t"}));
  // null does not clear the tags; only a list that is really there replaces them, as the empty one
  // below does.
  EXPECT_EQ(call("PUT", path, R"({"tags":null})").status, 200);
  EXPECT_EQ(storedTags(created["id"]), R"(["t"])");

  auto cleared = call("PUT", path, R"({"tags":[]})");
  ASSERT_EQ(cleared.status, 200);
  EXPECT_EQ(data(cleared)["tags"], Json::array());
  EXPECT_EQ(storedTags(created["id"]), "[]");

  EXPECT_EQ(call("PUT", path, "[1]").body, R"({"error":"invalid request body"})");

  // Stored tags that are not a list of texts read as null.
  for (const char* text : {"", "null", "not json", R"({"a":1})", "[1,2]"}) {
    // The routes cannot store most of these texts, so they are written straight into the column.
    ASSERT_TRUE(db_->exec(ctx_, "UPDATE experience_items SET tags = ? WHERE id = ?", {text, created["id"].get<std::string>()}));
    EXPECT_TRUE(data(call("GET", path))["tags"].is_null()) << text;
  }
}

TEST_F(ExperienceRoutes, DeleteAnswersNoContentThenNotFound) {
  const std::string path = "/experiences/" + addItem("gone");
  const auto removed = call("DELETE", path);
  EXPECT_EQ(removed.status, 204);
  EXPECT_EQ(removed.body, "");
  // The second call finds nothing, which shows that the row is gone and not just hidden from GET.
  EXPECT_EQ(call("DELETE", path).status, 404);
  EXPECT_EQ(call("GET", path).status, 404);
}

TEST_F(ExperienceRoutes, ListingLimitsAndTheTextQueryIgnoringType) {
  // i runs from 0 to 24, so 12 odd numbers are failures and 13 even ones successes. The frequency
  // equals i, which makes the order definite.
  for (int i = 0; i < 25; ++i) addItem("note " + std::to_string(i), i % 2 ? "failure" : "success", i);
  // Without a text query, a limit that is not a number falls back to 20, 0 gives nothing, and a
  // negative or huge one gives all 25. A bare + in a query stands for a space, so "+3" is no
  // number, while %2B3 is read as 3. For the same reason "note+1" searches for "note 1", which
  // matches note 1 and note 10 to 19, 11 in all.
  const struct {
    std::string query;
    std::size_t count;
  } cases[] = {
      {"", 20},           {"?limit=abc", 20},      {"?limit=", 20},         {"?limit=3", 3},
      {"?limit=%2B3", 3}, {"?limit=+3", 20},   {"?limit=0", 0},         {"?limit=-1", 25},       {"?limit=99999999999", 25},
      {"?type=failure", 12}, {"?type=failure&limit=5", 5},
      // A text query searches every type; a limit of 0 or less means 20 there.
      {"?query=note&type=nothing", 20}, {"?query=note&limit=0", 20}, {"?query=note+1", 11},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", "/experiences" + c.query);
    ASSERT_EQ(reply.status, 200) << c.query;
    EXPECT_EQ(data(reply).size(), c.count) << c.query;
    // Needed beside the size check, because a null would also have size 0: an empty result must
    // still be a list.
    EXPECT_TRUE(data(reply).is_array()) << c.query;
  }
  // Most frequent first.
  EXPECT_EQ(contents(data(call("GET", "/experiences?limit=2"))), (std::vector<std::string>{"note 24", "note 23"}));
  EXPECT_EQ(call("GET", "/experiences?query=nothing").body, R"({"data":[]})");
}

TEST_F(ExperienceRoutes, SearchAsksForTheTasksRelevantItems) {
  addItem("fix the login page", "success", 1);
  addItem("deploy the app", "success", 9);
  for (int i = 0; i < 12; ++i) addItem("filler " + std::to_string(i), "failure", 2);
  // Only this item shares a word with the task, and it is found although it has the lowest
  // frequency of all.
  EXPECT_EQ(contents(data(call("GET", "/experiences/search?task=login%20broken"))),
            std::vector<std::string>{"fix the login page"});
  // No keyword: the top items of every type, 10 by default.
  const auto top = data(call("GET", "/experiences/search?task=a%20b"));
  // 14 items are stored, so 10 is the default limit at work and not the end of the data.
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0]["content"], "deploy the app");
  EXPECT_EQ(data(call("GET", "/experiences/search?limit=abc")).size(), 10u);
  EXPECT_EQ(data(call("GET", "/experiences/search?limit=3")).size(), 3u);
}

TEST_F(ExperienceRoutes, LibraryCreateNeedsATitleAndGivesAnEmptyTagList) {
  const auto missing = call("POST", "/api/experiences", R"({"scene":"s"})");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, R"({"error":"title is required"})");
  EXPECT_EQ(call("POST", "/api/experiences", R"({"title":1})").body, R"({"error":"invalid request body"})");

  const auto created = call("POST", "/api/experiences", R"({"title":"t","scene":"s","verified":true})");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json entry = data(created);
  // The library answers missing tags with [], where the /experiences routes answer null.
  EXPECT_EQ(entry["tags"], Json::array());
  EXPECT_EQ(entry["verified"], true);
  EXPECT_EQ(entry["scene"], "s");
  std::vector<std::string> keys;
  for (const auto& [k, v] : entry.items()) keys.push_back(k);
  EXPECT_EQ(keys.size(), 11u);
  EXPECT_TRUE(entry["created_at"].is_string());

  const auto got = call("GET", "/api/experiences/" + entry["id"].get<std::string>());
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(data(got)["title"], "t");
  // Library ids are not checked for their form, so "abc" is simply not found and not an invalid
  // id.
  EXPECT_EQ(call("GET", "/api/experiences/abc").body, R"({"error":"experience not found"})");
}

TEST_F(ExperienceRoutes, LibraryVerifiedFilterAndFlagUpdates) {
  const auto yes = data(call("POST", "/api/experiences", R"({"title":"yes","category":"c","verified":true})"));
  const auto no = data(call("POST", "/api/experiences", R"({"title":"no","category":"c","tags":["x"]})"));
  const auto other = data(call("POST", "/api/experiences", R"({"title":"other","category":"d"})"));
  // Sorts the titles, so the comparisons below do not depend on the order of the listing.
  auto titles = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& e : data(call("GET", "/api/experiences" + query))) out.push_back(e["title"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(titles(""), (V{"no", "other", "yes"}));
  EXPECT_EQ(titles("?verified=true"), V{"yes"});
  // Only the exact text "true" selects verified entries. Any other non-empty value, even "yes" or
  // "True", selects the unverified ones, and an empty value applies no filter.
  EXPECT_EQ(titles("?verified=yes"), (V{"no", "other"}));
  EXPECT_EQ(titles("?verified=True"), (V{"no", "other"}));
  EXPECT_EQ(titles("?verified="), (V{"no", "other", "yes"}));
  // Both filters apply together: "yes" drops out for being verified, "other" for its category.
  EXPECT_EQ(titles("?category=c&verified=false"), V{"no"});

  const std::string path = "/api/experiences/" + yes["id"].get<std::string>();
  // A null flag is the same as no flag, so the entry stays verified and only the solution changes.
  auto untouched = call("PUT", path, R"({"solution":"s2","verified":null})");
  ASSERT_EQ(untouched.status, 200) << untouched.body;
  EXPECT_EQ(data(untouched)["verified"], true);
  EXPECT_EQ(data(untouched)["solution"], "s2");
  EXPECT_EQ(data(untouched)["title"], "yes");
  // false is a real value and must not be mistaken for a missing one; the GET below confirms that
  // it was stored.
  auto cleared = call("PUT", path, R"({"verified":false,"tags":[]})");
  EXPECT_EQ(data(cleared)["verified"], false);
  EXPECT_EQ(data(cleared)["tags"], Json::array());
  EXPECT_EQ(data(call("GET", path))["verified"], false);
  // An empty update keeps the tags, in contrast to the [] sent above.
  EXPECT_EQ(data(call("PUT", "/api/experiences/" + no["id"].get<std::string>(), "{}"))["tags"], Json::array({"x"}));

  EXPECT_EQ(call("PUT", "/api/experiences/missing", "{}").status, 404);
  EXPECT_EQ(call("PUT", path, "nope").body, R"({"error":"invalid request body"})");

  // Uses the third entry, which none of the updates has touched.
  const std::string otherPath = "/api/experiences/" + other["id"].get<std::string>();
  const auto removed = call("DELETE", otherPath);
  EXPECT_EQ(removed.status, 204);
  EXPECT_EQ(removed.body, "");
  EXPECT_EQ(call("DELETE", otherPath).status, 404);
  EXPECT_EQ(call("GET", otherPath).status, 404);
}

}  // namespace
}  // namespace orbilune::handler
