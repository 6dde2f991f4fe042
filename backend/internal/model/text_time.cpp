/*
 * Reads and writes the times that tables keep as text, for both JSON and database columns. JSON
 * input that is not a time is an error, while a column that cannot be read becomes the zero time,
 * so one bad cell does not fail its row.
 */
#include "internal/model/text_time.h"

#include "pkg/platform/format.h"

namespace orbilune::model {

std::string marshalTimeJson(const DateTime& t) { return "\"" + t.rfc3339Nano() + "\""; }

platform::Result<void> unmarshalTimeJson(std::string_view json, DateTime& t) {
  if (json == "null") return {};
  // DateTime takes "" as its zero time; a plain time has no such reading.
  if (json == "\"\"") {
    return platform::fail("parsing time " + platform::quote(json) +
                          " as \"\\\"2006-01-02T15:04:05Z07:00\\\"\": not an RFC 3339 time");
  }
  return t.UnmarshalJSON(json);
}

}  // namespace orbilune::model

namespace orbilune::platform::orm {

Result<void> Codec<model::Rfc3339Time>::decode(const Cell& v, model::Rfc3339Time& out) {
  // Cleared first, so a cell of another kind or text that does not parse cannot leave an earlier
  // value behind.
  out = model::DateTime();
  if (v.kind() == Kind::Text || v.kind() == Kind::Blob) {
    if (auto t = model::DateTime::parseRFC3339(v.bytes())) out = *t;
  }
  return {};
}

Result<void> Codec<model::DriverTime>::decode(const Cell& v, model::DriverTime& out) {
  model::DateTime t;
  if (!t.Scan(v)) t = model::DateTime();
  out = t;
  return {};
}

}  // namespace orbilune::platform::orm

namespace orbilune::platform::json {

std::optional<std::string_view> VerbatimCell<model::Rfc3339Time>::text(const orm::Cell& cell) {
  if (cell.kind() != orm::Kind::Text && cell.kind() != orm::Kind::Blob) return std::nullopt;
  // Other text, such as one with a numeric offset where the JSON form differs, yields no view and
  // cannot be copied as it stands.
  if (!model::DateTime::isRfc3339NanoText(cell.bytes())) return std::nullopt;
  return cell.bytes();
}

}  // namespace orbilune::platform::json
