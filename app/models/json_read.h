#pragma once
// Lenient reading of the server's JSON into app records: any value read as
// text, defaults for absent or null keys, whole numbers cut toward zero and
// dates that never fail a read.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json.h"

namespace orbilune::app::models {

using core::Json;
// A record read from JSON, or why it could not be read.
template <class T>
using Read = std::expected<T, std::string>;

// The text form of a JSON value: a string as it is, a number in decimal
// (a fractional number always with a point, 12.0 → "12.0"), true/false as
// words, anything else as its JSON text.
QString textForm(const Json& value);
// The number as the app's toolkit prints a double: "12.0", "1999.99",
// "1e+21", "1.5e-7".
std::string doubleText(double value);

// obj[key] as text, or fallback when absent or null.
QString readText(const Json& obj, std::string_view key, const QString& fallback = {});
// obj[key] as a whole number cut toward zero; 0 when absent or null; an
// error for any other kind of value.
Read<int64_t> readWholeNumber(const Json& obj, std::string_view key);
// A number cut toward zero (clamped to the 64-bit range); why not for any
// other kind of value.
Read<int64_t> wholeNumberOf(const Json& value);
// obj[key] through parseDate.
std::optional<QDateTime> readDate(const Json& obj, std::string_view key);

// Null, the empty text or a text that is no ISO 8601 date-time give none.
std::optional<QDateTime> parseDate(const Json& value);
// RFC 3339 with 'T' or a space between date and time, optional seconds and
// fraction, 'Z' or ±hh:mm (±hhmm, ±hh); without a zone the time is local,
// and a date alone is local midnight. A zoned time comes back in UTC.
std::optional<QDateTime> parseIso8601(std::string_view text);

// "a string", "an array", "a number" ...: the kind of value, for errors.
std::string kindName(const Json& value);

// The error of a read that was given something other than an object.
Read<const Json*> requireObject(const Json& value, std::string_view record);
// "<record>: <key>: <why>", a field's refusal.
std::string fieldError(std::string_view record, std::string_view key, std::string_view why);

}  // namespace orbilune::app::models
