/*
 * Writes nlohmann documents as text and reads them into typed fields, with errors worded for Go
 * types. One recursive template writes both the compact and the indented form. A field read goes
 * from findKey through present to a readField overload, which sets its target once the value has
 * passed the type checks. The syntax helpers work on raw text and replace bad bytes and oversized
 * numbers at equal length, so an offset from nlohmann still fits the caller's input. The split
 * functions let the parser judge the text first, then cut the pieces out of the input with
 * RawScanner.
 */
#include "pkg/platform/json/util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "pkg/platform/float_text.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::platform::json {

using Json = nlohmann::json;

namespace {

// indent empty: compact. Otherwise each member and element on its own line,
// indent repeated per level, and empty objects and arrays kept as {} and [].
template <class J>
void appendGoJson(std::string& out, const J& j, std::string_view indent = {}, int depth = 0) {
  using T = typename J::value_t;
  // Does nothing in compact form, so the branches below call it without asking which form is
  // written. Members pass depth + 1 and the closing bracket passes depth: with two spaces, {"a":1}
  // puts "a": 1 on a line of its own, indented by two, and the closing brace at the margin.
  const auto newline = [&](int level) {
    if (indent.empty()) return;
    out.push_back('\n');
    for (int i = 0; i < level; ++i) out += indent;
  };
  switch (j.type()) {
    case T::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        appendJsonString(out, it.key(), JsonEscape::GoEncoder);
        out.push_back(':');
        if (!indent.empty()) out.push_back(' ');
        appendGoJson(out, it.value(), indent, depth + 1);
      }
      // first is still true when the loop met no member, which is how an empty object avoids the
      // line break.
      if (!first) newline(depth);
      out.push_back('}');
      break;
    }
    case T::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : j) {
        if (!first) out.push_back(',');
        first = false;
        newline(depth + 1);
        appendGoJson(out, e, indent, depth + 1);
      }
      if (!first) newline(depth);
      out.push_back(']');
      break;
    }
    case T::string: appendJsonString(out, j.template get_ref<const std::string&>(), JsonEscape::GoEncoder); break;
    case T::boolean: out += j.template get<bool>() ? "true" : "false"; break;
    case T::number_integer: out += std::to_string(j.template get<int64_t>()); break;
    case T::number_unsigned: out += std::to_string(j.template get<uint64_t>()); break;
    case T::number_float: {
      const double x = j.template get<double>();
      // JSON has no number for NaN and infinities; null keeps the output
      // valid JSON.
      if (std::isfinite(x)) {
        out += formatFloatJson(x);
      } else {
        out += "null";
      }
      break;
    }
    default: out += "null"; break;  // null, binary, discarded: all written as null
  }
}

}  // namespace

std::string dumpJson(const nlohmann::ordered_json& j) {
  std::string out;
  appendGoJson(out, j);
  return out;
}

std::string dumpJson(const Json& j) {
  std::string out;
  appendGoJson(out, j);
  return out;
}

std::string dumpJsonIndented(const Json& j) {
  std::string out;
  appendGoJson(out, j, "  ");
  return out;
}

namespace {

// key is the name the caller asked for, so a member spelled "NAME" in the document is still
// reported as "name" when that was requested.
Error typeError(std::string_view jsonType, std::string_view key, std::string_view goType) {
  std::string m = "json: cannot unmarshal ";
  m += jsonType;
  m += " into Go struct field ";
  m += key;
  m += " of type ";
  m += goType;
  return Error(std::move(m));
}

// The member to read, or nullptr when missing or null.
const Json* present(const Json& obj, std::string_view key) {
  const Json* v = findKey(obj, key);
  return v && !v->is_null() ? v : nullptr;
}

// nlohmann stores a parsed 3 as unsigned and -3 as signed, and is_number_integer is true of both,
// so the first branch must rule unsigned out. The range is checked in the wide type before
// narrowing: 3000000000 read into a 32-bit int fails the check, leaves the chain and is reported
// as "number 3000000000". A literal 3.0 fails as well, because nlohmann holds it as a float.
template <class Int>
Result<void> readInt(const Json& obj, std::string_view key, Int& out, std::string_view goType) {
  const Json* v = present(obj, key);
  if (!v) return {};
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    const auto x = v->get<int64_t>();
    if (x >= std::numeric_limits<Int>::min() && x <= std::numeric_limits<Int>::max()) {
      out = static_cast<Int>(x);
      return {};
    }
  } else if (v->is_number_unsigned()) {
    const auto x = v->get<uint64_t>();
    if (x <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) {
      out = static_cast<Int>(x);
      return {};
    }
  } else if (!v->is_number()) {
    return fail(typeError(typeName(*v), key, goType));
  }
  // A fraction or an integer out of range: the error names the literal ("number 1.5").
  return fail(typeError("number " + v->dump(), key, goType));
}

}  // namespace

// nlohmann's three number kinds share one name, since JSON itself has a single number type.
const char* typeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "null";
  }
}

namespace {

// The offending byte as syntax errors show it: the byte taken as a code
// point, escaped as quote() escapes it, between single quotes.
std::string quoteChar(unsigned char c) {
  // Both quote characters are settled before quote() is called, because here the single quote is
  // the delimiter that needs a backslash and the double quote needs none.
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string rune;
  appendRune(rune, c);
  // The first and last characters are the delimiters quote() adds; they are cut off to make room
  // for single quotes.
  const std::string q = quote(rune);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

// Any byte may stand inside a string, but nlohmann takes only valid UTF-8. Each
// byte of an invalid sequence becomes 'x', which is as valid as the byte
// inside a string and as invalid outside one; nullopt when s is valid UTF-8.
std::optional<std::string> withValidUtf8(std::string_view s) {
  // The copy is made at the first bad byte, so valid text costs none. One byte replaces one byte,
  // which keeps offsets in the copy equal to offsets in s; syntaxError relies on this when it
  // indexes input.
  std::optional<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = decodeRune(s.substr(i));
    if (!d.valid) {
      if (!out) out.emplace(s);
      (*out)[i] = 'x';
    }
    i += d.width;
  }
  return out;
}

// Where a syntax error happened, in the error's words, from nlohmann's reason.
std::string_view syntaxContext(std::string_view reason) {
  // This table has to be searched before the next one. A control character inside an object key
  // gives a message that contains "invalid string: control character" but ends in "expected string
  // literal", and the tail alone would name the wrong place.
  static constexpr std::pair<std::string_view, std::string_view> kByReason[] = {
      {"invalid string: control character", "in string literal"},
      {"forbidden character after backslash", "in string escape code"},
      {"expected digit after '.'", "after decimal point in numeric literal"},
      {"digit after exponent", "in exponent of numeric literal"},
      {"expected digit after '-'", "in numeric literal"},
  };
  static constexpr std::pair<std::string_view, std::string_view> kByExpectation[] = {
      {"expected end of input", "after top-level value"},
      {"expected ':'", "after object key"},
      {"expected '}'", "after object key:value pair"},
      {"expected ']'", "after array element"},
      {"expected string literal", "looking for beginning of object key string"},
  };
  for (const auto& [needle, context] : kByReason) {
    if (reason.find(needle) != std::string_view::npos) return context;
  }
  // nlohmann closes its message with the token it was waiting for, hence the match on the end. For
  // {"a" 1} the message ends in "expected ':'", which gives "after object key".
  for (const auto& [tail, context] : kByExpectation) {
    if (reason.ends_with(tail)) return context;
  }
  return "looking for beginning of value";
}

}  // namespace

bool isValidJson(std::string_view input) {
  if (Json::accept(input.begin(), input.end())) return true;
  // An empty result means the text was valid UTF-8 already, so the first refusal stands and no
  // second check is made.
  const auto fixed = withValidUtf8(input);
  return fixed && Json::accept(fixed->begin(), fixed->end());
}

// Counts brackets in a single pass without recursion, so deep input uses no extra stack here.
// Bracket kinds are not matched against each other, since that is left to the parser. With the
// limit at 10000, that many open brackets pass and one more fails.
std::optional<std::string> nestingError(std::string_view input) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNestingDepth) {
        return "invalid character " + quoteChar(static_cast<unsigned char>(c)) + " exceeded max depth";
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

std::optional<std::string> outOfRangeNumbersAsNull(std::string_view input) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < input.size();) {
    const char c = input[i];
    if (c == '"') {
      // Strings are skipped whole, so digits inside them are not taken for numbers. An escape
      // advances by two, which carries the scan past an escaped quote. In an unclosed string i may
      // run beyond the end, and the outer loop then stops.
      for (++i; i < input.size() && input[i] != '"'; i += input[i] == '\\' ? 2 : 1) {
      }
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    // The run gathers any characters a number may contain without checking their order; what
    // decides is whether strtod overflows to infinity. In [1e400,2] the token 1e400 does and 2
    // does not, so the result is "[null ,2]".
    const std::size_t start = i;
    while (i < input.size() && std::string_view("+-0123456789.eE").find(input[i]) != std::string_view::npos) ++i;
    const std::string token(input.substr(start, i - start));
    if (!std::isinf(std::strtod(token.c_str(), nullptr))) continue;
    if (!out) out.emplace();
    // Padded to the number's length, so a syntax error elsewhere keeps its offset.
    out->append(input.substr(copied, start - copied)).append("null");
    // 1e400 has five characters, so one blank follows null. The max keeps the unsigned subtraction
    // from wrapping should a token be shorter than four.
    out->append(std::max<std::size_t>(i - start, 4) - 4, ' ');
    // Marks where unwritten input begins; the next replacement, or the append after the loop,
    // copies from here.
    copied = i;
  }
  if (out) out->append(input.substr(copied));
  return out;
}

std::string syntaxError(std::string_view input) {
  // Invalid bytes inside strings pass, so the error is looked for in the
  // text with them replaced, unless that text is valid.
  const auto fixed = withValidUtf8(input);
  const std::string_view checked = fixed && !Json::accept(fixed->begin(), fixed->end()) ? *fixed : input;
  // One past the end stands for the end of input, so this start value gives the "unexpected end"
  // text unless the parser reports another place.
  std::size_t at = input.size() + 1;
  std::string reason;
  // 1e400 is well-formed, but no double holds it: the text looked at has it
  // as null, and when nothing else is wrong the fault is the number's (the
  // library's own text is not ours to show).
  const auto nulled = outOfRangeNumbersAsNull(checked);
  const std::string_view looked = nulled ? std::string_view(*nulled) : checked;
  try {
    const Json parsed = Json::parse(looked.begin(), looked.end());
    if (nulled) return std::string(kNumberOutOfRange);
  } catch (const Json::parse_error& e) {
    at = e.byte;
    reason = e.what();
  }
  // nlohmann counts bytes from 1, hence at - 1. For {"a":1,} it stops at byte 8, so input[7] is
  // the brace and the text reads "invalid character '}' looking for beginning of object key
  // string". The byte is taken from input and not from the replaced text, so the message shows
  // what the caller sent.
  if (at == 0 || at > input.size()) return "unexpected end of JSON input";
  return "invalid character " + quoteChar(static_cast<unsigned char>(input[at - 1])) + " " +
         std::string(syntaxContext(reason));
}

const Json* findKey(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  // The exact lookup comes first so that a member differing in case cannot shadow it. If several
  // members match only without regard to case, the first in sorted order wins: asked for "Name",
  // an object with "NAME" and "name" gives "NAME".
  if (auto it = obj.find(key); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (equalFoldAscii(it.key(), key)) return &*it;
  }
  return nullptr;
}

Result<void> readField(const Json& obj, std::string_view key, std::string& out) {
  const Json* v = present(obj, key);
  if (!v) return {};
  // Nothing is converted between types: {"id":5} read into a string fails with "json: cannot
  // unmarshal number into Go struct field id of type string".
  if (!v->is_string()) return fail(typeError(typeName(*v), key, "string"));
  out = v->get<std::string>();
  return {};
}

Result<void> readField(const Json& obj, std::string_view key, int64_t& out) {
  return readInt(obj, key, out, "int64");
}

Result<void> readField(const Json& obj, std::string_view key, int& out) { return readInt(obj, key, out, "int"); }

Result<void> readField(const Json& obj, std::string_view key, double& out) {
  const Json* v = present(obj, key);
  if (!v) return {};
  // Integers are accepted too, so 3 reads as 3.0; above 2^53 an integer may be rounded to the
  // nearest double.
  if (!v->is_number()) return fail(typeError(typeName(*v), key, "float64"));
  out = v->get<double>();
  return {};
}

Result<void> readField(const Json& obj, std::string_view key, bool& out) {
  const Json* v = present(obj, key);
  if (!v) return {};
  if (!v->is_boolean()) return fail(typeError(typeName(*v), key, "bool"));
  out = v->get<bool>();
  return {};
}

Result<void> readField(const Json& obj, std::string_view key, std::vector<std::string>& out) {
  const Json* v = present(obj, key);
  if (!v) return {};
  if (!v->is_array()) return fail(typeError(typeName(*v), key, "[]string"));
  // Elements are gathered aside and moved into out at the end, so a bad element late in the array
  // leaves out as it was. A null element becomes an empty string: ["a",null] gives two items.
  std::vector<std::string> items;
  items.reserve(v->size());
  for (const Json& e : *v) {
    if (e.is_null()) {
      items.emplace_back();
    } else if (e.is_string()) {
      items.push_back(e.get<std::string>());
    } else {
      return fail(typeError(typeName(e), key, "string"));
    }
  }
  out = std::move(items);
  return {};
}

Result<void> readField(const Json& obj, std::string_view key, std::map<std::string, std::string>& out) {
  const Json* v = present(obj, key);
  if (!v) return {};
  if (!v->is_object()) return fail(typeError(typeName(*v), key, "map[string]string"));
  std::map<std::string, std::string> m;
  for (auto it = v->begin(); it != v->end(); ++it) {
    if (it->is_null()) {
      // The bare subscript inserts the key with an empty string, so a null member is kept and not
      // dropped.
      m[it.key()];
    } else if (it->is_string()) {
      m[it.key()] = it->get<std::string>();
    } else {
      return fail(typeError(typeName(*it), key, "string"));
    }
  }
  out = std::move(m);
  return {};
}

Result<void> readField(const Json& obj, std::string_view key, Value::Map& out) {
  const Json* v = present(obj, key);
  if (!v) return {};
  if (!v->is_object()) return fail(typeError(typeName(*v), key, "map[string]interface {}"));
  // The object check above is what allows asMap's result to be dereferenced. The temporary Value
  // lives until the end of the statement, long enough for the assignment.
  out = *fromJson(*v).asMap();
  return {};
}

Result<void> readField(const Json& obj, std::string_view key, Value& out) {
  // A null member counts as missing here as well, so out keeps its earlier value although a Value
  // could hold null.
  const Json* v = present(obj, key);
  if (!v) return {};
  out = fromJson(*v);
  return {};
}

// ---- raw member texts ----

namespace {

// Walks over text the parser has already judged and returns views into it, so that text must
// outlive the tokens. The string and bracket loops have no test for the end of the text; they rely
// on each quote and bracket being closed.
class RawScanner {
 public:
  explicit RawScanner(std::string_view s) : s_(s) {}

  void skipWs() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void expect(char) { ++pos_; }  // the text was validated before scanning

  // Must be called with the position on the opening quote. The token keeps both quotes and its
  // escapes undecoded.
  std::string_view stringToken() {
    const std::size_t start = pos_++;
    while (s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
    ++pos_;
    return s_.substr(start, pos_ - start);
  }

  // Returns the value's text unchanged, inner blanks included. Objects and arrays run until their
  // depth is back to 0; other values run to the next comma, closing bracket or blank.
  std::string_view valueToken() {
    const std::size_t start = pos_;
    const char c = peek();
    if (c == '"') {
      stringToken();
    } else if (c == '{' || c == '[') {
      int depth = 0;
      do {
        const char d = s_[pos_];
        if (d == '"') {
          stringToken();
          // In a do-while, continue jumps to the depth test, which holds because a string here
          // lies inside an open bracket. Skipping strings whole keeps a brace as in {"a":"}"} from
          // being counted.
          continue;
        }
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') --depth;
        ++pos_;
      } while (depth > 0);
    } else {
      while (pos_ < s_.size() && std::string_view(",}] \t\r\n").find(s_[pos_]) == std::string_view::npos) ++pos_;
    }
    return s_.substr(start, pos_ - start);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// input as a document; a number out of range reads as null, since the
// members are cut from input itself and their readers judge them.
Json parseOrDiscard(std::string_view input) {
  // With the last argument false, nlohmann returns a discarded value on failure and does not
  // throw.
  Json parsed = Json::parse(input.begin(), input.end(), nullptr, false);
  if (!parsed.is_discarded()) return parsed;
  const auto nulled = outOfRangeNumbersAsNull(input);
  if (!nulled) return parsed;
  return Json::parse(nulled->begin(), nulled->end(), nullptr, false);
}

}  // namespace

Result<std::map<std::string, std::string>> splitTopLevelObject(std::string_view input) {
  Json parsed = parseOrDiscard(input);
  if (parsed.is_discarded()) return fail(syntaxError(input));
  if (!parsed.is_object()) {
    return fail(std::string("json: cannot unmarshal ") + typeName(parsed) +
                " into Go value of type map[string]json.RawMessage");
  }
  std::map<std::string, std::string> out;
  RawScanner sc(input);
  sc.skipWs();
  sc.expect('{');
  sc.skipWs();
  while (sc.peek() == '"') {
    const std::string key = Json::parse(sc.stringToken()).get<std::string>();
    sc.skipWs();
    sc.expect(':');
    sc.skipWs();
    // For {"a":1e400,"a":[1, 2]} the first pass stores "1e400" and the second replaces it with
    // "[1, 2]". The text comes from input, so the number's own spelling is kept even though the
    // parsed document had null for it.
    out.insert_or_assign(key, std::string(sc.valueToken()));
    sc.skipWs();
    if (sc.peek() != ',') break;
    sc.expect(',');
    sc.skipWs();
  }
  return out;
}

Result<std::vector<std::string>> splitTopLevelArray(std::string_view input) {
  Json parsed = parseOrDiscard(input);
  if (parsed.is_discarded()) return fail(syntaxError(input));
  if (!parsed.is_array()) {
    return fail(std::string("json: cannot unmarshal ") + typeName(parsed) +
                " into Go value of type []json.RawMessage");
  }
  std::vector<std::string> out;
  RawScanner sc(input);
  sc.skipWs();
  sc.expect('[');
  sc.skipWs();
  // An empty array ends the loop at once. For [1, "x"] the pieces are 1 and "x", the latter still
  // in its quotes.
  while (sc.peek() != ']') {
    out.emplace_back(sc.valueToken());
    sc.skipWs();
    if (sc.peek() != ',') break;
    sc.expect(',');
    sc.skipWs();
  }
  return out;
}

}  // namespace orbilune::platform::json
