/*
 * Reads single values out of JSON and refuses whatever is not of the stated kind. Each reader asks
 * find first, which makes an absent key and a null the same, then checks the kind before it takes
 * the value, so a mismatch becomes an error text and not an exception. Errors begin with the key
 * but do not name the record.
 */
#include "app/models/json_strict.h"

#include <limits>
#include <string>

namespace orbilune::app::models::strict {

namespace {

const Json* find(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Returns the bare error so that readers of different result types can all return it. The kind has
// no article here: "name: expected a string, got number".
std::unexpected<std::string> wrongKind(std::string_view key, std::string_view want, const Json& got) {
  return std::unexpected(std::string(key) + ": expected " + std::string(want) + ", got " + got.type_name());
}

}  // namespace

Read<QString> requiredText(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v) return std::unexpected(std::string(key) + ": required");
  if (!v->is_string()) return wrongKind(key, "a string", *v);
  return QString::fromStdString(v->get_ref<const std::string&>());
}

Read<QString> text(const Json& obj, std::string_view key, const QString& fallback) {
  const Json* v = find(obj, key);
  if (!v) return fallback;
  if (!v->is_string()) return wrongKind(key, "a string", *v);
  return QString::fromStdString(v->get_ref<const std::string&>());
}

Read<int64_t> wholeNumber(const Json& obj, std::string_view key, int64_t fallback) {
  const Json* v = find(obj, key);
  if (!v) return fallback;
  if (!v->is_number_integer()) return wrongKind(key, "a whole number", *v);
  // Refused here, where the lenient reader clamps: 9223372036854775808 is one past the limit and
  // gives "out of range".
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
    return std::unexpected(std::string(key) + ": out of range");
  }
  return v->get<int64_t>();
}

Read<QStringList> textList(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v) return QStringList{};
  if (!v->is_array()) return wrongKind(key, "a list", *v);
  QStringList out;
  out.reserve(qsizetype(v->size()));
  for (const Json& item : *v) {
    // One bad item fails the whole list, a null item included; the error says "skills item" but
    // not which one.
    if (!item.is_string()) return wrongKind(std::string(key) + " item", "a string", item);
    out.push_back(QString::fromStdString(item.get_ref<const std::string&>()));
  }
  return out;
}

Read<std::optional<QDateTime>> date(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v) return std::optional<QDateTime>{};
  if (!v->is_string()) return wrongKind(key, "a date-time text", *v);
  auto parsed = parseIso8601(v->get_ref<const std::string&>());
  // The text is quoted in the error, so the refused value can be seen.
  if (!parsed) return std::unexpected(std::string(key) + ": not a date-time: \"" + v->get<std::string>() + "\"");
  return parsed;
}

}  // namespace orbilune::app::models::strict
