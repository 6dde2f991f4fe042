/*
 * Runs the experience records through the real mapper and a temporary SQLite file. AutoMigrate
 * builds both tables from the records' own field lists, so the defaults and the unique day under
 * test are the declared ones. The steps share one item and one summary, and each depends on the
 * state the step before left.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/model/experience_item.h"
#include "internal/model/experience_summary.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/entity.h"

namespace orbilune::model {
namespace {

namespace fs = std::filesystem;
namespace orm = platform::orm;

TEST(ExperienceRows, InsertTakesDeclaredDefaultsForZeroFieldsAndReportsThem) {
  std::string tmpl = (fs::temp_directory_path() / "exp-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  {
    // The database lives in this inner block so that its handle is gone before remove_all deletes
    // the directory.
    auto db = orm::Db::open((dir / "t.db").string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(orm::AutoMigrate(**db, {orm::schemaOf<ExperienceItem>(), orm::schemaOf<ExperienceSummary>()}));
    const auto ctx = platform::Context::Background();

    ExperienceItem item{"e1", "lesson", "", "content", "", 0, "2024-01-02 03:04:05", "2024-01-02 03:04:05"};
    ASSERT_TRUE(orm::mapperOf<ExperienceItem>().insertWithDefaults(**db, ctx, item));
    // The insert also updates the caller's record: Frequency went in as 0 and is 1 here before
    // anything is read back.
    EXPECT_EQ(item.Frequency, 1);
    auto stored = orm::mapperOf<ExperienceItem>().findOne(**db, ctx, "WHERE id = ?", {"e1"});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Frequency, 1);

    // A whole-record update writes zeros as they are.
    item.Frequency = 0;
    ASSERT_TRUE(orm::mapperOf<ExperienceItem>().save(**db, ctx, item));
    EXPECT_EQ(orm::mapperOf<ExperienceItem>().findOne(**db, ctx, "WHERE id = ?", {"e1"})->Frequency, 0);

    // One summary per day.
    ExperienceSummary s{"s1", "2024-01-02"};
    ASSERT_TRUE(orm::mapperOf<ExperienceSummary>().insertWithDefaults(**db, ctx, s));
    // With a new ID the primary key no longer clashes, so the second insert can fail only on the
    // repeated day.
    s.ID = "s2";
    EXPECT_FALSE(orm::mapperOf<ExperienceSummary>().insertWithDefaults(**db, ctx, s));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orbilune::model
