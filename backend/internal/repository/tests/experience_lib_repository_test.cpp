/*
 * Checks how library entries are stored, listed and updated, by writing through
 * repos.experienceLib and then reading back both the records and the raw column text. The tag test
 * shows that different stored forms can read as the same list. The list and update tests move the
 * fixture's clock by hand between writes, so creation and update times are known to the second and
 * the expected order follows from them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/tests/repo_fixture.h"

namespace orbilune::repository::testing {
namespace {

using namespace std::chrono_literals;
using model::DateTime;

class ExperienceLibrary : public ClockedRepoTest {};

TEST_F(ExperienceLibrary, AbsentTagsStoreNullAndAnEmptyListStoresBracketsBothReadAsAnEmptyList) {
  // Tags has no value here, while the next record holds a list with no elements. That difference
  // survives only in the stored column, not in the record read back or its JSON.
  ExperienceLib absent{.ID = "absent", .Title = "t"};
  ExperienceLib empty{.ID = "empty", .Title = "t", .Tags = std::vector<std::string>{}};
  ExperienceLib some{.ID = "some", .Title = "t", .Tags = std::vector<std::string>{"sql", "索引"}};
  for (ExperienceLib* e : {&absent, &empty, &some}) ASSERT_TRUE(repos.experienceLib->Create(ctx, *e));

  struct Case {
    const char* id;
    const char* stored;
    std::vector<std::string> tags;
    const char* json;
  };
  const Case cases[] = {
      {"absent", "null", {}, R"("tags":[])"},
      {"empty", "[]", {}, R"("tags":[])"},
      {"some", R"(["sql","索引"])", {"sql", "索引"}, R"("tags":["sql","索引"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(column("SELECT tags FROM experience_lib WHERE id = ?", {c.id}).bytes(), c.stored);
    auto read = repos.experienceLib->GetByID(ctx, c.id);
    ASSERT_TRUE(read && read->has_value());
    // Checked before the dereference below, and a rule in itself: even a stored null comes back as
    // a list that is present.
    ASSERT_TRUE((*read)->Tags.has_value());
    EXPECT_EQ(*(*read)->Tags, c.tags);
    auto json = toJson(**read);
    ASSERT_TRUE(json);
    EXPECT_NE(json->find(c.json), std::string::npos) << *json;
  }

  // Stored tags that do not decode read as an empty list too.
  exec("UPDATE experience_lib SET tags = 'sql, index' WHERE id = 'some'");
  // The bare text is not a JSON array. The read still succeeds, and the tags are a present, empty
  // list rather than an absent one.
  EXPECT_EQ(repos.experienceLib->GetByID(ctx, "some").value()->Tags, model::TagList(std::vector<std::string>{}));
}

TEST_F(ExperienceLibrary, ListIsNewestFirstAndFiltersOnCategoryAndVerified) {
  struct Made {
    const char* id;
    const char* category;
    bool verified;
  };
  const Made made[] = {
      {"a", "sql", true}, {"b", "sql", false}, {"c", "web", false}, {"d", "web", true}, {"e", "sql", false}};
  for (const auto& m : made) {
    // Gives the entries creation times one second apart, a oldest and e newest. Without the step
    // they would share one time, which could not decide their order.
    clock->advance(1s);
    ExperienceLib e{.ID = m.id, .Title = m.id, .Category = m.category, .Verified = m.verified};
    ASSERT_TRUE(repos.experienceLib->Create(ctx, e));
  }
  using Ids = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string category;
    // Three states: no value turns the filter off, while false is a real filter that selects
    // unverified entries.
    std::optional<bool> verified;
    Ids ids;
  };
  // An empty category matches every category. Filters combine: web with verified true leaves out
  // c, which is web but unverified, and keeps d.
  const Case cases[] = {
      {"everything", "", std::nullopt, {"e", "d", "c", "b", "a"}},
      {"unverified only", "", false, {"e", "c", "b"}},
      {"verified only", "", true, {"d", "a"}},
      {"one category", "sql", std::nullopt, {"e", "b", "a"}},
      {"category and verified", "web", true, {"d"}},
      {"no match", "ops", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = repos.experienceLib->List(ctx, c.category, c.verified);
    ASSERT_TRUE(list) << list.error().message();
    EXPECT_EQ(idsOf(list), c.ids);
  }
}

TEST_F(ExperienceLibrary, UpdateKeepsCreatedAtMovesUpdatedAtAndReinsertsADeletedEntry) {
  ExperienceLib e{.Title = "first", .Tags = std::vector<std::string>{"x"}};
  ASSERT_TRUE(repos.experienceLib->Create(ctx, e));
  // No ID was given, so Create filled one in on the caller's record; 36 characters is the length
  // of a hyphenated UUID.
  EXPECT_EQ(e.ID.size(), 36u);
  EXPECT_EQ(e.CreatedAt, DateTime::fromUnix(k20240102, 0, 0));
  EXPECT_EQ(e.UpdatedAt, e.CreatedAt);

  clock->advance(2h);
  ExperienceLib changed{.ID = e.ID, .Title = "second", .Verified = true};  // no creation time, no tags
  ASSERT_TRUE(repos.experienceLib->Update(ctx, changed));
  auto read = repos.experienceLib->GetByID(ctx, e.ID).value().value();
  EXPECT_EQ(read.Title, "second");
  EXPECT_TRUE(read.Verified);
  // The zero creation time in changed did not overwrite the stored one, while the two-hour clock
  // step shows up in UpdatedAt as 7200 seconds.
  EXPECT_EQ(read.CreatedAt.unix(), k20240102);
  EXPECT_EQ(read.UpdatedAt.unix(), k20240102 + 7200);
  // Absent tags are written too: the earlier list with x is replaced by null. The query needs no
  // WHERE because the table holds a single row.
  EXPECT_EQ(column("SELECT tags FROM experience_lib").bytes(), "null");

  ASSERT_TRUE(repos.experienceLib->Delete(ctx, e.ID));
  ASSERT_TRUE(repos.experienceLib->Delete(ctx, e.ID)) << "deleting a missing row is no error";
  EXPECT_FALSE(repos.experienceLib->GetByID(ctx, e.ID).value().has_value());
  // e still carries the first title and its original creation time, and with the row gone Update
  // inserts it again.
  ASSERT_TRUE(repos.experienceLib->Update(ctx, e));
  read = repos.experienceLib->GetByID(ctx, e.ID).value().value();
  EXPECT_EQ(read.Title, "first");
  EXPECT_EQ(read.CreatedAt.unix(), k20240102) << "reinserted with its own creation time";
}

}  // namespace
}  // namespace orbilune::repository::testing
