/*
 * Takes three test entities from their C++ field tables to SQLite and JSON and back. Gadget, Kit
 * and Sighting become table schemas through schemaOf, and the fixture migrates them into a fresh
 * database, where tests read SQLite's own catalog or go through Crud. The EntityJson tests need no
 * database and check the exact text written and what reading accepts. One test joins the two
 * sides: a list written straight from its rows has to equal the list made from the decoded
 * records.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/platform/json/record.h"
#include "pkg/platform/json/row_json.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/entity.h"
#include "pkg/platform/orm/schema.h"
#include "pkg/platform/orm/tests/gadget.h"

namespace orbilune::platform::orm::testing {
namespace {

namespace fs = std::filesystem;

// A kit of gadgets: its parts are in its JSON only, and an update keeps the
// time it was made.
struct Kit {
  std::string ID;
  std::string Label;
  int64_t Made = 0;
  std::vector<Gadget> Parts;

  static constexpr std::string_view TableName() { return "kits"; }
  // The made column is what upsertKeeping is tested on. The parts entry yields no column, and
  // omitEmpty leaves an empty list out of the JSON altogether.
  static constexpr auto fields() {
    return std::tuple{text("id", &Kit::ID).pk(), text("label", &Kit::Label), integer("made", &Kit::Made),
                      jsonOnly("parts", &Kit::Parts).omitEmpty()};
  }

  friend bool operator==(const Kit&, const Kit&) = default;
};

// A sighting, looked up by owner, place and word together.
struct Sighting {
  std::string ID;
  std::string Owner;
  std::string Place;
  std::string Word;

  static constexpr std::string_view TableName() { return "sightings"; }
  // Marking owner as indexed gives the table a third index, idx_sightings_owner, beside the two
  // named ones below.
  static constexpr auto fields() {
    return std::tuple{text("id", &Sighting::ID).pk(), text("owner", &Sighting::Owner).indexed(),
                      text("place", &Sighting::Place), text("word", &Sighting::Word)};
  }
  static constexpr auto indexes() {
    return std::tuple{namedIndex("idx_sighting_lookup", "owner", "place", "word"),
                      namedIndex("idx_sighting_word", "word").unique()};
  }
};

// The migration list of this test: a new entity adds its line here.
std::vector<TableSchema> testRowTypes() { return {schemaOf<Gadget>(), schemaOf<Kit>(), schemaOf<Sighting>()}; }

// Gives a test its own temporary directory and a database with the three tables already migrated,
// so tests share no rows and may reuse ids such as g1.
class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "entity-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string;
    // afterwards tmpl holds the real directory name.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto db = Db::open((dir_ / "test.db").string());
    ASSERT_TRUE(db) << db.error().message();
    db_ = *db;
    // A fatal failure here or above keeps the test body from running, so tests use db_ without
    // checking it.
    ASSERT_TRUE(AutoMigrate(*db_, testRowTypes()));
  }
  void TearDown() override {
    // The fixture lets go of its handle before the directory holding the database file is deleted.
    db_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::shared_ptr<Db> db_;
  Context ctx_ = Context::Background();
};

TEST_F(EntityTest, TheFieldTableDeclaresTheTable) {
  // Sorting by type descending puts the table before its indexes. By name, idx_ then comes before
  // sqlite_autoindex_, so the automatic index, whose sql is NULL, is last.
  auto sql = db_->query(ctx_, "SELECT sql FROM sqlite_master WHERE tbl_name = 'gadgets' ORDER BY type DESC, name");
  ASSERT_TRUE(sql) << sql.error().message();
  std::vector<std::string> got;
  for (const Row& r : *sql) got.push_back(r[0].isNull() ? "NULL" : r[0].bytes());
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"(CREATE TABLE "gadgets" ("id" text,"name" text NOT NULL,"weight" integer DEFAULT 3,)"
                     R"("share_of_total" real,"active" numeric DEFAULT 1,"note" text,PRIMARY KEY ("id")))",
                     R"(CREATE UNIQUE INDEX "idx_gadgets_name" ON "gadgets" ("name"))",
                     R"(CREATE INDEX "idx_gadgets_weight" ON "gadgets" ("weight"))",
                     "NULL",  // the primary key's own index
                 }));
}

TEST_F(EntityTest, NamedIndexesAreCreatedOnceAndASecondMigrateLeavesThem) {
  // The NULL filter leaves out the automatic index behind the text primary key, which has no
  // CREATE statement to compare.
  const std::string indexSql =
      "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'sightings' AND sql IS NOT NULL "
      "ORDER BY name";
  auto names = [&] {
    std::vector<std::string> out;
    auto rows = db_->query(ctx_, indexSql);
    EXPECT_TRUE(rows) << rows.error().message();
    for (const Row& r : *rows) out.push_back(r[0].bytes() + ": " + r[1].bytes());
    return out;
  };
  // Rows come back in byte order of the names: the underscore in idx_sighting_ sorts before the s
  // of idx_sightings_, so the owner index comes last.
  const std::vector<std::string> want = {
      R"(idx_sighting_lookup: CREATE INDEX "idx_sighting_lookup" ON "sightings" ("owner","place","word"))",
      R"(idx_sighting_word: CREATE UNIQUE INDEX "idx_sighting_word" ON "sightings" ("word"))",
      R"(idx_sightings_owner: CREATE INDEX "idx_sightings_owner" ON "sightings" ("owner"))",
  };
  EXPECT_EQ(names(), want);
  ASSERT_TRUE(AutoMigrate(*db_, testRowTypes()));
  EXPECT_EQ(names(), want);

  // The planner takes the named index for the three-column lookup.
  auto plan = db_->query(ctx_, "EXPLAIN QUERY PLAN SELECT id FROM sightings WHERE owner = ? AND place = ? AND word = ?",
                         {"o", "p", "w"});
  ASSERT_TRUE(plan) << plan.error().message();
  std::string detail;
  for (const Row& r : *plan) detail += r["detail"].bytes();
  EXPECT_NE(detail.find("idx_sighting"), std::string::npos) << detail;
}

TEST_F(EntityTest, CrudStoresReadsOverwritesAndDeletes) {
  const Crud<Gadget> gadgets(db_);
  // Weight 0 and Active false differ from the declared defaults 3 and true, so reading them back
  // shows that create writes the members as they stand.
  Gadget plain{"g1", "plain", 0, 0.25, false, std::nullopt};
  ASSERT_TRUE(gadgets.create(ctx_, plain));
  Gadget filled{"g2", "filled"};
  // The record is passed as a modifiable object because the defaults that were filled in are
  // written back into it.
  ASSERT_TRUE(gadgets.createWithDefaults(ctx_, filled));
  EXPECT_EQ(filled.Weight, 3);  // the declared defaults, copied back
  EXPECT_TRUE(filled.Active);

  EXPECT_EQ(gadgets.getByID(ctx_, "g1").value(), plain);  // zeros stay zeros
  EXPECT_EQ(gadgets.getByID(ctx_, "g2").value(), filled);
  EXPECT_EQ(gadgets.getByID(ctx_, "none").value(), std::nullopt);
  // The id g3 is new; the insert fails on the name, which g1 already holds.
  EXPECT_FALSE(gadgets.create(ctx_, Gadget{"g3", "plain"}).has_value());  // the unique name

  plain.Note = "changed";
  ASSERT_TRUE(gadgets.upsert(ctx_, plain));
  ASSERT_TRUE(gadgets.upsert(ctx_, Gadget{"", "no id"}));  // a zero key is a plain insert
  // The names differ, so the clash is on the empty id, which the line above stored as a real key.
  // An upsert that matched on it would have overwritten that row instead.
  EXPECT_FALSE(gadgets.upsert(ctx_, Gadget{"", "no id again"}).has_value());
  // The weights are 0, 3 and 0, so the three rows pass the filter; by name they are filled, no id,
  // plain.
  const auto all = gadgets.list(ctx_, "WHERE weight < ? ORDER BY name", {10});
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[1].Name, "no id");
  EXPECT_EQ((*all)[2], plain);

  ASSERT_TRUE(gadgets.remove(ctx_, "g1"));
  EXPECT_EQ(gadgets.getByID(ctx_, "g1").value(), std::nullopt);
  // What remains is g2 and the row with the empty id.
  EXPECT_EQ(gadgets.list(ctx_).value().size(), 2u);
}

TEST(EntityJson, WritesInTableOrderAndReadsBack) {
  struct Case {
    Gadget gadget;
    std::string json;
  };
  // The last two cases differ in the note: an absent one is left out, while an empty string is
  // written, so omitEmpty on an optional goes by presence. A real without a fraction is written as
  // 2, not 2.0.
  const Case cases[] = {
      {{"g1", "a <b>", 7, 0.5, true, "n"},
       R"({"id":"g1","name":"a <b>","weight":7,"share":0.5,"active":true,"note":"n"})"},
      {{"g2", "", 0, 2, false, std::nullopt}, R"({"id":"g2","name":"","weight":0,"share":2,"active":false})"},
      {{"g3", "", 0, 0, false, ""}, R"({"id":"g3","name":"","weight":0,"share":0,"active":false,"note":""})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::writeRecord(c.gadget).value(), c.json);
    EXPECT_EQ(json::readRecord<Gadget>(c.json, "testing.Gadget").value(), c.gadget) << c.json;
  }
  // The key is in capitals but still reaches the weight member, so names match without regard to
  // case; the error gives the declared name.
  const auto wrong = json::readRecord<Gadget>(R"({"WEIGHT":"heavy"})", "testing.Gadget");
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message(), "json: cannot unmarshal string into Go struct field weight of type int64");
}

TEST_F(EntityTest, JsonOnlyMembersHaveNoColumnAndAKeepingUpsertLeavesItsColumns) {
  std::vector<std::string> columns;
  // The schema is built from the same field table as the JSON, so this is where a JSON-only member
  // leaking into the columns would show.
  for (const Column& c : schemaOf<Kit>().columns) columns.push_back(c.name);
  EXPECT_EQ(columns, (std::vector<std::string>{"id", "label", "made"}));

  const Crud<Kit> kits(db_);
  ASSERT_TRUE(kits.create(ctx_, Kit{"k1", "first", 100, {Gadget{"g1", "part"}}}));
  EXPECT_EQ(kits.find(ctx_, "k1").value(), (Kit{"k1", "first", 100, {}}));  // parts are never stored
  // The row exists, so the label changes to second while made stays 100 and the 999 passed in is
  // dropped.
  ASSERT_TRUE(kits.upsertKeeping(ctx_, Kit{"k1", "second", 999}, {"made"}));
  EXPECT_EQ(kits.find(ctx_, "k1").value(), (Kit{"k1", "second", 100, {}}));
  ASSERT_TRUE(kits.upsertKeeping(ctx_, Kit{"k2", "new", 7}, {"made"}));  // a missing row takes rec's own value
  EXPECT_EQ(kits.find(ctx_, "k2").value().Made, 7);
  // An empty key is inserted without looking for a row to keep, as with upsert, so the second such
  // call clashes with the first.
  ASSERT_TRUE(kits.upsertKeeping(ctx_, Kit{"", "no id", 1}, {"made"}));
  EXPECT_FALSE(kits.upsertKeeping(ctx_, Kit{"", "no id again", 2}, {"made"}).has_value());

  // Here a missing row is an error, whereas getByID above reports it as a success holding an empty
  // optional.
  const auto miss = kits.find(ctx_, "none");
  ASSERT_FALSE(miss.has_value());
  EXPECT_TRUE(is(miss.error(), ErrRecordNotFound()));
}

// A list written from its rows must be the bytes of the records read and
// written, whatever the columns hold: numbers in a text column, NULL, bytes
// to escape, a member no column holds.
TEST_F(EntityTest, AListWrittenFromItsRowsIsTheListOfItsRecords) {
  // Column affinity decides what is stored: the name 12 becomes the text '12', the weight '8' the
  // integer 8 and the note 3.5 the text '3.5', while 'true' stays text in the numeric column. The
  // first name has quotes, angle brackets, a line break and a non-ASCII letter to exercise
  // escaping.
  ASSERT_TRUE(db_->exec(ctx_,
                        "INSERT INTO gadgets (id, name, weight, share_of_total, active, note) VALUES "
                        "('g1', 'a \"<q>\"\n\u00e9', 7, 0.5, 1, 'n'), ('g2', 12, '8', 2, 0, NULL), "
                        "('g3', '', 0, 0, 'true', ''), ('g4', 'n4', NULL, NULL, NULL, 3.5)"));
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO kits (id, label, made) VALUES ('k1', 'kit', 100), ('k2', NULL, '5')"));
  // Both escapings run because the angle brackets in g1's name are where plain and HTML output can
  // differ.
  for (const json::Escaping escaping : {json::Escaping::Plain, json::Escaping::Html}) {
    // The decoded records serve as the reference; the row writer's bytes are compared with them
    // rather than with a fixed string.
    const auto gadgets = Crud<Gadget>(db_).list(ctx_, "ORDER BY id");
    ASSERT_TRUE(gadgets);
    const auto written = json::appendRowRecords<Gadget>(*db_, ctx_, "ORDER BY id", {}, "x", escaping);
    ASSERT_TRUE(written.read);
    EXPECT_EQ(written.text.value(), json::appendRecords("x", *gadgets, escaping).value());

    const auto kits = Crud<Kit>(db_).list(ctx_, "WHERE id > ?", {"k"});
    ASSERT_TRUE(kits);
    EXPECT_EQ(json::appendRowRecords<Kit>(*db_, ctx_, "WHERE id > ?", {"k"}, "", escaping).text.value(),
              json::appendRecords("", *kits, escaping).value());
  }
  // No matching row gives an empty list, not null and not an empty text.
  const auto none = json::appendRowRecords<Kit>(*db_, ctx_, "WHERE id = ?", {"none"}, "");
  EXPECT_EQ(none.text.value(), "[]");

  // A row that does not decode fails the read as it fails the records', in one statement.
  ASSERT_TRUE(db_->exec(ctx_, "INSERT INTO gadgets (id, name, weight) VALUES ('g5', 'bad', 'heavy')"));
  // Taken after the insert, so the difference counts the list read alone; a second attempt after
  // the failed decode would make it 2.
  const int64_t before = db_->stats().statements;
  const auto bad = json::appendRowRecords<Gadget>(*db_, ctx_, "ORDER BY id", {}, "");
  EXPECT_EQ(db_->stats().statements - before, 1);
  ASSERT_FALSE(bad.read);
  const auto records = Crud<Gadget>(db_).list(ctx_, "ORDER BY id");
  ASSERT_FALSE(records);
  // A caller gets the same message whichever way the list was produced.
  EXPECT_EQ(bad.read.error().message(), records.error().message());
}

TEST(EntityJson, ListsOfRecordsNestAndReadBack) {
  const Kit bare{"k1", "kit", 0, {}};
  // The second part names just its id and name, so it is written with the struct's own zeros and
  // not with the column defaults 3 and true.
  const Kit full{"k1", "kit", 0, {Gadget{"g1", "a", 1, 0, true, std::nullopt}, Gadget{"g2", "b"}}};
  const std::string fullJson =
      R"({"id":"k1","label":"kit","made":0,"parts":[{"id":"g1","name":"a","weight":1,"share":0,"active":true},)"
      R"({"id":"g2","name":"b","weight":0,"share":0,"active":false}]})";
  EXPECT_EQ(json::writeRecord(bare).value(), R"({"id":"k1","label":"kit","made":0})");
  EXPECT_EQ(json::writeRecord(full).value(), fullJson);
  EXPECT_EQ(json::readRecord<Kit>(fullJson, "testing.Kit").value(), full);
  // A null list reads as an empty one, and the missing made keeps its initial 0.
  EXPECT_EQ(json::readRecord<Kit>(R"({"id":"k1","label":"kit","parts":null})", "testing.Kit").value(), bare);
  // A null element is not skipped: it yields one default Gadget, so the list keeps its length.
  EXPECT_EQ(json::readRecord<Kit>(R"({"parts":[null]})", "testing.Kit").value().Parts, std::vector<Gadget>(1));
  EXPECT_FALSE(json::readRecord<Kit>(R"({"parts":{}})", "testing.Kit").has_value());
  // A bad member deep inside an element fails the whole record.
  EXPECT_FALSE(json::readRecord<Kit>(R"({"parts":[{"weight":"x"}]})", "testing.Kit").has_value());
}

// A label set: absent and null differ from an empty list only through the optional.
struct Labels {
  std::optional<std::vector<std::string>> Tags;
  std::vector<std::string> Plain;

  static constexpr auto fields() {
    return std::tuple{jsonOnly("tags", &Labels::Tags), jsonOnly("plain", &Labels::Plain)};
  }
};

TEST(EntityJson, TextListsTellAbsentFromEmptyAndRefuseOtherElements) {
  struct Case {
    std::string_view body;
    std::optional<std::vector<std::string>> tags;
    std::vector<std::string> plain;
  };
  // The last case covers two rules at once: TAGS still finds tags, and a null element becomes an
  // empty string, keeping "b" at index 2.
  const Case cases[] = {
      {"{}", std::nullopt, {}},
      {R"({"tags":null,"plain":null})", std::nullopt, {}},
      {R"({"tags":[]})", std::vector<std::string>{}, {}},
      {R"({"TAGS":["a",null,"b"],"plain":["x"]})", std::vector<std::string>{"a", "", "b"}, {"x"}},
  };
  for (const Case& c : cases) {
    const auto got = json::readRecord<Labels>(c.body, "testing.Labels");
    ASSERT_TRUE(got) << c.body << ": " << got.error().message();
    EXPECT_EQ(got->Tags, c.tags) << c.body;
    EXPECT_EQ(got->Plain, c.plain) << c.body;
  }
  for (std::string_view bad : {R"({"tags":"a"})", R"({"tags":[1]})", R"({"plain":{}})"}) {
    EXPECT_FALSE(json::readRecord<Labels>(bad, "testing.Labels").has_value()) << bad;
  }
  // Without omitEmpty both members are written in each case, so an absent list shows as null and
  // an empty one as [].
  EXPECT_EQ(json::writeRecord(Labels{std::nullopt, {"a\"b", "c"}}).value(), R"({"tags":null,"plain":["a\"b","c"]})");
  EXPECT_EQ(json::writeRecord(Labels{std::vector<std::string>{}, {}}).value(), R"({"tags":[],"plain":[]})");
}

}  // namespace
}  // namespace orbilune::platform::orm::testing
