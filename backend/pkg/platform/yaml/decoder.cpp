/*
 * Turns YAML text into a node tree and gives its scalars a type. The tag found by shortTag steers
 * the conversions: quoted text stays text, while plain text is tried as bool, then integer, then
 * float. anyValue uses that tag to build nested dynamic values. Kind mismatches and repeated keys
 * are gathered as lines in a caller's list, so decoding can go on, and unmarshalErrors joins them
 * into one failure.
 */
#include "pkg/platform/yaml/decoder.h"

#include <charconv>
#include <limits>
#include <map>
#include <regex>

namespace orbilune::platform::yaml::detail {

// Writes value even when there is no match, so value counts only when the function returns true.
bool isCoreBool(std::string_view s, bool& value) {
  value = s == "true" || s == "True" || s == "TRUE";
  return value || s == "false" || s == "False" || s == "FALSE";
}

// Older YAML's yes/no words, accepted only where a bool is wanted.
bool isWordBool(std::string_view s, bool& value) {
  for (std::string_view w : {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
    if (s == w) {
      value = true;
      return true;
    }
  }
  for (std::string_view w : {"n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    if (s == w) {
      value = false;
      return true;
    }
  }
  return false;
}

// Takes an optional sign and a 0x or 0o prefix: "0x10" gives 16, "-0o17" gives -15, and "010" is
// decimal 10. value is written only on success.
bool parseInt(std::string_view s, std::int64_t& value) {
  bool negative = false;
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  if (digits.size() > 1 && digits[0] == '0' && std::string_view("xXoO").find(digits[1]) != std::string_view::npos) {
    base = digits[1] == 'x' || digits[1] == 'X' ? 16 : 8;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return false;
  // Parse the magnitude unsigned so INT64_MIN fits.
  std::uint64_t mag = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  // The negative range is one wider. For -9223372036854775808 the magnitude is 2^63, allowed only
  // with the minus sign, and 0 - mag wraps to the same bits, which read as INT64_MIN.
  const auto limit = std::uint64_t(INT64_MAX) + (negative ? 1 : 0);
  if (mag > limit) return false;
  value = negative ? std::int64_t(0 - mag) : std::int64_t(mag);
  return true;
}

bool parseFloat(std::string_view s, double& value) {
  // The pattern keeps out words such as "inf" and "nan", which from_chars would accept. It also
  // requires a digit, so s[0] exists below.
  static const std::regex kFloat(R"(^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$)");
  if (std::regex_match(s.begin(), s.end(), kFloat)) {
    if (s[0] == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
  }
  std::string_view rest = s;
  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // Compared with s, not rest, so a signed ".nan" is not a float.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

std::string shortTag(const YAML::Node& n) {
  const std::string& tag = n.Tag();
  constexpr std::string_view kStd = "tag:yaml.org,2002:";
  if (tag.starts_with(kStd)) return "!!" + tag.substr(kStd.size());
  if (n.IsNull()) return "!!null";
  if (n.IsSequence()) return tag == "?" ? "!!seq" : tag;
  if (n.IsMap()) return tag == "?" ? "!!map" : tag;
  // yaml-cpp tags quoted scalars "!" and untagged plain ones "?", so '5' is text at once while 5
  // goes on to the checks below.
  if (tag == "!") return "!!str";
  if (tag != "?") return tag;
  const std::string& s = n.Scalar();
  bool b;
  std::int64_t i;
  double d;
  if (isCoreBool(s, b)) return "!!bool";
  // Integers go before floats because the float pattern also matches "5". 9223372036854775808 is
  // too large for parseInt and so becomes a float.
  if (parseInt(s, i)) return "!!int";
  if (parseFloat(s, d)) return "!!float";
  return "!!str";
}

void appendMismatch(std::vector<std::string>& errors, const YAML::Node& n, std::string_view into) {
  const std::string tag = shortTag(n);
  std::string value;
  if (tag != "!!seq" && tag != "!!map") {
    const std::string& s = n.Scalar();
    // Text over 10 bytes is cut to 7: "configuration" shows as `configu...`.
    value = s.size() > 10 ? " `" + s.substr(0, 7) + "...`" : " `" + s + "`";
  }
  errors.push_back("line " + std::to_string(n.Mark().line + 1) + ": cannot unmarshal " + tag + value +
                   " into " + std::string(into));
}

void appendRepeatedKeys(std::vector<std::string>& errors, const YAML::Node& n) {
  std::map<std::string, int, std::less<>> firstLine;
  for (auto it = n.begin(); it != n.end(); ++it) {
    if (!it->first.IsScalar()) continue;
    const int line = it->first.Mark().line + 1;
    // emplace keeps the first entry, so a third "a" is still reported against the line of the
    // first.
    const auto [at, fresh] = firstLine.emplace(it->first.Scalar(), line);
    if (!fresh) {
      errors.push_back("line " + std::to_string(line) + ": mapping key \"" + it->first.Scalar() +
                       "\" already defined at line " + std::to_string(at->second));
    }
  }
}

Result<YAML::Node> parseDocument(std::string_view text) {
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) return fail("yaml: " + e.msg);
    return fail("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
}

Result<void> unmarshalErrors(const std::vector<std::string>& errors) {
  if (errors.empty()) return {};
  std::string msg = "yaml: unmarshal errors:";
  for (const auto& e : errors) msg += "\n  " + e;
  return fail(std::move(msg));
}

Value anyValue(const YAML::Node& n) {
  if (!n.IsDefined() || n.IsNull()) return Value();
  if (n.IsSequence()) {
    Value::List items;
    for (const auto& item : n) items.push_back(anyValue(item));
    return Value(std::move(items));
  }
  if (n.IsMap()) {
    Value::Map m;
    for (auto it = n.begin(); it != n.end(); ++it) {
      // Entries with non-scalar keys are dropped. Repeated keys are not reported here; the later
      // entry overwrites the earlier one.
      if (it->first.IsScalar()) m[it->first.Scalar()] = anyValue(it->second);
    }
    return Value(std::move(m));
  }
  const std::string tag = shortTag(n);
  const std::string& s = n.Scalar();
  bool b;
  std::int64_t i;
  double d;
  if (tag == "!!bool" && isCoreBool(s, b)) return Value(b);
  if (tag == "!!int" && parseInt(s, i)) return Value(i);
  // An explicit !!int on 5.5 ends here as a double; on "abc" it falls through to text.
  if ((tag == "!!float" || tag == "!!int") && parseFloat(s, d)) return Value(d);
  return Value(s);
}

}  // namespace orbilune::platform::yaml::detail
