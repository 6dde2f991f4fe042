/*
 * Evaluates a textual condition against a map of input data and reports which branch it selects.
 * Execute fills in placeholders with replacePlaceholders, trims the result and hands it to
 * evaluateCondition, which looks up the left side as a key path and treats the right side as
 * literal text. With limit = 60, "score > {{limit}}" becomes "score > 60", and score is then read
 * from the data. Failures carry both a message and a result map.
 */
#include "internal/service/skills/condition_branch_tool.h"

#include <re2/re2.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/service/skills/tool_params.h"
#include "internal/service/skills/tool_result.h"

namespace orbilune::service::skills {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

// Returns a view into s, so the text behind it must outlive the result. Blank text gives an empty
// view.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// s cut at each sep: n separators give n+1 parts, empty ones kept.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = s.find(sep); at != std::string_view::npos; at = s.find(sep, start)) {
    parts.push_back(s.substr(start, at - start));
    start = at + sep.size();
  }
  parts.push_back(s.substr(start));
  return parts;
}

// The pattern must capture the key in its first group. Inserted text goes straight to out and is
// not scanned again in the same pass, so a value that contains a placeholder cannot make the loop
// run forever.
std::string replaceAll(std::string_view text, const RE2& pattern, const platform::Value::Map& data) {
  std::string out;
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece match[2];
  while (!rest.empty() && pattern.Match(rest, 0, rest.size(), RE2::UNANCHORED, match, 2)) {
    out.append(rest.data(), static_cast<size_t>(match[0].data() - rest.data()));
    out += platform::formatV(lookupKeyPath(data, std::string_view(match[1].data(), match[1].size())));
    rest.remove_prefix(static_cast<size_t>(match[0].data() - rest.data()) + match[0].size());
  }
  out.append(rest.data(), rest.size());
  return out;
}

// strtod's reading: leading blanks skipped, the rest after the number
// ignored, 0 when the text does not start with a number.
double numberPrefix(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Equality compares the printed texts, the other operators compare numbers: 1 against "1.0" is not
// equal, yet >= holds. Text without a leading number counts as 0. The final return stands for "<",
// so op must be one of kOperators.
bool compare(std::string_view op, const platform::Value& value, std::string_view literal) {
  const std::string left = platform::formatV(value);
  if (op == "==") return left == literal;
  if (op == "!=") return left != literal;
  const double a = numberPrefix(left);
  const double b = numberPrefix(std::string(literal));
  if (op == ">=") return a >= b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  return a < b;
}

}  // namespace

platform::Value lookupKeyPath(const platform::Value::Map& data, std::string_view path) {
  const platform::Value::Map* current = &data;
  platform::Value found;
  for (const std::string_view name : split(path, ".")) {
    // Reached when the value just found is not a map but the path goes on, as for "a.b" with a =
    // 3.
    if (current == nullptr) return {};
    const auto it = current->find(std::string(name));
    if (it == current->end()) return {};
    found = it->second;
    current = found.asMap();
  }
  return found;
}

std::string replacePlaceholders(std::string_view condition, const platform::Value::Map& data) {
  static const RE2 braces(R"(\{\{(\w+)\}\})");
  static const RE2 dollar(R"(\$(\w+))");
  // The second pass also sees what the first one put in.
  return replaceAll(replaceAll(condition, braces, data), dollar, data);
}

// The forms are tried in a fixed order and the first that fits decides, so a condition with
// "contains" is a text search even if its right side holds ">".
platform::Result<bool> evaluateCondition(std::string_view condition, const platform::Value::Map& data) {
  if (const auto at = condition.find("is empty"); at != std::string_view::npos) {
    const platform::Value v = lookupKeyPath(data, trim(condition.substr(0, at)));
    if (v.isNull()) return true;
    const std::string* s = v.getString();
    // Only a missing value or an empty text counts as empty; a number 0 or an empty list does not.
    return s != nullptr && s->empty();
  }
  if (const auto at = condition.find("is not empty"); at != std::string_view::npos) {
    const platform::Value v = lookupKeyPath(data, trim(condition.substr(0, at)));
    if (v.isNull()) return false;
    const std::string* s = v.getString();
    return s == nullptr || !s->empty();
  }
  if (condition.find("contains") != std::string_view::npos) {
    const auto parts = split(condition, "contains");
    // With "contains" occurring twice there are three parts, and the condition falls through to
    // the operators.
    if (parts.size() == 2) {
      const std::string text = platform::formatV(lookupKeyPath(data, trim(parts[0])));
      return text.find(trim(parts[1])) != std::string::npos;
    }
  }
  // Two-character operators come before their one-character prefixes. Otherwise "a >= 5" would be
  // cut at ">" and compared with "= 5", which reads as 0.
  static constexpr std::array<std::string_view, 6> kOperators = {"==", "!=", ">=", "<=", ">", "<"};
  for (const std::string_view op : kOperators) {
    if (condition.find(op) == std::string_view::npos) continue;
    const auto parts = split(condition, op);
    if (parts.size() != 2) continue;
    return compare(op, lookupKeyPath(data, trim(parts[0])), trim(parts[1]));
  }
  return platform::fail("无法解析条件: " + std::string(condition));
}

platform::Result<platform::Value> ConditionBranchTool::Execute(const platform::Context& /*ctx*/,
                                                              const platform::Value::Map& params) const {
  const auto failWith = [](std::string message) -> platform::Result<platform::Value> {
    platform::Value answer = platform::Value::map();
    // Copies the message, which the next line moves away, so this order matters.
    answer.set("error", message);
    return platform::fail(errorWithResult(std::move(answer), std::move(message)));
  };
  const std::string condition = textParam(params, "condition");
  if (condition.empty()) return failWith("缺少condition参数");

  // Stands in for absent input_data: every lookup then finds nothing, and "x is empty" holds.
  static const platform::Value::Map kEmpty;
  const platform::Value::Map* data = mapParam(params, "input_data");
  const std::string replaced = replacePlaceholders(condition, data ? *data : kEmpty);
  const auto holds = evaluateCondition(trim(replaced), data ? *data : kEmpty);
  if (!holds) return failWith(holds.error().message());

  platform::Value answer = platform::Value::map();
  answer.set("result", *holds);
  answer.set("branch_taken", *holds ? "true" : "false");
  // Reports the condition as given, before placeholders were replaced.
  answer.set("condition", condition);
  return answer;
}

}  // namespace orbilune::service::skills
