/*
 * Fills placeholders in text from a variable map and decides whether an expression is true.
 * renderTemplate follows dotted chains such as {{ .a.b }} and gives the input back untouched when
 * one of them cannot be handled; substituteVariables swaps exact {{name}} marks and leaves the
 * others. evaluateExpression knows no variables, so a caller has to fill them in first; it splits
 * the text at an operator and leaves the verdict to compareValues. Nothing is kept between calls.
 */
#include "internal/service/workflow_expr.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "pkg/platform/format.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service {

using platform::Value;

namespace {

constexpr std::string_view kNoValue = "<no value>";

// The characters trimmed inside the braces; other blanks stay and make fieldChain refuse the
// action.
bool isActionSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Letters, digits and '_'; bytes of multi-byte characters count as letters.
bool isNameByte(char c) {
  // Where char is signed, bytes from 0x80 up are negative, and the comparison below would miss
  // them without this cast.
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The names of a ".a.b" chain; none for "." alone; nullopt for anything
// that is not a field chain.
std::optional<std::vector<std::string_view>> fieldChain(std::string_view action) {
  if (action.empty() || action[0] != '.') return std::nullopt;
  std::vector<std::string_view> names;
  // An empty list, unlike nullopt, is a valid answer: evalChain prints the whole map for it.
  if (action.size() == 1) return names;
  std::size_t i = 0;
  // Each round takes one dot and one name, so ".user.name" gives "user" and "name". Whatever
  // follows a name must be another dot: ".a b" fails at the blank, and ".a." fails on its empty
  // second name.
  while (i < action.size()) {
    if (action[i] != '.') return std::nullopt;
    const std::size_t start = ++i;
    while (i < action.size() && isNameByte(action[i])) ++i;
    // A name starts with a letter; ".5" would be a number.
    if (i == start || (action[start] >= '0' && action[start] <= '9')) return std::nullopt;
    // The names are views into the template text and must not outlive it.
    names.push_back(action.substr(start, i - start));
  }
  return names;
}

// The printed value of one chain, or nullopt when the chain cannot be
// followed (a step through something that is not a map).
std::optional<std::string> evalChain(const std::vector<std::string_view>& names, const Value::Map& variables) {
  if (names.empty()) return platform::formatV(Value(variables));
  const Value::Map* map = &variables;
  const Value* current = nullptr;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Set to null by the round before when its value was no map: with a = 5, ".a.b" finds a and
    // stops here.
    if (!map) return std::nullopt;
    const auto it = map->find(std::string(names[i]));
    if (it == map->end()) {
      // Only the last name may be missing. With no variables ".a" prints the placeholder text,
      // while ".a.b" fails and so leaves the whole template unfilled.
      if (i + 1 < names.size()) return std::nullopt;
      return std::string(kNoValue);
    }
    current = &it->second;
    map = current->asMap();
  }
  if (current->isNull()) return std::string(kNoValue);
  return platform::formatV(*current);
}

// A decimal number: an optional sign, digits with at most one point, an
// optional exponent, nothing else. Overflow is no number.
std::optional<double> parseDecimal(std::string_view s) {
  // The form is checked by hand because strtod alone would also take leading blanks, hexadecimal,
  // "inf" and "nan", and would ignore trailing text.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Counts digits on both sides of the point, so "5." and ".5" pass while ".", "-" and empty text
  // do not.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t expStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == expStart) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string text(s);
  // strtod sets errno only on trouble, so an old ERANGE has to be cleared first.
  errno = 0;
  const double d = std::strtod(text.c_str(), nullptr);
  // ERANGE can also mean a result too small; the infinity test lets that through and refuses only
  // overflow such as "1e999".
  if (errno == ERANGE && std::isinf(d)) return std::nullopt;
  return d;
}

}  // namespace

std::string renderTemplate(std::string_view text, const Value::Map& variables) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    const std::size_t close = text.find("}}", open + 2);
    // Returning text here and below drops what was already filled in, so a template is rendered
    // completely or not at all.
    if (close == std::string_view::npos) return std::string(text);
    std::string_view action = text.substr(open + 2, close - open - 2);
    while (!action.empty() && isActionSpace(action.front())) action.remove_prefix(1);
    while (!action.empty() && isActionSpace(action.back())) action.remove_suffix(1);
    const auto chain = fieldChain(action);
    if (!chain) return std::string(text);
    const auto printed = evalChain(*chain, variables);
    if (!printed) return std::string(text);
    // The value goes straight to the output and is never scanned, so braces inside it stay
    // literal.
    out.append(*printed);
    pos = close + 2;
  }
  return out;
}

std::string substituteVariables(std::string_view expression, const Value::Map& variables) {
  std::string out(expression);
  // Each variable makes its own pass over the result of the one before, so a value that holds the
  // mark of a later variable is filled in too. With count = 5, "{{count}} > 3" becomes "5 > 3";
  // "{{ count }}" has blanks and stays.
  for (const auto& [name, value] : variables) {
    const std::string placeholder = "{{" + name + "}}";
    const std::string printed = platform::formatV(value);
    std::string replaced;
    std::size_t pos = 0;
    // The search goes on behind the mark in the old text, so a value containing its own mark
    // cannot make the loop run for ever.
    for (std::size_t at; (at = out.find(placeholder, pos)) != std::string::npos; pos = at + placeholder.size()) {
      replaced.append(out, pos, at - pos);
      replaced.append(printed);
    }
    replaced.append(out, pos, std::string::npos);
    out = std::move(replaced);
  }
  return out;
}

platform::Result<bool> evaluateExpression(std::string_view expression) {
  const std::string_view text = platform::trimSpace(expression);
  // Two-character operators come first, or "5 >= 3" would split at ">" and leave "= 3" on the
  // right. The list's order decides, not the position in the text, and only the first occurrence
  // splits: "a == b == c" compares "a" with "b == c".
  for (const std::string_view op : {">=", "<=", "==", "!=", ">", "<"}) {
    const std::size_t at = text.find(op);
    if (at == std::string_view::npos) continue;
    return compareValues(platform::trimSpace(text.substr(0, at)), platform::trimSpace(text.substr(at + op.size())),
                         op);
  }
  // Reached only without an operator. Case does not matter, so "TRUE" is true; other words and
  // empty text are errors.
  const std::string lowered = platform::toLowerUnicode(text);
  if (lowered == "true" || lowered == "1") return true;
  if (lowered == "false" || lowered == "0") return false;
  return platform::fail(platform::errorf("cannot evaluate expression: %s", lowered));
}

platform::Result<bool> compareValues(std::string_view left, std::string_view right, std::string_view op) {
  const auto l = parseDecimal(left);
  const auto r = parseDecimal(right);
  // Numbers count only when both sides parse: "5.0" equals "5" here, but "5.0" and "5x" are
  // compared as text.
  if (l && r) {
    if (op == "<") return *l < *r;
    if (op == ">") return *l > *r;
    if (op == "==") return *l == *r;
    if (op == ">=") return *l >= *r;
    if (op == "!=") return *l != *r;
    if (op == "<=") return *l <= *r;
  }
  if (op == "==") return left == right;
  if (op == "!=") return left != right;
  // Also reached by an ordering with a side that is no number: "abc < 5" is an error, not a
  // comparison by letters.
  return platform::fail(platform::errorf("unsupported operation: %s", op));
}

}  // namespace orbilune::service
