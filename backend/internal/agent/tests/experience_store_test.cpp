/*
 * Checks how past experiences are split into tokens, scored against a query, fetched and stored.
 * The two free functions, tokenize and scoreOverlap, are tested on plain strings; the store tests
 * run against a migrated database and read the rows back with SQL. A lookup also writes, because
 * it raises the frequency of what it returns, and that frequency decides which rows later lookups
 * consider.
 */
#include "internal/agent/experience_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "internal/service/tests/migrated_db.h"

namespace orbilune::agent {
namespace {

using Strings = std::vector<std::string>;

class ExperienceStoreTest : public ::testing::Test {
 protected:
  service::testing::MigratedDb db;
  ExperienceStore store{"agent-7", db.db, platform::Logger(std::make_shared<platform::LogSink>(stdout, platform::Level::Warn)),
                        platform::systemClock()};

  // Inserts directly, past Add, so that a test can choose the frequency. The timestamps are the
  // same for all rows, which leaves them no say in the order.
  void item(const std::string& id, const std::string& content, int frequency) {
    db.exec("INSERT INTO experience_items (id, type, category, content, tags, frequency, created_at, last_updated) "
            "VALUES (?, 'success', 'agent', ?, '[]', ?, '2024-01-01 00:00:00', '2024-01-01 00:00:00')",
            {id, content, frequency});
  }
  int64_t frequency(const std::string& id) {
    return db.count("SELECT frequency FROM experience_items WHERE id = ?", {id});
  }
};

TEST(Tokenize, KeepsLowerCasedAsciiRunsLongerThanTwo) {
  struct Case {
    std::string text;
    Strings want;
  };
  // Shorter runs such as "to", "v2" and "ok" are dropped, while "k8s" with three characters stays.
  // Chinese text, hyphens and underscores end a run, so "ab-cd_ef" splits into three pairs and
  // yields nothing. Duplicates are kept.
  for (const Case& c : {
           Case{"Deploy the API to prod, v2 ok", {"deploy", "the", "api", "prod"}},
           Case{"build42 build42 x1", {"build42", "build42"}},
           Case{"部署go服务abc到k8s集群", {"abc", "k8s"}},
           Case{"纯中文文本", {}},
           Case{"ab-cd_ef", {}},
           Case{"", {}},
       }) {
    EXPECT_EQ(tokenize(c.text), c.want) << c.text;
  }
}

TEST(ScoreOverlap, CountsEveryQueryOccurrenceFoundInTheContent) {
  struct Case {
    std::string content;
    Strings query;
    int want;
  };
  // The count follows the query, not the content: "login" asked twice scores 2 against one
  // "login", but asked once scores 1 against two. "go" and "ok" are too short to be tokens of the
  // content and score 0.
  for (const Case& c : {
           Case{"fix the login bug", {"login", "bug", "crash"}, 2},
           Case{"login login", {"login"}, 1},
           Case{"login page", {"login", "login"}, 2},
           Case{"go is ok", {"go", "ok"}, 0},
       }) {
    EXPECT_EQ(scoreOverlap(c.content, c.query), c.want) << c.content;
  }
}

TEST_F(ExperienceStoreTest, GetRelevantWithoutTokensReadsNothing) {
  db.exec("DROP TABLE experience_items");  // any read would fail now
  auto got = store.GetRelevant("agent-7", "纯中文文本");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(got->empty());

  // The counterpart with a usable token: it proves that the dropped table does make reads fail, so
  // the empty success above came from not reading.
  auto read = store.GetRelevant("agent-7", "deploy");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message().rfind("ListByType: ", 0), 0u) << read.error().message();
}

TEST_F(ExperienceStoreTest, GetRelevantOrdersByScoreAndCountsEachUse) {
  // Read order is by frequency: first-one, second-one, two, then one that never matches.
  item("first-one", "deploy notes", 9);
  item("second-one", "deploy again", 8);
  item("two", "deploy service checklist", 7);
  item("none", "unrelated words", 6);
  auto got = store.GetRelevant("agent-7", "deploy the service");
  ASSERT_TRUE(got) << got.error().message();
  // The checklist matches "deploy" and "service" and scores 2; the other two score 1. On that tie
  // the row read later comes first, so "deploy again" with frequency 8 precedes "deploy notes"
  // with 9.
  EXPECT_EQ(*got, (Strings{"deploy service checklist", "deploy again", "deploy notes"}));
  EXPECT_EQ(frequency("two"), 8);
  EXPECT_EQ(frequency("first-one"), 10);
  EXPECT_EQ(frequency("none"), 6);
}

TEST_F(ExperienceStoreTest, GetRelevantLooksOnlyAtTheFiftyMostUsedAndReturnsFive) {
  // These rows get frequencies 100 to 149 and fill the fifty places. "rare" would match all four
  // query words against their two, but with frequency 1 it is the fifty-first row and is not
  // considered.
  for (int i = 0; i < 50; ++i) item("top" + std::to_string(i), "shared word", 100 + i);
  item("rare", "shared word exact match", 1);
  auto got = store.GetRelevant("agent-7", "shared word exact match");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 5u);
  for (const auto& content : *got) EXPECT_EQ(content, "shared word");
  EXPECT_EQ(frequency("rare"), 1);
}

TEST_F(ExperienceStoreTest, AddTagsTheAgentThenTheMetadataKeys) {
  ASSERT_TRUE(store.Add("agent-7", "Completed task t1: write", {{"task_id", "t1"}, {"project_id", "p1"}, {"type", "code"}}));
  ASSERT_EQ(db.count("SELECT COUNT(*) FROM experience_items"), 1);
  auto rows = db.db->queryRow(platform::Context::Background(),
                              "SELECT type, category, content, tags, frequency FROM experience_items", {});
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0].bytes(), "success");
  EXPECT_EQ((*rows)[1].bytes(), "agent");
  EXPECT_EQ((*rows)[2].bytes(), "Completed task t1: write");
  const auto tags = nlohmann::json::parse((*rows)[3].bytes());
  // One agent tag plus three metadata keys. The keys come out in alphabetical order, not as
  // passed, and their values are not stored as tags.
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[0], "agent-7");
  EXPECT_EQ(std::vector<std::string>(tags.begin() + 1, tags.end()), (Strings{"project_id", "task_id", "type"}));
  EXPECT_EQ((*rows)[4].int64(), 1);
}

TEST_F(ExperienceStoreTest, SearchMatchesContentAndCapsTheDefaultLimit) {
  for (int i = 0; i < 12; ++i) item("i" + std::to_string(i), "release step " + std::to_string(i), i);
  // An empty query finds nothing rather than everything, even with a valid limit.
  auto none = store.Search("agent-7", "", 5);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // A limit of 0 stands for the default of ten, so two of the twelve rows are left out. The most
  // frequent comes first: step 11 has frequency 11.
  auto capped = store.Search("agent-7", "release", 0);
  ASSERT_TRUE(capped);
  ASSERT_EQ(capped->size(), 10u);
  EXPECT_EQ(capped->front(), "release step 11");
}

}  // namespace
}  // namespace orbilune::agent
