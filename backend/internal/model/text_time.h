#pragma once
// Points in time that their tables keep as text rather than as Unix seconds.
// Both show in JSON as RFC 3339 with the fraction (trailing zeros dropped),
// the zero time as "0001-01-01T00:00:00Z", never null; a missing time is an
// absent optional instead.

#include <optional>
#include <string>
#include <string_view>

#include "internal/model/datetime.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/row_json.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::model {

// JSON shared by the text-kept times.
std::string marshalTimeJson(const DateTime& t);
// null leaves t as it is; else a JSON string holding RFC 3339.
platform::Result<void> unmarshalTimeJson(std::string_view json, DateTime& t);

// The workflow tables' form: RFC 3339 to the second in the time's own offset
// ("2024-01-02T03:04:05Z", "2024-01-02T11:04:05+08:00"); the fraction is
// dropped on writing. Text that does not parse reads as the zero time.
class Rfc3339Time : public DateTime {
 public:
  Rfc3339Time() = default;
  Rfc3339Time(const DateTime& t) : DateTime(t) {}

  std::string MarshalJSON() const { return marshalTimeJson(*this); }
  void AppendJSON(std::string& out) const { appendRfc3339NanoJson(out); }
  platform::Result<void> UnmarshalJSON(std::string_view json) { return unmarshalTimeJson(json, *this); }
};

// The SQLite driver's time text ("2024-01-02 03:04:05.5+00:00": the fraction
// without trailing zeros, the offset always numeric). Reads every form
// DateTime reads; text that reads as none of them is the zero time.
class DriverTime : public DateTime {
 public:
  DriverTime() = default;
  DriverTime(const DateTime& t) : DateTime(t) {}

  std::string MarshalJSON() const { return marshalTimeJson(*this); }
  void AppendJSON(std::string& out) const { appendRfc3339NanoJson(out); }
  platform::Result<void> UnmarshalJSON(std::string_view json) { return unmarshalTimeJson(json, *this); }
};

}  // namespace orbilune::model

namespace orbilune::platform::orm {

template <>
struct Codec<model::Rfc3339Time> {
  static Value encode(const model::Rfc3339Time& t) { return Value(t.rfc3339()); }
  // Never fails: anything but RFC 3339 text is the zero time.
  static Result<void> decode(const Cell& v, model::Rfc3339Time& out);
};

template <>
struct Codec<model::DriverTime> {
  static Value encode(const model::DriverTime& t) { return Value(t.driverText()); }
  static Result<void> decode(const Cell& v, model::DriverTime& out);
};

}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {
// Text that is exactly what the time's JSON writes is copied into a list answer as it stands.
template <>
struct VerbatimCell<model::Rfc3339Time> {
  static std::optional<std::string_view> text(const orm::Cell& cell);
};
}  // namespace orbilune::platform::json
