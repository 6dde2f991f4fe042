/*
 * Checks how DateTime moves between database values, JSON and text, and how RawJson is stored. The
 * fixtures build on each other: LocalZone fixes the zone, and DateTimeColumn adds a temporary
 * database on top of it for round trips through real columns. The DateTimeText tests need neither,
 * since they pass their offsets explicitly. Much of the work is in telling apart three things that
 * look alike: the zero time, the Unix epoch and a missing value.
 */
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include "internal/model/datetime.h"
#include "internal/model/raw_json.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::model {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kLocal = 8 * 3600;  // the zone the fixture sets
using orbilune::testing::k20240102;

// Pins the server's local zone so "local" results are predictable.
class LocalZone : public ::testing::Test {
 protected:
  // POSIX writes zones with the sign reversed, so XST-8 is eight hours east of UTC, which matches
  // kLocal. The tzset call makes the C library take up the changed variable.
  void SetUp() override {
    ::setenv("TZ", "XST-8", 1);
    ::tzset();
  }
};

using DateTimeScan = LocalZone;

// Bare seconds carry no zone and come back in the local one, while texts keep the offset they were
// written with.
TEST_F(DateTimeScan, ReadsEachDatabaseForm) {
  struct Case {
    const char* name;
    orm::Value in;
    int64_t unix;
    int32_t nanos;
    int32_t offset;
  };
  // The dated rows name the same second three ways: 11:04:05 at +08:00, 03:04:05 in UTC and
  // 22:04:05 the day before at -05:00 are all 1704164645. A fraction is scaled to nanoseconds, so
  // .5 is 500000000. Minus one is a valid time, the second before the epoch.
  const Case cases[] = {
      {"minus one", orm::Value("-1"), -1, 0, kLocal},
      {"zero text", orm::Value("0"), 0, 0, kLocal},
      {"seconds as bytes", orm::Value::blob(std::string("1704164645")), k20240102, 0, kLocal},
      {"integer", orm::Value(int64_t{k20240102}), k20240102, 0, kLocal},
      {"driver text", orm::Value("2024-01-02 11:04:05.123456789+08:00"), k20240102, 123456789, kLocal},
      {"driver text utc", orm::Value("2024-01-02 03:04:05.5+00:00"), k20240102, 500000000, 0},
      {"rfc3339 Z", orm::Value("2024-01-02T03:04:05Z"), k20240102, 0, 0},
      {"rfc3339 offset", orm::Value("2024-01-01T22:04:05.000000001-05:00"), k20240102, 1, -5 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DateTime d;
    auto r = d.Scan(c.in);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(d.unix(), c.unix);
    EXPECT_EQ(d.nanosecond(), c.nanos);
    EXPECT_EQ(d.offsetSeconds(), c.offset);
    // The list path's read: the same instant, in UTC.
    DateTime utc;
    ASSERT_TRUE(utc.ScanUTC(c.in));
    EXPECT_EQ(utc, d.utc());
  }
}

// The target starts at 42 seconds, so a failed Scan that had already written something would show
// in the last comparison.
TEST_F(DateTimeScan, RejectsOtherFormsAndKeepsTheOldValue) {
  struct Case {
    orm::Value in;
    const char* error;
  };
  // The 25-digit number is made of digits but does not fit in 64 bits, and must fail instead of
  // wrapping. The blank-separated form needs a numeric offset: it is refused both with no zone and
  // with Z. February 30 has the right shape but is no day. A float fails by its type, so its
  // message names the type and not the text.
  const Case cases[] = {
      {orm::Value("-"), "failed to parse datetime: -"},
      {orm::Value(""), "failed to parse datetime: "},
      {orm::Value("1234567890123456789012345"), "failed to parse datetime: 1234567890123456789012345"},
      {orm::Value("--1"), "failed to parse datetime: --1"},
      {orm::Value("\xd9\xa1"), "failed to parse datetime: \xd9\xa1"},  // Arabic-Indic one
      {orm::Value("2024-01-02 03:04:05"), "failed to parse datetime: 2024-01-02 03:04:05"},
      {orm::Value("2024-01-02 03:04:05Z"), "failed to parse datetime: 2024-01-02 03:04:05Z"},
      {orm::Value("2024-02-30T00:00:00Z"), "failed to parse datetime: 2024-02-30T00:00:00Z"},
      {orm::Value(1.5), "cannot scan float64 into DateTime"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    DateTime d = DateTime::fromUnix(42);
    auto r = d.Scan(c.in);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(d, DateTime::fromUnix(42));
  }
}

// NULL is a successful read that clears the old value. It gives the zero time, unlike the text
// "0", which is the epoch.
TEST_F(DateTimeScan, NullGivesTheZeroTime) {
  DateTime d = DateTime::fromUnix(42);
  ASSERT_TRUE(d.Scan(orm::Value()));
  EXPECT_TRUE(d.isZero());
  EXPECT_EQ(d.MarshalJSON(), "null");
}


// Writes through a real text column, as the repositories do.
class DateTimeColumn : public LocalZone {
 protected:
  // This override replaces the base SetUp, so it has to call it; without that the expected +08:00
  // texts would depend on the host's zone.
  void SetUp() override {
    LocalZone::SetUp();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and tmpl holds the
    // real directory name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "dt-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto db = orm::Db::open((dir_ / "t.db").string());
    ASSERT_TRUE(db);
    db_ = *db;
    ASSERT_TRUE(db_->exec(ctx_, "CREATE TABLE t (at text, raw text)"));
  }
  // The fixture lets go of its database before the directory holding the file is deleted.
  void TearDown() override {
    db_.reset();
    fs::remove_all(dir_);
  }
  // Stores one pair of values and returns the row as read back. The table is emptied first, so the
  // SELECT can only find the new row even when a test calls this in a loop. typeof shows the
  // storage class SQLite chose, which the column's text affinity can change from the one that was
  // bound. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
  orm::Row roundTrip(const orm::Value& at, const orm::Value& raw = {}) {
    EXPECT_TRUE(db_->exec(ctx_, "DELETE FROM t"));
    EXPECT_TRUE(db_->exec(ctx_, "INSERT INTO t VALUES (?, ?)", {at, raw}));
    auto row = db_->queryRow(ctx_, "SELECT at, raw, typeof(at) AS at_type, typeof(raw) AS raw_type FROM t");
    EXPECT_TRUE(row);
    return *row;
  }
  fs::path dir_;
  std::shared_ptr<orm::Db> db_;
  platform::Context ctx_ = platform::Context::Background();
};

// The zero time does not survive storage. Its value is the integer 0, which text affinity turns
// into "0", and that reads back as the epoch: 08:00 on 1 January 1970 in the fixture's zone.
TEST_F(DateTimeColumn, ZeroIsStoredAsZeroAndReadsBackAsTheEpoch) {
  const orm::Row row = roundTrip(DateTime().Value());
  EXPECT_EQ(row["at"].bytes(), "0");
  EXPECT_EQ(row["at_type"].bytes(), "text");
  auto back = row.get<DateTime>("at");
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->isZero());
  EXPECT_EQ(back->unix(), 0);
  EXPECT_EQ(back->MarshalJSON(), "\"1970-01-01T08:00:00+08:00\"");
}

// The column holds whole seconds and nothing else, so the 987654321 nanoseconds and the UTC offset
// are both lost. The instant stays the same while its text moves from 03:04:05Z to 11:04:05+08:00.
TEST_F(DateTimeColumn, AUtcStampReadsBackAsTheSameSecondInTheLocalZone) {
  const DateTime stamped = DateTime::fromUnix(k20240102, 987654321, 0);
  EXPECT_EQ(stamped.MarshalJSON(), "\"2024-01-02T03:04:05Z\"");
  const orm::Row row = roundTrip(stamped.Value());
  EXPECT_EQ(row["at"].bytes(), "1704164645");
  auto back = row.get<DateTime>("at");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->unix(), stamped.unix());
  EXPECT_EQ(back->nanosecond(), 0);
  EXPECT_EQ(back->MarshalJSON(), "\"2024-01-02T11:04:05+08:00\"");
}

// No bytes become SQL NULL and an empty value becomes a zero-length blob, but both read back as no
// bytes. A client's JSON null is different again: it is stored as the four bytes of the word, so
// the column is not NULL.
TEST_F(DateTimeColumn, RawJsonKeepsNoBytesApartFromEmptyOnWrite) {
  struct Case {
    const char* name;
    RawJson in;
    const char* sqlType;
    RawJson back;
  };
  const Case cases[] = {
      {"no bytes", RawJson(), "null", RawJson()},
      {"empty", RawJson(""), "blob", RawJson()},
      {"json null from a client", RawJson::fromJsonText("null"), "blob", RawJson("null")},
      {"object", RawJson("{\"a\":1}"), "blob", RawJson("{\"a\":1}")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const orm::Row row = roundTrip(orm::Value(), orm::Codec<RawJson>::encode(c.in));
    EXPECT_EQ(row["raw_type"].bytes(), c.sqlType);
    auto back = row.get<RawJson>("raw");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.back);
  }
  // A value without bytes still has to produce valid JSON inside a larger document, hence null.
  EXPECT_EQ(RawJson().MarshalJSON(), "null");
  EXPECT_EQ(RawJson("[1]").MarshalJSON(), "[1]");
}

using DateTimeJson = LocalZone;

// The offset shifts the clock and can change the date: 03:04:05 less 5:30 is 21:34:05 on the day
// before. The 500 nanoseconds are dropped, and second -1 falls in 1969.
TEST_F(DateTimeJson, WritesWholeSecondsInTheValuesOwnOffset) {
  EXPECT_EQ(DateTime().MarshalJSON(), "null");
  EXPECT_EQ(DateTime::fromUnix(k20240102, 500, 0).MarshalJSON(), "\"2024-01-02T03:04:05Z\"");
  EXPECT_EQ(DateTime::fromUnix(k20240102, 0, -(5 * 3600 + 30 * 60)).MarshalJSON(), "\"2024-01-01T21:34:05-05:30\"");
  EXPECT_EQ(DateTime::fromUnix(-1, 0, 0).MarshalJSON(), "\"1969-12-31T23:59:59Z\"");
}

TEST_F(DateTimeJson, ReadsNullEmptyAndRfc3339) {
  DateTime d = DateTime::fromUnix(42);
  ASSERT_TRUE(d.UnmarshalJSON("null"));
  EXPECT_TRUE(d.isZero());
  // Set again so that the empty string has to clear the time itself and cannot pass on the result
  // of the null before it.
  d = DateTime::fromUnix(42);
  ASSERT_TRUE(d.UnmarshalJSON("\"\""));
  EXPECT_TRUE(d.isZero());

  // 05:04:05 at +02:00 is 03:04:05 UTC, the fixed second.
  ASSERT_TRUE(d.UnmarshalJSON("\"2024-01-02T05:04:05.25+02:00\""));
  EXPECT_EQ(d.unix(), k20240102);
  EXPECT_EQ(d.nanosecond(), 250000000);
  EXPECT_EQ(d.offsetSeconds(), 7200);
  // Written back without the fraction, and read again without it.
  DateTime again;
  ASSERT_TRUE(again.UnmarshalJSON(d.MarshalJSON()));
  EXPECT_EQ(again.nanosecond(), 0);
  EXPECT_EQ(again.unix(), k20240102);
}

// JSON input is narrower than Scan: the bare number and the blank-separated text are both fine
// from a column but refused here. The word null counts as null only without quotes.
TEST_F(DateTimeJson, RejectsNumbersAndOtherFormsAndKeepsTheOldValue) {
  for (const char* bad : {"1704164645", "\"2024-01-02 03:04:05+00:00\"", "\"2024-01-02T03:04:05\"", "true",
                          "\"null\""}) {
    SCOPED_TRACE(bad);
    DateTime d = DateTime::fromUnix(42);
    EXPECT_FALSE(d.UnmarshalJSON(bad));
    EXPECT_EQ(d, DateTime::fromUnix(42));
  }
}

// 120000000 nanoseconds print as .12, and a zero fraction loses its point as well. Driver text
// writes UTC as +00:00, where rfc3339Nano writes Z.
TEST(DateTimeText, DriverTextDropsTrailingZerosAndParsesBack) {
  const DateTime d = DateTime::fromUnix(k20240102, 120000000, 0);
  EXPECT_EQ(d.driverText(), "2024-01-02 03:04:05.12+00:00");
  EXPECT_EQ(DateTime::fromUnix(k20240102, 0, 3600).driverText(), "2024-01-02 04:04:05+01:00");
  DateTime back;
  ASSERT_TRUE(back.Scan(orm::Value(d.driverText())));
  EXPECT_EQ(back, d);
  EXPECT_EQ(d.rfc3339Nano(), "2024-01-02T03:04:05.12Z");
}

// Every field at its widths: padded years and fields, fractions of one to
// nine digits, offsets west and east with minutes, and years past four digits.
TEST(DateTimeText, EachFieldAtItsWidth) {
  struct Case {
    int64_t sec;
    int32_t nsec, offset;
    const char *rfc, *nano, *driver;
  };
  // The first row is the first second of year 1, whose year needs padding to four digits. The last
  // two are neighbouring seconds: 253402300799 ends the year 9999, and one more gives a five-digit
  // year that must not be cut. In the second row, 03:04:05 less 9:30 is 17:34:05 on the previous
  // day.
  const Case cases[] = {
      {-62135596800, 0, 0, "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0001-01-01 00:00:00+00:00"},
      {k20240102, 1, -(9 * 3600 + 30 * 60), "2024-01-01T17:34:05-09:30", "2024-01-01T17:34:05.000000001-09:30",
       "2024-01-01 17:34:05.000000001-09:30"},
      {k20240102, 999999999, 14 * 3600, "2024-01-02T17:04:05+14:00", "2024-01-02T17:04:05.999999999+14:00",
       "2024-01-02 17:04:05.999999999+14:00"},
      {253402300799, 500000000, 0, "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.5Z", "9999-12-31 23:59:59.5+00:00"},
      {253402300800, 0, 0, "10000-01-01T00:00:00Z", "10000-01-01T00:00:00Z", "10000-01-01 00:00:00+00:00"},
  };
  for (const Case& c : cases) {
    const DateTime d = DateTime::fromUnix(c.sec, c.nsec, c.offset);
    EXPECT_EQ(d.rfc3339(), c.rfc) << c.sec;
    EXPECT_EQ(d.rfc3339Nano(), c.nano) << c.sec;
    EXPECT_EQ(d.driverText(), c.driver) << c.sec;
  }
}

// A text said to be in rfc3339Nano()'s form is copied into a list answer
// in place of the time written again, so it must be exactly that form.
TEST(DateTimeText, OnlyTheTextRfc3339NanoWritesIsItsForm) {
  const struct {
    const char* text;
    bool isForm;
  } cases[] = {
      {"2024-01-02T03:04:05Z", true},
      {"2024-01-02T11:04:05+08:00", true},
      {"2024-01-01T22:04:05.000000001-05:00", true},
      {"2024-01-02T03:04:05.05Z", true},
      {"0001-01-01T00:00:00Z", true},
      {"2024-01-02T03:04:05.50Z", false},  // a trailing zero is dropped
      {"2024-01-02T03:04:05.0Z", false},
      {"2024-01-02T03:04:05+00:00", false},  // UTC is "Z"
      {"2024-01-02T03:04:05-00:00", false},
      {"2024-01-02 03:04:05Z", false},
      {"2024-02-30T03:04:05Z", false},
      {"2024-01-02T03:04:05", false},
      {"1704164645", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTime::isRfc3339NanoText(c.text), c.isForm);
    // A second check against the writer itself: a text that parses must come out unchanged exactly
    // when it is in the form. For example, .50Z parses but is written as .5Z. Texts that do not
    // parse have nothing to compare.
    if (auto parsed = DateTime::parseRFC3339(c.text)) {
      EXPECT_EQ(parsed->rfc3339Nano() == c.text, c.isForm);
    }
  }
}

// The zero time prints as year 1, yet its column value is 0, the same as the epoch's.
TEST(DateTimeText, ZeroIsNotTheEpochAndFractionsFloor) {
  EXPECT_TRUE(DateTime().isZero());
  EXPECT_EQ(DateTime().rfc3339(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(DateTime().Value(), orm::Value(0));
  EXPECT_FALSE(DateTime::fromUnix(0, 0, 0).isZero());
  // Half a second before the epoch is in second -1.
  const DateTime d(std::chrono::system_clock::time_point(std::chrono::milliseconds(-500)), std::chrono::seconds(0));
  // The parts must add up to -0.5 seconds with a fraction that is not negative: -1 plus 500000000
  // nanoseconds. Rounding toward zero would give second 0 instead.
  EXPECT_EQ(d.unix(), -1);
  EXPECT_EQ(d.nanosecond(), 500000000);
  EXPECT_EQ(d.Value(), orm::Value(-1));
}

}  // namespace
}  // namespace orbilune::model
