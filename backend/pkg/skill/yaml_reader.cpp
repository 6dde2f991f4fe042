/*
 * Turns yaml-cpp nodes into texts, bools, lists and Values by Go's decoding rules.
 * parseYamlDocument gives the root node, the read methods walk it, and shortTag decides what kind
 * of scalar a node is. A bad value does not stop the walk: it adds a line to errors_, which
 * result() joins into one error. errors_ is never cleared, so call result() after the last read
 * and use a new reader for each document.
 */
#include "pkg/skill/yaml_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <regex>

namespace orbilune::skill {
namespace {

// value is written even when the text is no bool, so it counts only after a true return.
bool coreBool(std::string_view s, bool& value) {
  value = s == "true" || s == "True" || s == "TRUE";
  return value || s == "false" || s == "False" || s == "FALSE";
}

// YAML 1.1's yes/no words, accepted only where a bool is wanted.
bool wordBool(std::string_view s, bool& value) {
  for (std::string_view w : {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
    if (s == w) return value = true;
  }
  for (std::string_view w : {"n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    if (s == w) {
      value = false;
      return true;
    }
  }
  return false;
}

// Takes a sign, then an optional 0x or 0o prefix: "-0x10" gives -16, while "010" is decimal 10.
// The whole text must be digits of the base.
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
  std::uint64_t mag = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  // A negative number may be one larger in magnitude: 9223372036854775808 fits only with a minus
  // sign. The unsigned subtraction below then yields INT64_MIN without signed overflow.
  if (mag > std::uint64_t(INT64_MAX) + (negative ? 1 : 0)) return false;
  value = negative ? std::int64_t(0 - mag) : std::int64_t(mag);
  return true;
}

bool parseFloat(std::string_view s, double& value) {
  // The pattern keeps out words such as "inf" and "nan", which from_chars would accept but YAML
  // writes with a leading dot.
  static const std::regex kFloat(R"(^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$)");
  if (std::regex_match(s.begin(), s.end(), kFloat)) {
    // from_chars does not accept a leading plus. A number out of double's range, such as 1e999,
    // makes this function return false.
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
  // Compared with s, not rest, so a signed ".nan" is no float.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// The tag Go's decoder resolves a node to: yaml-cpp leaves plain scalars
// as "?" and quoted ones as "!".
std::string shortTag(const YAML::Node& n) {
  const std::string& tag = n.Tag();
  constexpr std::string_view kStd = "tag:yaml.org,2002:";
  // An explicit standard tag is taken as written, without a look at the text, so callers must
  // still parse the scalar.
  if (tag.starts_with(kStd)) return "!!" + tag.substr(kStd.size());
  if (n.IsNull()) return "!!null";
  if (n.IsSequence()) return tag == "?" ? "!!seq" : tag;
  if (n.IsMap()) return tag == "?" ? "!!map" : tag;
  if (tag == "!") return "!!str";
  if (tag != "?") return tag;
  const std::string& s = n.Scalar();
  bool b;
  std::int64_t i;
  double d;
  // The order matters: the float pattern also matches whole numbers, so "12" must be tried as an
  // integer first. An integer too large for 64 bits falls through to !!float.
  if (coreBool(s, b)) return "!!bool";
  if (parseInt(s, i)) return "!!int";
  if (parseFloat(s, d)) return "!!float";
  return "!!str";
}

}  // namespace

void YamlReader::text(const YAML::Node& n, std::string& out) {
  if (!n.IsDefined() || n.IsNull()) return;
  if (!n.IsScalar()) return mismatch(n, "string");
  // The source text is kept as written, so an unquoted 1.20 reads as "1.20".
  out = n.Scalar();
}

void YamlReader::flag(const YAML::Node& n, bool& out) {
  if (!n.IsDefined() || n.IsNull()) return;
  if (!n.IsScalar()) return mismatch(n, "bool");
  const std::string tag = shortTag(n);
  bool v;
  // A plain or quoted yes resolves to !!str and passes through wordBool. A quoted "true" is also
  // !!str but is not among those words, so it is a mismatch.
  if ((tag == "!!bool" && coreBool(n.Scalar(), v)) || (tag == "!!str" && wordBool(n.Scalar(), v))) {
    out = v;
  } else {
    mismatch(n, "bool");
  }
}

void YamlReader::texts(const YAML::Node& n, std::vector<std::string>& out) {
  if (!n.IsDefined()) return;
  // Null empties the list, whereas text and flag leave their field untouched.
  if (n.IsNull()) return out.clear();
  if (!n.IsSequence()) return mismatch(n, "[]string");
  std::vector<std::string> items;
  // A null or mismatched element still takes its place as an empty string: [a, [b]] gives "a" and
  // "", plus one recorded error.
  for (const auto& item : n) text(item, items.emplace_back());
  out = std::move(items);
}

void YamlReader::any(const YAML::Node& n, platform::Value& out) {
  if (!n.IsDefined()) return;
  if (n.IsNull()) {
    out = platform::Value();
  } else if (n.IsSequence()) {
    platform::Value::List items;
    for (const auto& item : n) any(item, items.emplace_back());
    out = platform::Value(std::move(items));
  } else if (n.IsMap()) {
    platform::Value::Map m;
    anyMap(n, m);
    out = platform::Value(std::move(m));
  } else {
    const std::string tag = shortTag(n);
    const std::string& s = n.Scalar();
    bool b;
    std::int64_t i;
    double d;
    if (tag == "!!bool" && coreBool(s, b)) {
      out = b;
    } else if (tag == "!!int" && parseInt(s, i)) {
      out = i;
    } else if ((tag == "!!float" || tag == "!!int") && parseFloat(s, d)) {
      out = d;
    } else {
      // Quoted scalars, other tags and text that does not fit its tag stay as text.
      out = s;
    }
  }
}

void YamlReader::anyMap(const YAML::Node& n, platform::Value::Map& out) {
  if (!n.IsDefined() || n.IsNull()) return;
  if (!n.IsMap()) return mismatch(n, "map[string]interface {}");
  rejectRepeatedKeys(n);
  for (auto it = n.begin(); it != n.end(); ++it) {
    if (!it->first.IsScalar()) continue;
    // out is not cleared first: entries already there stay unless the mapping has the same key.
    any(it->second, out[it->first.Scalar()]);
  }
}

void YamlReader::mismatch(const YAML::Node& n, std::string_view into) {
  const std::string tag = shortTag(n);
  std::string value;
  if (n.IsScalar()) {
    const std::string& s = n.Scalar();
    // Over 10 bytes the value is cut to 7 and dots, so "abcdefghijk" shows as `abcdefg...`.
    value = s.size() > 10 ? " `" + s.substr(0, 7) + "...`" : " `" + s + "`";
  }
  errors_.push_back("line " + std::to_string(n.Mark().line + 1) + ": cannot unmarshal " + tag + value + " into " +
                    std::string(into));
}

void YamlReader::rejectRepeatedKeys(const YAML::Node& n) {
  std::map<std::string, int, std::less<>> firstLine;
  for (auto it = n.begin(); it != n.end(); ++it) {
    if (!it->first.IsScalar()) continue;
    const int line = it->first.Mark().line + 1;
    // emplace keeps the first entry, so a third use of a key also cites the first line. Keys
    // compare by text: 1 and "1" are the same key.
    const auto [at, fresh] = firstLine.emplace(it->first.Scalar(), line);
    if (!fresh) {
      errors_.push_back("line " + std::to_string(line) + ": mapping key \"" + it->first.Scalar() +
                        "\" already defined at line " + std::to_string(at->second));
    }
  }
}

platform::Result<void> YamlReader::result() const {
  if (errors_.empty()) return {};
  std::string msg = "yaml: unmarshal errors:";
  for (const auto& e : errors_) msg += "\n  " + e;
  return platform::fail(std::move(msg));
}

platform::Result<YAML::Node> parseYamlDocument(std::string_view text) {
  // yaml-cpp reports syntax errors by throwing; they become a failed Result here, so callers need
  // no try block.
  try {
    return YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    // A null mark holds no position, so the message leaves the line out. Other marks count from
    // zero, hence the + 1.
    if (e.mark.is_null()) return platform::fail("yaml: " + e.msg);
    return platform::fail("yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
}

}  // namespace orbilune::skill
