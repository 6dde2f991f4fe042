#pragma once
// The rules a record field reads and writes its value by (record.h). A rule
// reads obj[key] into the member, keeping the member's default when the key
// is absent or null, and returns false with the reason when it refuses the
// value; it writes the member back as JSON.
//
// Lenient rules take what the server's records may hold: any value as text,
// dates that never fail, whole numbers cut toward zero. Strict rules
// (rules::strict) refuse every other kind.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/models/json_read.h"

namespace orbilune::app::models::rules {

// obj[key], or null when absent or null.
const Json* member(const Json& obj, std::string_view key);

// Any value as its text form.
struct Text {
  bool read(const Json& obj, std::string_view key, QString& out, std::string& error) const;
  Json write(const QString& value) const;
};

// A date through parseDate: a value that is no date gives none. Written as
// UTC with milliseconds, or null.
struct Date {
  bool read(const Json& obj, std::string_view key, std::optional<QDateTime>& out, std::string& error) const;
  Json write(const std::optional<QDateTime>& value) const;
};

// A number cut toward zero; any other kind fails.
struct WholeNumber {
  bool read(const Json& obj, std::string_view key, int64_t& out, std::string& error) const;
  Json write(int64_t value) const { return value; }
};

// A number; any other kind fails.
struct Number {
  bool read(const Json& obj, std::string_view key, double& out, std::string& error) const;
  Json write(double value) const { return value; }
};

// true or false; any other kind fails.
struct Boolean {
  bool read(const Json& obj, std::string_view key, bool& out, std::string& error) const;
  Json write(bool value) const { return value; }
};

// A list's items as their text forms; a value that is not a list is passed
// over.
struct TextList {
  bool read(const Json& obj, std::string_view key, QStringList& out, std::string& error) const;
  Json write(const QStringList& value) const;
};

// The member read by rule R from the first of key and the alternatives that
// is present; written under key.
template <class R, size_t N>
struct FirstPresent {
  R rule;
  std::string_view alternatives[N];

  template <class M>
  bool read(const Json& obj, std::string_view key, M& out, std::string& error) const {
    if (member(obj, key)) return rule.read(obj, key, out, error);
    for (std::string_view alt : alternatives) {
      if (member(obj, alt)) return rule.read(obj, alt, out, error);
    }
    return true;
  }
  template <class M>
  Json write(const M& value) const {
    return rule.write(value);
  }
};

template <class R, class... Keys>
constexpr FirstPresent<R, sizeof...(Keys)> firstPresent(R rule, Keys... alternatives) {
  return {rule, {std::string_view(alternatives)...}};
}

// Any value as text when present; written only when set (for a change
// that sends just the keys it changes).
struct OptionalText {
  bool read(const Json& obj, std::string_view key, std::optional<QString>& out, std::string& error) const;
  Json write(const std::optional<QString>& value) const { return value ? Json(value->toStdString()) : Json(); }
  bool omits(const std::optional<QString>& value) const { return !value.has_value(); }
};

// Raw JSON kept as it came, for a member the app reads loosely: an object,
// or an empty object for anything else.
struct JsonObject {
  bool read(const Json& obj, std::string_view key, Json& out, std::string& error) const;
  Json write(const Json& value) const { return value; }
};

inline constexpr Text text{};
inline constexpr Date date{};
inline constexpr WholeNumber wholeNumber{};
inline constexpr Number number{};
inline constexpr Boolean boolean{};
inline constexpr TextList textList{};
inline constexpr JsonObject jsonObject{};
inline constexpr OptionalText optionalText{};

// The lenient rule of a member type, for fields declared without one.
template <class M>
struct DefaultRuleOf;
template <>
struct DefaultRuleOf<QString> {
  using type = Text;
};
template <>
struct DefaultRuleOf<std::optional<QDateTime>> {
  using type = Date;
};
template <>
struct DefaultRuleOf<int64_t> {
  using type = WholeNumber;
};
template <>
struct DefaultRuleOf<double> {
  using type = Number;
};
template <>
struct DefaultRuleOf<bool> {
  using type = Boolean;
};
template <>
struct DefaultRuleOf<std::optional<QString>> {
  using type = OptionalText;
};
template <>
struct DefaultRuleOf<QStringList> {
  using type = TextList;
};
template <class M>
using DefaultRule = typename DefaultRuleOf<M>::type;

namespace strict {

// A string; absent, null or another kind fail.
struct RequiredText {
  bool read(const Json& obj, std::string_view key, QString& out, std::string& error) const;
  Json write(const QString& value) const { return value.toStdString(); }
};

// A string, or the default when absent or null.
struct Text {
  bool read(const Json& obj, std::string_view key, QString& out, std::string& error) const;
  Json write(const QString& value) const { return value.toStdString(); }
};

// A JSON integer (1.0 fails), or the default when absent or null.
struct WholeNumber {
  bool read(const Json& obj, std::string_view key, int64_t& out, std::string& error) const;
  Json write(int64_t value) const { return value; }
};

// A list of strings; empty when absent or null.
struct TextList {
  bool read(const Json& obj, std::string_view key, QStringList& out, std::string& error) const;
  Json write(const QStringList& value) const { return rules::TextList{}.write(value); }
};

// An ISO 8601 text; none when absent or null; another kind, the empty text
// or a text that does not parse fail. Written in the form it was read.
struct Date {
  bool read(const Json& obj, std::string_view key, std::optional<QDateTime>& out, std::string& error) const;
  Json write(const std::optional<QDateTime>& value) const;
};

// A string named by an enumeration (fromName decides what an unknown name
// gives), or the default when absent or null.
template <class E, E (*fromName)(const QString&), QString (*toName)(E)>
struct NamedValue {
  bool read(const Json& obj, std::string_view key, E& out, std::string& error) const {
    QString name;
    if (!member(obj, key)) return true;
    if (!Text{}.read(obj, key, name, error)) return false;
    out = fromName(name);
    return true;
  }
  Json write(E value) const { return toName(value).toStdString(); }
};

inline constexpr RequiredText requiredText{};
inline constexpr Text text{};
inline constexpr WholeNumber wholeNumber{};
inline constexpr TextList textList{};
inline constexpr Date date{};

}  // namespace strict

}  // namespace orbilune::app::models::rules
