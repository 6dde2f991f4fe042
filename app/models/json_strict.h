#pragma once
// Strict reading of the server's JSON: each key holds the stated kind, or is
// absent or null; anything else fails the whole read. Whole numbers are JSON
// integers only (1.0 and 1e2 are refused).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/models/json_read.h"

namespace orbilune::app::models::strict {

// obj[key] as text; absent, null or another kind fail.
Read<QString> requiredText(const Json& obj, std::string_view key);
// obj[key] as text, or fallback when absent or null.
Read<QString> text(const Json& obj, std::string_view key, const QString& fallback = {});
// obj[key] as a JSON integer, or fallback when absent or null.
Read<int64_t> wholeNumber(const Json& obj, std::string_view key, int64_t fallback);
// obj[key] as a list of texts; empty when absent or null.
Read<QStringList> textList(const Json& obj, std::string_view key);
// obj[key] as an ISO 8601 text; none when absent or null; another kind, the
// empty text or a text that does not parse fail.
Read<std::optional<QDateTime>> date(const Json& obj, std::string_view key);

}  // namespace orbilune::app::models::strict
