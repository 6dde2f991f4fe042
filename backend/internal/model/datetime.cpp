/*
 * Does the calendar arithmetic, formatting and parsing behind DateTime. An instant is kept as UTC
 * seconds plus nanoseconds, and the offset only changes how it is shown. Outgoing text runs
 * through stampChars, which adds the offset and splits the sum into calendar fields; incoming text
 * runs through parseStamp, which subtracts the offset again. The constructor and fromUnix keep the
 * nanoseconds within 0..999,999,999, which the comparisons and the nine-digit fraction rely on.
 */
#include "internal/model/datetime.h"

#include <charconv>
#include <ctime>
#include <optional>

#include <fmt/format.h>

namespace orbilune::model {

using platform::Error;
using platform::fail;
using platform::Result;

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Rounds towards minus infinity where C++ division rounds towards zero: -1 by 86400 gives -1, not
// 0. Times before 1970 need this to land on the right day.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
  // down: -1 gives era -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * n + 2) / 5 is the number of days before the nth month after March: 31 for April, 61 for
  // May.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01, so that the epoch comes out as day
  // 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month, day, hour, minute, second;
};

// The inverse of daysFromCivil plus the time of day. For s = -1 the day is -1 and the remainder
// 86399, which gives 1969-12-31 23:59:59.
Civil civilFromSeconds(int64_t s) {
  const int64_t days = floorDiv(s, kSecondsPerDay);
  const int64_t rem = s - days * kSecondsPerDay;
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. The last one matters on the
  // final day of an era: 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0; 10 and 11 are January and February, which is why the year goes
  // up by one for them below.
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Civil{yoe + era * 400 + (m <= 2), m, d, static_cast<int>(rem / 3600), static_cast<int>(rem % 3600 / 60),
               static_cast<int>(rem % 60)};
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, as it indexes the table.
int daysIn(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The offset depends on the instant, since daylight saving may shift it. If the conversion fails,
// the time is shown in UTC.
int32_t localOffsetAt(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return 0;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

// Fills exactly width characters from the right, padding with zeros: 7 at width 2 gives "07".
// Higher digits that don't fit are dropped, so callers check the range first.
char* putDigits(char* p, uint32_t v, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + width;
}

// Date, time, fraction (".123", no trailing zeros, none when zero) and zone
// in one buffer: list answers format several stamps per row, so the fixed
// fields are written digit by digit rather than through a format string.
// Writes into buf (64 bytes) and returns the end.
char* stampChars(char* buf, int64_t sec, int32_t nsec, int32_t offset, char sep, bool fraction, bool zForUtc) {
  // The offset is added before the split, so the fields show local time while sec itself stays
  // UTC.
  const Civil c = civilFromSeconds(sec + offset);
  char* p = buf;
  if (c.year >= 0 && c.year <= 9999) {
    p = putDigits(p, static_cast<uint32_t>(c.year), 4);
  } else {
    p = fmt::format_to_n(p, 24, "{:04d}", c.year).out;
  }
  *p++ = '-';
  p = putDigits(p, static_cast<uint32_t>(c.month), 2);
  *p++ = '-';
  p = putDigits(p, static_cast<uint32_t>(c.day), 2);
  *p++ = sep;
  p = putDigits(p, static_cast<uint32_t>(c.hour), 2);
  *p++ = ':';
  p = putDigits(p, static_cast<uint32_t>(c.minute), 2);
  *p++ = ':';
  p = putDigits(p, static_cast<uint32_t>(c.second), 2);
  // The test for zero also ends the loop that strips zeros: some digit is not 0, so it stops
  // before the point. 120000000 becomes ".12".
  if (fraction && nsec != 0) {
    *p++ = '.';
    p = putDigits(p, static_cast<uint32_t>(nsec), 9);
    while (p[-1] == '0') --p;
  }
  // The sign is written separately, so hours and minutes come from the absolute value: -19800
  // gives "-05:30". Seconds of the offset are not shown.
  const int32_t a = offset < 0 ? -offset : offset;
  if (offset == 0 && zForUtc) {
    *p++ = 'Z';
  } else if (a / 3600 > 99) {
    p = fmt::format_to_n(p, 24, "{}{:02d}:{:02d}", offset < 0 ? '-' : '+', a / 3600, a % 3600 / 60).out;
  } else {
    *p++ = offset < 0 ? '-' : '+';
    p = putDigits(p, static_cast<uint32_t>(a / 3600), 2);
    *p++ = ':';
    p = putDigits(p, static_cast<uint32_t>(a % 3600 / 60), 2);
  }
  return p;
}

std::string stampText(int64_t sec, int32_t nsec, int32_t offset, char sep, bool fraction, bool zForUtc) {
  char buf[64];
  return std::string(buf, stampChars(buf, sec, nsec, offset, sep, fraction, zForUtc));
}

// A cursor over fixed-width date and time fields.
struct Reader {
  std::string_view s;
  std::size_t pos = 0;

  // Moves the cursor and sets out only when all n characters are digits; on failure both stay as
  // they were.
  bool digits(int n, int& out) {
    if (pos + static_cast<std::size_t>(n) > s.size()) return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const char ch = s[pos + static_cast<std::size_t>(i)];
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + (ch - '0');
    }
    pos += static_cast<std::size_t>(n);
    out = v;
    return true;
  }
  // Consumes ch only on a match, so optional parts such as the fraction or "Z" can be tried
  // without losing the position.
  bool lit(char ch) {
    if (pos < s.size() && s[pos] == ch) {
      ++pos;
      return true;
    }
    return false;
  }
  bool atEnd() const { return pos == s.size(); }
};

// sec is already UTC; offset is kept only to show the time as it was written.
struct Parsed {
  int64_t sec;
  int32_t nsec;
  int32_t offset;
};

// YYYY-MM-DD<sep>HH:MM:SS[.f{1,9}] then "Z" (when allowed) or ±HH:MM.
std::optional<Parsed> parseStamp(std::string_view text, char sep, bool allowZ) {
  Reader r{text};
  int y, mo, d, h, mi, se;
  if (!(r.digits(4, y) && r.lit('-') && r.digits(2, mo) && r.lit('-') && r.digits(2, d) && r.lit(sep) &&
        r.digits(2, h) && r.lit(':') && r.digits(2, mi) && r.lit(':') && r.digits(2, se)))
    return std::nullopt;
  int32_t nsec = 0;
  if (r.lit('.')) {
    int n = 0;
    int64_t frac = 0;
    while (r.pos < text.size() && text[r.pos] >= '0' && text[r.pos] <= '9') {
      // A tenth digit is refused rather than rounded, which also keeps the value within
      // nanoseconds.
      if (++n > 9) return std::nullopt;
      frac = frac * 10 + (text[r.pos++] - '0');
    }
    if (n == 0) return std::nullopt;
    // Scales to nanoseconds: ".5" is read as 5 with n = 1 and multiplied eight times to 500000000.
    for (int i = n; i < 9; ++i) frac *= 10;
    nsec = static_cast<int32_t>(frac);
  }
  int32_t offset = 0;
  if (allowZ && r.lit('Z')) {
    offset = 0;
  } else {
    int sign = 0;
    if (r.lit('+')) sign = 1;
    else if (r.lit('-')) sign = -1;
    int oh, om;
    // A zone is required; text without one is refused rather than taken as local or UTC.
    if (sign == 0 || !(r.digits(2, oh) && r.lit(':') && r.digits(2, om))) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = sign * (oh * 3600 + om * 60);
  }
  if (!r.atEnd()) return std::nullopt;
  // The month is checked before daysIn uses it as an index, so the order of these tests matters. A
  // leap second (60) is refused.
  if (mo < 1 || mo > 12 || d < 1 || d > daysIn(y, mo) || h > 23 || mi > 59 || se > 59) return std::nullopt;
  const int64_t local = daysFromCivil(y, mo, d) * kSecondsPerDay + h * 3600 + mi * 60 + se;
  // 1970-01-01T01:00:00+01:00 gives 3600 - 3600 = 0, the epoch, with offset 3600.
  return Parsed{local - offset, nsec, offset};
}

// "-" alone is not a number, nor is anything but ASCII digits after it.
bool isDecimal(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

Result<DateTime> scanString(std::string_view s) {
  // Digits are taken as Unix seconds in the local zone. A number too large for int64 falls through
  // and fails both stamp formats, which need dashes within the date.
  if (isDecimal(s)) {
    int64_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && p == s.data() + s.size()) return DateTime::fromUnix(n);
  }
  if (auto t = parseStamp(s, ' ', false)) return DateTime::fromUnix(t->sec, t->nsec, t->offset);
  if (auto t = parseStamp(s, 'T', true)) return DateTime::fromUnix(t->sec, t->nsec, t->offset);
  return fail(fmt::format("failed to parse datetime: {}", s));
}

// Quotes input for error messages, so control characters show up as \x escapes; bytes from 0x80 up
// pass unchanged.
std::string goQuote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char ch : s) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7f) {
      out += fmt::format("\\x{:02x}", ch);
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

}  // namespace

DateTime::DateTime(std::chrono::system_clock::time_point t, std::chrono::seconds offset) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // Rounding down keeps the fraction positive: -1 ns becomes second -1 with 999,999,999 ns.
  sec_ = floorDiv(ns, 1'000'000'000);
  nsec_ = static_cast<int32_t>(ns - sec_ * 1'000'000'000);
  offset_ = static_cast<int32_t>(offset.count());
}

DateTime DateTime::fromUnix(int64_t seconds, int32_t nanos) {
  return fromUnix(seconds, nanos, localOffsetAt(seconds));
}

DateTime DateTime::fromUnix(int64_t seconds, int32_t nanos, int32_t offsetSeconds) {
  DateTime d;
  // Carries nanos outside one second into the seconds, so a caller may pass a negative value or
  // more than a second.
  d.sec_ = seconds + floorDiv(nanos, 1'000'000'000);
  d.nsec_ = static_cast<int32_t>(nanos - floorDiv(nanos, 1'000'000'000) * 1'000'000'000);
  d.offset_ = offsetSeconds;
  return d;
}

DateTime DateTime::now(const platform::WallClock& clock) {
  // Built in UTC first, because the local offset can only be looked up once sec_ is known.
  DateTime d(clock.now(), std::chrono::seconds(0));
  d.offset_ = localOffsetAt(d.sec_);
  return d;
}

DateTime DateTime::nowUTC(const platform::WallClock& clock) { return DateTime(clock.now(), std::chrono::seconds(0)); }

// The offset is ignored, so the zero time stays "not set" in whatever zone it is shown.
bool DateTime::isZero() const { return sec_ == kZeroUnix && nsec_ == 0; }

DateTime DateTime::local() const { return in(localOffsetAt(sec_)); }

DateTime DateTime::in(int32_t offsetSeconds) const {
  DateTime d = *this;
  d.offset_ = offsetSeconds;
  return d;
}

std::string DateTime::rfc3339() const { return stampText(sec_, nsec_, offset_, 'T', false, true); }

std::string DateTime::rfc3339Nano() const {
  return stampText(sec_, nsec_, offset_, 'T', true, true);
}

std::string DateTime::driverText() const {
  return stampText(sec_, nsec_, offset_, ' ', true, false);
}

Result<DateTime> DateTime::parseRFC3339(std::string_view text) {
  if (auto t = parseStamp(text, 'T', true)) return fromUnix(t->sec, t->nsec, t->offset);
  return fail(fmt::format("parsing time {} as \"2006-01-02T15:04:05Z07:00\": not an RFC 3339 time", goQuote(text)));
}

bool DateTime::isRfc3339NanoText(std::string_view text) {
  const auto t = parseStamp(text, 'T', true);
  if (!t) return false;
  // The zone is "Z" for UTC alone, and the fraction ends in a digit other than 0.
  const bool z = text.back() == 'Z';
  // "+00:00" parses, but rfc3339Nano() would write "Z" for it.
  if (!z && t->offset == 0) return false;
  // A numeric zone such as "+02:00" takes six characters. What precedes the zone is 19 characters
  // long without a fraction; otherwise its last character is the fraction's last digit.
  const std::size_t zone = z ? text.size() - 1 : text.size() - 6;
  return zone == 19 || text[zone - 1] != '0';
}

// Stores whole seconds only; the fraction and the offset are not kept.
orm::Value DateTime::Value() const { return orm::Value(isZero() ? int64_t{0} : sec_); }

Result<void> DateTime::Scan(const orm::Cell& v) {
  switch (v.kind()) {
    case orm::Kind::Null: *this = DateTime(); return {};
    case orm::Kind::Integer: *this = fromUnix(v.int64()); return {};
    case orm::Kind::Text:
    case orm::Kind::Blob: {
      // Parsed into a separate value first, so a failure leaves this object untouched.
      auto t = scanString(v.bytes());
      if (!t) return fail(t.error());
      *this = *t;
      return {};
    }
    case orm::Kind::Real: break;
  }
  return fail("cannot scan float64 into DateTime");
}

Result<void> DateTime::ScanUTC(const orm::Cell& v) {
  if (v.kind() == orm::Kind::Integer) {
    *this = fromUnix(v.int64(), 0, 0);
    return {};
  }
  // A TEXT column keeps the seconds as their digits.
  if ((v.kind() == orm::Kind::Text || v.kind() == orm::Kind::Blob) && isDecimal(v.bytes())) {
    const std::string_view s = v.bytes();
    int64_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec == std::errc() && p == s.data() + s.size()) {
      *this = fromUnix(n, 0, 0);
      return {};
    }
  }
  // Takes what the shortcuts above don't: NULL, stamps, and digits beyond int64, which fail there.
  if (auto r = Scan(v); !r) return r;
  *this = utc();
  return {};
}

std::string DateTime::MarshalJSON() const {
  std::string out;
  AppendJSON(out);
  return out;
}

void DateTime::AppendJSON(std::string& out) const {
  if (isZero()) {
    out += "null";
    return;
  }
  // The 64 bytes stampChars asks for plus two quotes.
  char buf[66];
  buf[0] = '"';
  char* end = stampChars(buf + 1, sec_, nsec_, offset_, 'T', false, true);
  *end++ = '"';
  out.append(buf, end);
}

// Has no null case, unlike AppendJSON: a fresh DateTime is written as "0001-01-01T00:00:00Z".
void DateTime::appendRfc3339NanoJson(std::string& out) const {
  char buf[66];
  buf[0] = '"';
  char* end = stampChars(buf + 1, sec_, nsec_, offset_, 'T', true, true);
  *end++ = '"';
  out.append(buf, end);
}

Result<void> DateTime::UnmarshalJSON(std::string_view json) {
  if (json == "null" || json == "\"\"") {
    *this = DateTime();
    return {};
  }
  if (json.size() >= 2 && json.front() == '"' && json.back() == '"') {
    // The text between the quotes is read as it stands, without decoding JSON escapes. A fraction
    // is accepted, though MarshalJSON writes none.
    if (auto t = parseStamp(json.substr(1, json.size() - 2), 'T', true)) {
      *this = fromUnix(t->sec, t->nsec, t->offset);
      return {};
    }
  }
  return fail(fmt::format("parsing time {} as \"\\\"2006-01-02T15:04:05Z07:00\\\"\": not an RFC 3339 time",
                          goQuote(json)));
}

}  // namespace orbilune::model
