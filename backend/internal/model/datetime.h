#pragma once
// DateTime: one point in time with the UTC offset it is shown in. Records
// store it as Unix seconds; JSON shows it as RFC 3339 in its own offset.
// The zero time (a fresh DateTime, 0001-01-01 UTC) means "not set" and is
// not the Unix epoch.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "pkg/platform/clock.h"
#include "pkg/platform/error.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::model {

namespace orm = platform::orm;

class DateTime {
 public:
  DateTime() = default;  // the zero time
  // t shown at the given offset east of UTC.
  DateTime(std::chrono::system_clock::time_point t, std::chrono::seconds offset);

  // Unix time shown in the server's local zone.
  static DateTime fromUnix(int64_t seconds, int32_t nanos = 0);
  static DateTime fromUnix(int64_t seconds, int32_t nanos, int32_t offsetSeconds);
  // The clock's time in the local zone.
  static DateTime now(const platform::WallClock& clock);
  // The clock's time in UTC: what the repositories stamp.
  static DateTime nowUTC(const platform::WallClock& clock);

  bool isZero() const;
  int64_t unix() const { return sec_; }        // seconds, fraction dropped
  int32_t nanosecond() const { return nsec_; }  // 0..999,999,999
  int32_t offsetSeconds() const { return offset_; }

  // The same instant shown elsewhere.
  DateTime utc() const { return in(0); }
  DateTime local() const;
  DateTime in(int32_t offsetSeconds) const;

  // Instant comparisons; operator== also compares the offset.
  bool equal(const DateTime& o) const { return sec_ == o.sec_ && nsec_ == o.nsec_; }
  bool before(const DateTime& o) const { return sec_ < o.sec_ || (sec_ == o.sec_ && nsec_ < o.nsec_); }
  bool after(const DateTime& o) const { return o.before(*this); }
  friend bool operator==(const DateTime&, const DateTime&) = default;

  // "2006-01-02T15:04:05Z07:00", whole seconds; "Z" when the offset is 0.
  std::string rfc3339() const;
  // As rfc3339() with the fraction, trailing zeros dropped.
  std::string rfc3339Nano() const;
  // The SQLite driver's time text "2006-01-02 15:04:05.999999999-07:00".
  std::string driverText() const;

  // RFC 3339 with an optional fraction, keeping the offset.
  static platform::Result<DateTime> parseRFC3339(std::string_view text);
  // Whether text parses so and is exactly what rfc3339Nano() writes for that time.
  static bool isRfc3339NanoText(std::string_view text);

  // The database form: 0 for the zero time, else Unix seconds.
  orm::Value Value() const;
  // NULL → zero; text or bytes → Unix seconds, the driver's time text or
  // RFC 3339; an integer → Unix seconds in the local zone. Unchanged on error.
  platform::Result<void> Scan(const orm::Cell& v);
  // As Scan, then in UTC: Unix seconds skip the local zone.
  platform::Result<void> ScanUTC(const orm::Cell& v);
  // "null" for the zero time, else the quoted rfc3339().
  std::string MarshalJSON() const;
  // MarshalJSON() appended to out, with no text of its own.
  void AppendJSON(std::string& out) const;
  // The quoted rfc3339Nano() appended to out.
  void appendRfc3339NanoJson(std::string& out) const;
  // "null" and "" give the zero time; else a JSON string holding RFC 3339.
  platform::Result<void> UnmarshalJSON(std::string_view json);

 private:
  static constexpr int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z
  int64_t sec_ = kZeroUnix;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {
template <>
struct Codec<model::DateTime> {
  static Value encode(const model::DateTime& d) { return d.Value(); }
  static Result<void> decode(const Cell& v, model::DateTime& out) { return out.Scan(v); }
};
}  // namespace orbilune::platform::orm
