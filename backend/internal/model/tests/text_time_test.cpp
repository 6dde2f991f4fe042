/*
 * Checks the two time types that are stored as text, one in RFC 3339 form and one in the database
 * driver's form. Both are built from the same DateTime values, so the tests can set their outputs
 * side by side. They differ from a plain DateTime in what they do with null, empty and unreadable
 * input, and those cases are covered for columns and for JSON.
 */
#include "internal/model/text_time.h"
#include "tests/harness/fixed_time.h"

#include <gtest/gtest.h>

namespace orbilune::model {
namespace {

namespace orm = platform::orm;

using orbilune::testing::k20240102;
constexpr int32_t kEast8 = 8 * 3600;

// The second stays fixed; the offset changes how it is written, not which instant it is.
DateTime at(int32_t nanos, int32_t offset) { return DateTime::fromUnix(k20240102, nanos, offset); }

TEST(TextTimes, WriteTheirColumnForm) {
  struct Case {
    const char* name;
    DateTime t;
    const char* rfc3339;
    const char* driver;
  };
  // The RFC 3339 column drops the fraction and the driver column keeps it, without trailing zeros.
  // In the west row, 03:04:05 less 3:30 is 23:34:05 on the day before. The zero time is written
  // out as year 1, not as 0 or NULL.
  const Case cases[] = {
      {"utc", at(0, 0), "2024-01-02T03:04:05Z", "2024-01-02 03:04:05+00:00"},
      {"east, with a fraction", at(500'000'000, kEast8), "2024-01-02T11:04:05+08:00", "2024-01-02 11:04:05.5+08:00"},
      {"west", at(120'000'000, -(3 * 3600 + 1800)), "2024-01-01T23:34:05-03:30", "2024-01-01 23:34:05.12-03:30"},
      {"zero time", DateTime(), "0001-01-01T00:00:00Z", "0001-01-01 00:00:00+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orm::Codec<Rfc3339Time>::encode(c.t), orm::Value(c.rfc3339));
    EXPECT_EQ(orm::Codec<DriverTime>::encode(c.t), orm::Value(c.driver));
  }
}

TEST(TextTimes, ReadTheirColumnFormAndTurnAnythingElseIntoTheZeroTime) {
  struct Case {
    const char* name;
    orm::Value column;
    DateTime rfc3339;  // as Rfc3339Time reads it
    DateTime driver;   // as DriverTime reads it
  };
  // The driver type reads both separators, while the RFC 3339 type turns the blank-separated text
  // into the zero time. Without a zone neither accepts it. Fractions are read by both, although
  // the RFC 3339 column does not write them.
  const Case cases[] = {
      {"rfc 3339 utc", orm::Value("2024-01-02T03:04:05Z"), at(0, 0), at(0, 0)},
      {"rfc 3339 with offset and fraction", orm::Value("2024-01-02T11:04:05.5+08:00"), at(500'000'000, kEast8),
       at(500'000'000, kEast8)},
      {"driver text", orm::Value("2024-01-02 11:04:05.5+08:00"), DateTime(), at(500'000'000, kEast8)},
      {"blank separated without zone", orm::Value("2024-01-02 03:04:05"), DateTime(), DateTime()},
      {"empty text", orm::Value(""), DateTime(), DateTime()},
      {"junk", orm::Value("yesterday"), DateTime(), DateTime()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a real time, so the zero time expected for bad text has to come from decode.
    Rfc3339Time r = at(0, 0);
    ASSERT_TRUE(orm::Codec<Rfc3339Time>::decode(c.column, r));
    EXPECT_EQ(static_cast<const DateTime&>(r), c.rfc3339);
    DriverTime d = at(0, 0);
    ASSERT_TRUE(orm::Codec<DriverTime>::decode(c.column, d));
    EXPECT_EQ(static_cast<const DateTime&>(d), c.driver);
  }
}

// JSON keeps the half second that the RFC 3339 column form leaves out, and the zero time is shown
// as year 1 where a plain DateTime gives null.
TEST(TextTimes, JsonKeepsTheFractionAndShowsTheZeroTime) {
  EXPECT_EQ(Rfc3339Time(at(500'000'000, kEast8)).MarshalJSON(), "\"2024-01-02T11:04:05.5+08:00\"");
  EXPECT_EQ(DriverTime().MarshalJSON(), "\"0001-01-01T00:00:00Z\"");

  Rfc3339Time t = at(0, 0);
  ASSERT_TRUE(t.UnmarshalJSON("null"));
  EXPECT_EQ(static_cast<const DateTime&>(t), at(0, 0)) << "null leaves the time as it was";
  ASSERT_TRUE(t.UnmarshalJSON("\"2024-01-02T11:04:05.5+08:00\""));
  EXPECT_EQ(static_cast<const DateTime&>(t), at(500'000'000, kEast8));
  // An empty string is an error here and a number too, whereas a plain DateTime reads the empty
  // string as the zero time.
  EXPECT_FALSE(t.UnmarshalJSON("\"\""));
  EXPECT_FALSE(t.UnmarshalJSON("12"));
}

}  // namespace
}  // namespace orbilune::model
