/*
 * Reads and writes single record fields for the field lists. Most reads fetch their value through
 * member and return true without touching the target when it finds nothing, which is how a
 * record's defaults survive. Lenient rules convert what they can, while strict ones refuse other
 * kinds by setting the error and returning false. The rules hold no state, and readRecord adds the
 * record and key to their error.
 */
#include "app/models/rules.h"

#include <limits>

namespace orbilune::app::models::rules {

namespace {

// The result is false in every case, so a rule can set its error and fail in one return statement.
bool refuse(std::string& error, std::string_view want, const Json& got) {
  error = "expected " + std::string(want) + ", got " + kindName(got);
  return false;
}

Json listJson(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace

// The pointer leads into obj and is good only while obj lives unchanged. An obj that is not an
// object also gives null.
const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

bool Text::read(const Json& obj, std::string_view key, QString& out, std::string&) const {
  if (const Json* v = member(obj, key)) out = textForm(*v);
  return true;
}

Json Text::write(const QString& value) const { return value.toStdString(); }

bool Date::read(const Json& obj, std::string_view key, std::optional<QDateTime>& out, std::string&) const {
  // A present value replaces the default even when it is no date, leaving none.
  if (const Json* v = member(obj, key)) out = parseDate(*v);
  return true;
}

Json Date::write(const std::optional<QDateTime>& value) const {
  if (!value || !value->isValid()) return nullptr;
  // The Z in the format is literal text, so the time must be converted to UTC first or a local
  // time would be mislabelled. 12:00 at +08:00 is written as 04:00:00.000Z.
  return value->toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString();
}

bool WholeNumber::read(const Json& obj, std::string_view key, int64_t& out, std::string& error) const {
  const Json* v = member(obj, key);
  if (!v) return true;
  auto n = wholeNumberOf(*v);
  if (!n) return (error = n.error(), false);
  out = *n;
  return true;
}

bool Number::read(const Json& obj, std::string_view key, double& out, std::string& error) const {
  const Json* v = member(obj, key);
  if (!v) return true;
  // Integers pass too, so 4 reads as 4.0.
  if (!v->is_number()) return refuse(error, "a number", *v);
  out = v->get<double>();
  return true;
}

bool Boolean::read(const Json& obj, std::string_view key, bool& out, std::string& error) const {
  const Json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_boolean()) return refuse(error, "a boolean", *v);
  out = v->get<bool>();
  return true;
}

bool TextList::read(const Json& obj, std::string_view key, QStringList& out, std::string&) const {
  const Json* v = member(obj, key);
  if (!v || !v->is_array()) return true;
  // Reached only for a list, so another kind keeps the default items while an empty list removes
  // them.
  out.clear();
  for (const Json& item : *v) out.push_back(textForm(item));
  return true;
}

Json TextList::write(const QStringList& value) const { return listJson(value); }

bool OptionalText::read(const Json& obj, std::string_view key, std::optional<QString>& out, std::string&) const {
  if (const Json* v = member(obj, key)) out = textForm(*v);
  return true;
}

bool JsonObject::read(const Json& obj, std::string_view key, Json& out, std::string&) const {
  const Json* v = member(obj, key);
  // Assigned in every case, so a default set on the member does not survive an absent key.
  out = v && v->is_object() ? *v : Json::object();
  return true;
}

namespace strict {

bool RequiredText::read(const Json& obj, std::string_view key, QString& out, std::string& error) const {
  if (!member(obj, key)) return (error = "required", false);
  // Inside this namespace Text is the strict rule, so a number is refused. An empty string counts
  // as present and passes.
  return Text{}.read(obj, key, out, error);
}

bool Text::read(const Json& obj, std::string_view key, QString& out, std::string& error) const {
  const Json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_string()) return refuse(error, "a string", *v);
  out = QString::fromStdString(v->get_ref<const std::string&>());
  return true;
}

bool WholeNumber::read(const Json& obj, std::string_view key, int64_t& out, std::string& error) const {
  const Json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_number_integer()) return refuse(error, "a whole number", *v);
  // Values above the int64_t maximum would turn negative in the get below, so 9223372036854775808
  // is refused here.
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
    return (error = "out of range", false);
  }
  out = v->get<int64_t>();
  return true;
}

bool TextList::read(const Json& obj, std::string_view key, QStringList& out, std::string& error) const {
  const Json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_array()) return refuse(error, "a list", *v);
  // Items are gathered aside so that a bad one in the middle leaves out as it was.
  QStringList items;
  items.reserve(qsizetype(v->size()));
  for (const Json& item : *v) {
    if (!item.is_string()) return refuse(error, "a list of strings", item);
    items.push_back(QString::fromStdString(item.get_ref<const std::string&>()));
  }
  out = std::move(items);
  return true;
}

bool Date::read(const Json& obj, std::string_view key, std::optional<QDateTime>& out, std::string& error) const {
  const Json* v = member(obj, key);
  if (!v) return true;
  if (!v->is_string()) return refuse(error, "a date-time text", *v);
  auto parsed = parseIso8601(v->get_ref<const std::string&>());
  if (!parsed) return (error = "not a date-time: \"" + v->get<std::string>() + "\"", false);
  out = std::move(parsed);
  return true;
}

Json Date::write(const std::optional<QDateTime>& value) const {
  if (!value) return nullptr;
  // No conversion to UTC here, unlike the lenient Date, so the value's own offset is kept.
  return value->toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace strict

}  // namespace orbilune::app::models::rules
