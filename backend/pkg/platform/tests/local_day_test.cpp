#include "pkg/platform/local_day.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace orbilune::platform {
namespace {

using namespace std::chrono;

// The zone for one test; POSIX rule strings need no zone files.
class LocalZone {
 public:
  explicit LocalZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(LocalDay, DatesAndMidnightsFollowTheLocalCalendar) {
  LocalZone zone("JST-9");
  // 2025-02-28 15:30 UTC is already 1 March in Tokyo.
  const auto t = sys_days{2025y / 2 / 28} + 15h + 30min;
  EXPECT_EQ(localDateText(t), "2025-03-01");
  EXPECT_EQ(localDateBefore(t), "2025-02-28");
  EXPECT_EQ(nextLocalMidnight(t), sys_days{2025y / 3 / 1} + 15h);  // 2 March 00:00 JST
  // A minute before midnight, and midnight itself, both wait for the next one.
  const auto lastMinute = sys_days{2025y / 3 / 1} + 14h + 59min;
  EXPECT_EQ(nextLocalMidnight(lastMinute), sys_days{2025y / 3 / 1} + 15h);
  EXPECT_EQ(nextLocalMidnight(sys_days{2025y / 3 / 1} + 15h), sys_days{2025y / 3 / 2} + 15h);
  EXPECT_EQ(localDateBefore(sys_days{2025y / 3 / 1} + 15h), "2025-03-01");
  // Across a year end and a leap day.
  EXPECT_EQ(localDateBefore(sys_days{2025y / 1 / 1} + 1h), "2024-12-31");
  EXPECT_EQ(localDateBefore(sys_days{2024y / 3 / 1} + 1h), "2024-02-29");
}

TEST(LocalDay, DayStartParsesOnlyRealDates) {
  LocalZone zone("EST5");
  EXPECT_EQ(localDayStart("2025-03-07"), sys_days{2025y / 3 / 7} + 5h);
  for (const char* bad : {"", "2025-3-07", "2025/03/07", "2025-02-30", "2025-13-01", "2025-00-10", "abcd-ef-gh",
                          "2025-03-07 "}) {
    EXPECT_FALSE(localDayStart(bad).has_value()) << bad;
  }
}

TEST(LocalDay, ClockChangesKeepDaysWhole) {
  // Summer time that starts at midnight: 21 October 2018 had no 00:00.
  LocalZone zone("BRT3BRST,M10.3.0/0,M2.3.0/0");
  const auto lateSaturday = sys_days{2018y / 10 / 21} + 2h + 59min;  // 20 Oct 23:59 BRT
  EXPECT_EQ(localDateText(lateSaturday), "2018-10-20");
  const auto sundayStart = sys_days{2018y / 10 / 21} + 3h;  // 21 Oct 01:00 BRST
  EXPECT_EQ(nextLocalMidnight(lateSaturday), sundayStart);
  EXPECT_EQ(localDayStart("2018-10-21"), sundayStart);
  // That Sunday is 23 hours long; the Monday starts at 00:00 BRST.
  EXPECT_EQ(nextLocalMidnight(sundayStart), sys_days{2018y / 10 / 22} + 2h);
  EXPECT_EQ(localDateBefore(sundayStart + 10h), "2018-10-20");
}

}  // namespace
}  // namespace orbilune::platform
