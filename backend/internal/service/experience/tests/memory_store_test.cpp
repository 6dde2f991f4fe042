/*
 * Checks the keyword split and the relevance order on plain values, then the searches of
 * MemoryStore against a migrated database. The fixture writes rows with chosen frequencies and
 * update times, so the expected ID order follows from the data and not from the time of the run.
 */
#include "internal/service/experience/memory_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "internal/service/tests/migrated_db.h"

namespace orbilune::service::experience {
namespace {

using model::ExperienceItem;
using Words = std::vector<std::string>;

// Tab, colon and carriage return do not split, one-byte words vanish, and the twelve-word text
// stops at w10.
TEST(ExtractKeywords, SplitsOnlyAtTheEightSeparators) {
  const struct {
    const char* text;
    Words want;
  } cases[] = {
      {"Fix the login, then test it.", {"Fix", "the", "login", "then", "test", "it"}},
      {"修复登录问题，然后测试。", {"修复登录问题", "然后测试"}},
      {"好！吗？ok\nyes", {"好", "吗", "ok", "yes"}},  // one Chinese character is three bytes
      {"a b c . ,", {}},
      {"tab\tand:colon\rstay", {"tab\tand:colon\rstay"}},
      {"  ,,..。。double  ", {"double"}},
      {"", {}},
      {"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12", {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10"}},
  };
  for (const auto& c : cases) EXPECT_EQ(extractKeywords(c.text), c.want) << c.text;
}

ExperienceItem item(std::string id, int64_t frequency, std::string lastUpdated) {
  ExperienceItem i;
  i.ID = std::move(id);
  i.Frequency = frequency;
  i.LastUpdated = std::move(lastUpdated);
  return i;
}

Words ids(const std::vector<ExperienceItem>& items) {
  Words out;
  for (const auto& i : items) out.push_back(i.ID);
  return out;
}

// In the tie case old, new, frac the first pass swaps to new, old, frac and then to frac, old,
// new; the second pass swaps the last two, which gives frac, new, old.
TEST(SortByRelevance, FrequencyThenLaterUpdateByTheExchangeOrder) {
  const struct {
    const char* name;
    std::vector<ExperienceItem> items;
    Words want;
  } cases[] = {
      {"frequency first",
       {item("low", 1, "2025-03-09 00:00:00"), item("high", 5, "2020-01-01 00:00:00")},
       {"high", "low"}},
      {"later update breaks a tie",
       {item("old", 2, "2025-03-07 10:00:00"), item("new", 2, "2025-03-07 10:00:01"),
        item("frac", 2, "2025-03-07 10:00:01.5")},
       {"frac", "new", "old"}},
      {"unreadable time is the earliest",
       {item("junk", 3, "yesterday"), item("epoch", 3, "1970-01-01 00:00:00"), item("bad-day", 3, "2025-02-30 00:00:00")},
       {"epoch", "junk", "bad-day"}},
      // A and B are equal; swapping C to the front carries A behind B.
      {"ties move with an exchange",
       {item("A", 1, "2025-03-07 10:00:00"), item("B", 1, "2025-03-07 10:00:00"), item("C", 2, "2025-03-07 09:00:00")},
       {"C", "B", "A"}},
  };
  // Takes each case by value because the table is const and the sort works in place.
  for (auto c : cases) {
    sortByRelevance(c.items);
    EXPECT_EQ(ids(c.items), c.want) << c.name;
  }
}

class Memory : public ::testing::Test {
 protected:
  testing::MigratedDb store;
  std::shared_ptr<repository::ExperienceRepository> repo = repository::NewExperienceRepository(store.db, platform::systemClock());
  // The provider may be null, as no search uses it.
  std::shared_ptr<MemoryStore> memory = NewMemoryStore(repo, nullptr);
  const platform::Context ctx = platform::Context::Background();

  void add(const std::string& id, const std::string& content, int64_t frequency = 1, const std::string& type = "success",
           const std::string& lastUpdated = "2025-03-07 10:00:00") {
    ExperienceItem i;
    i.ID = id;
    i.Type = type;
    i.Content = content;
    ASSERT_TRUE(repo->Create(ctx, i));
    // Overwrites what Create stored, so that the order depends only on the values given here.
    store.exec("UPDATE experience_items SET frequency = ?, last_updated = ? WHERE id = ?", {frequency, lastUpdated, id});
  }
};

TEST_F(Memory, SearchMatchesLiterallyWithADefaultLimitOfTwenty) {
  // 25 matching rows exceed the default of 20, so the cut shows. The frequency equals the number,
  // which puts i24 first.
  for (int i = 0; i < 25; ++i) add("i" + std::to_string(i), "needle " + std::to_string(i), i);
  add("pct", "100% done");
  add("under", "a_b");
  EXPECT_EQ(memory->Search(ctx, "needle", "", 0).value().size(), 20u);
  EXPECT_EQ(memory->Search(ctx, "needle", "", -3).value().size(), 20u);
  EXPECT_EQ(ids(memory->Search(ctx, "needle", "", 2).value()), (Words{"i24", "i23"}));
  // % and _ are wildcards in SQL LIKE; unescaped, either would match the needle rows as well.
  EXPECT_EQ(ids(memory->Search(ctx, "%", "", 0).value()), Words{"pct"});
  EXPECT_EQ(ids(memory->Search(ctx, "_", "", 0).value()), Words{"under"});
  // An empty query finds nothing, although every text contains the empty string.
  EXPECT_TRUE(memory->Search(ctx, "", "", 0).value().empty());
}

// In the second call each keyword may bring 2 / 2 + 1 = 2 items. "gamma" finds "both" first, then
// "alpha" adds alpha0 and alpha1. Sorting puts those two in front, whereas cutting first would
// have kept "both".
TEST_F(Memory, RelevantSplitsTheLimitOverKeywordsAndMergesById) {
  // limit 10 over three keywords: each search asks for 10 / 3 + 1 = 4.
  for (int i = 0; i < 6; ++i) add("alpha" + std::to_string(i), "alpha note " + std::to_string(i), 10 - i);
  add("both", "beta and gamma", 1);
  const auto found = memory->GetRelevant(ctx, "", "alpha beta gamma", 10).value();
  // alpha4 and alpha5 fall outside the share of 4. "both" is found by two keywords but appears
  // once, last because its frequency is 1.
  EXPECT_EQ(ids(found), (Words{"alpha0", "alpha1", "alpha2", "alpha3", "both"}));

  // The cut comes after the sort.
  EXPECT_EQ(ids(memory->GetRelevant(ctx, "", "gamma alpha", 2).value()), (Words{"alpha0", "alpha1"}));
}

TEST_F(Memory, RelevantFallsBackToTheTopItemsOfEveryType) {
  for (int i = 0; i < 12; ++i) {
    // Frequencies run from 0 to 11 with the types alternating, so a correct top list has to mix
    // both types.
    add("f" + std::to_string(i), "note " + std::to_string(i), i, i % 2 ? "failure" : "success");
  }
  // No keyword at all, then keywords that find nothing.
  for (const char* task : {"a b c", "", "nothing-matches here"}) {
    const auto top = memory->GetRelevant(ctx, "", task, 0).value();
    ASSERT_EQ(top.size(), 10u) << task;
    EXPECT_EQ(top.front().ID, "f11") << task;
    // Limit 0 becomes 10, which leaves out f1 and f0, the two least frequent.
    EXPECT_EQ(top.back().ID, "f2") << task;
  }
  // "x" is a single byte and so no keyword; the given limit of 3 carries over to the fallback.
  EXPECT_EQ(ids(memory->GetRelevant(ctx, "", "x", 3).value()), (Words{"f11", "f10", "f9"}));
}

}  // namespace
}  // namespace orbilune::service::experience
