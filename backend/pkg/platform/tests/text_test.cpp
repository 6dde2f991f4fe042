/*
 * Checks the time, random-text, UUID and substring helpers against fixed expected results. The
 * time cases share the instant kT and switch the process-wide TZ variable through ScopedTZ, so
 * they must not run beside other threads that read local time. The UUID cases compare every
 * accepted spelling with one byte array, and the generator's output is fed back through the parser
 * to tie the two together.
 */
#include "pkg/platform/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <string>

namespace orbilune::platform {
namespace {

using namespace std::chrono;

// Runs a block with TZ set, restoring the previous zone afterwards.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* tz) {
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change to the variable. tzset then makes the C library reread TZ.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTZ() {
    // A TZ that was not set is removed again instead of being set to "", since an empty TZ and a
    // missing one can select different zones.
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at construction, which is what tells the destructor to unset it.
  std::optional<std::string> old_;
};

// 2026-12-15 18:50:22 UTC.
const system_clock::time_point kT = sys_days{2026y / 12 / 15} + 18h + 50min + 22s;

TEST(TimeText, Rfc3339LocalUsesTheZoneOffset) {
  struct Case {
    const char* tz;
    const char* want;
  };
  // POSIX zone strings count the offset westward, so the signs look reversed: "CET-1" is one hour
  // ahead of UTC. The last row also crosses midnight: 18:50:22 plus 5:45 is 00:35:22 on the next
  // day.
  const Case cases[] = {
      {"UTC0", "2026-12-15T18:50:22Z"},
      {"CET-1", "2026-12-15T19:50:22+01:00"},
      {"<-0330>3:30", "2026-12-15T15:20:22-03:30"},
      {"<+0545>-5:45", "2026-12-16T00:35:22+05:45"},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each case starts from the zone the process had before.
    ScopedTZ tz(c.tz);
    EXPECT_EQ(rfc3339Local(kT + 999ms), c.want) << c.tz;  // whole seconds, never rounded up
  }
}

TEST(TimeText, Rfc3339UTC) {
  // A zone other than UTC is set on purpose: a conversion through local time would give 19:50:22
  // and fail.
  ScopedTZ tz("CET-1");
  EXPECT_EQ(rfc3339UTC(kT), "2026-12-15T18:50:22Z");
  EXPECT_EQ(rfc3339UTC(system_clock::time_point{}), "1970-01-01T00:00:00Z");
}

TEST(TimeText, SqliteDriverTime) {
  ScopedTZ tz("CET-1");
  struct Case {
    system_clock::time_point t;
    const char* want;
  };
  // The fraction loses its trailing zeros, so 1000ns, or 000001000, prints as ".000001". The last
  // row lies before the epoch: -1.5 s rounds down to -2 s, which leaves half a second to add and
  // gives 23:59:58.5.
  const Case cases[] = {
      {kT, "2026-12-15 18:50:22+00:00"},
      {kT + 500ms, "2026-12-15 18:50:22.5+00:00"},
      {kT + 123456789ns, "2026-12-15 18:50:22.123456789+00:00"},
      {kT + 1000ns, "2026-12-15 18:50:22.000001+00:00"},
      {system_clock::time_point{} - 1500ms, "1969-12-31 23:59:58.5+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(sqliteDriverTime(c.t), c.want);
}

TEST(RandomText, UuidV4Shape) {
  // The third group must start with the version digit 4, and the fourth with 8, 9, a or b, the
  // digits whose top two bits are 10.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string u = newUUIDv4();
    EXPECT_TRUE(std::regex_match(u, shape)) << u;
    seen.insert(u);
  }
  // With 122 random bits in each value, a repeat among 100 means the source is broken, not bad
  // luck.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(RandomText, AlnumLengthAndAlphabet) {
  EXPECT_EQ(randomAlnum(0), "");
  const std::string s = randomAlnum(5000);
  // ASSERT stops here on a wrong length, as the alphabet checks below rely on the full sample.
  ASSERT_EQ(s.size(), 5000u);
  EXPECT_TRUE(std::regex_match(s, std::regex("[A-Za-z0-9]+")));
  // Every one of the 62 characters turns up in a sample this large.
  EXPECT_EQ(std::set<char>(s.begin(), s.end()).size(), 62u);
  EXPECT_NE(randomAlnum(32), randomAlnum(32));
}

TEST(ParseUUID, AcceptsTheFourWrittenFormsInEitherCase) {
  // Each accepted row spells this same value, so one array serves them all.
  const UUIDBytes want = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                          0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  struct Case {
    const char* text;
    bool ok;
  };
  // Many rejected rows have an accepted length, so they get past the length check and test the
  // content: the one in round brackets has 38 characters like the braced form, and the last has 32
  // with a blank among the digits.
  const Case cases[] = {
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", true},
      {"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", true},
      {"6ba7B810-9dAD-11d1-80b4-00C04fd430c8", true},
      {"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", true},
      {"urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8", true},
      {"URN:UUID:6BA7B810-9DAD-11D1-80B4-00C04FD430C8", true},
      {"6ba7b8109dad11d180b400c04fd430c8", true},
      {"6BA7B8109DAD11D180B400C04FD430C8", true},
      {"", false},
      {"search", false},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c", false},     // 35
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c80", false},   // 37
      {"6ba7b8109dad11d180b400c04fd430c", false},         // 31
      {"6ba7b8109dad11d180b400c04fd430c8a", false},       // 33
      {"6ba7b810-9dad-11d1-80b4-00c04fd430cg", false},    // not hex
      {"6ba7b810x9dad-11d1-80b4-00c04fd430c8", false},    // hyphen missing
      {"6ba7b8109-dad-11d1-80b4-00c04fd430c8", false},    // hyphen moved
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8-", false},
      {"+ba7b810-9dad-11d1-80b4-00c04fd430c8", false},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8}", false},   // one brace
      {"(6ba7b810-9dad-11d1-80b4-00c04fd430c8)", false},
      {"[6ba7b810-9dad-11d1-80b4-00c04fd430c8]", false},
      {"{6ba7b8109dad11d180b400c04fd430c8}", false},      // braces need the hyphens
      {"urn:uuid:6ba7b8109dad11d180b400c04fd430c8", false},
      {"urx:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8", false},
      {"urn:uuid:{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", false},
      {" 6ba7b810-9dad-11d1-80b4-00c04fd430c8", false},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8 ", false},
      {"6ba7b8109dad11d180b400c04fd430 8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parseUUID(c.text);
    // A mismatch ends the whole test, so later rows do not run; the trace above names the row that
    // failed.
    ASSERT_EQ(got.has_value(), c.ok);
    if (got) {
      EXPECT_EQ(*got, want);
    }
  }
  // The generator's own output reads back.
  EXPECT_TRUE(parseUUID(newUUIDv4()).has_value());
}

// Bytes compare as they are: case and multi-byte text included.
TEST(ContainsAny, AnyNeedleByteForByte) {
  EXPECT_TRUE(containsAny("command not found", {"timeout", "not found"}));
  EXPECT_FALSE(containsAny("Not Found", {"not found"}));
  EXPECT_TRUE(containsAny("帮我写文章", {"图片", "文章"}));
  // No needles means no match, whereas an empty needle, as in the next check, is found even in
  // empty text.
  EXPECT_FALSE(containsAny("anything", {}));
  EXPECT_TRUE(containsAny("", {""}));
  // A named array reaches the span overload; the braced lists above go through the
  // initializer_list one.
  constexpr std::array<std::string_view, 2> markers = {"## ", "```"};
  EXPECT_TRUE(containsAny("a\n## b", markers));
}

}  // namespace
}  // namespace orbilune::platform
