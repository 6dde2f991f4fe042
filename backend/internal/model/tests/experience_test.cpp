#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/model/experience.h"

namespace orbilune::model {
namespace {

namespace fs = std::filesystem;

TEST(ExperienceRows, InsertTakesDeclaredDefaultsForZeroFieldsAndReportsThem) {
  std::string tmpl = (fs::temp_directory_path() / "exp-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  {
    auto db = orm::Db::open((dir / "t.db").string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(orm::AutoMigrate(**db, {ExperienceItem::schema(), ExperienceSummary::schema()}));
    const auto ctx = platform::Context::Background();

    ExperienceItem item{"e1", "lesson", "", "content", "", 0, "2024-01-02 03:04:05", "2024-01-02 03:04:05"};
    ASSERT_TRUE(ExperienceItem::mapper().insertWithDefaults(**db, ctx, item));
    EXPECT_EQ(item.Frequency, 1);
    auto stored = ExperienceItem::mapper().findOne(**db, ctx, "WHERE id = ?", {"e1"});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Frequency, 1);

    // A whole-record update writes zeros as they are.
    item.Frequency = 0;
    ASSERT_TRUE(ExperienceItem::mapper().save(**db, ctx, item));
    EXPECT_EQ(ExperienceItem::mapper().findOne(**db, ctx, "WHERE id = ?", {"e1"})->Frequency, 0);

    // One summary per day.
    ExperienceSummary s{"s1", "2024-01-02"};
    ASSERT_TRUE(ExperienceSummary::mapper().insertWithDefaults(**db, ctx, s));
    s.ID = "s2";
    EXPECT_FALSE(ExperienceSummary::mapper().insertWithDefaults(**db, ctx, s));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orbilune::model
