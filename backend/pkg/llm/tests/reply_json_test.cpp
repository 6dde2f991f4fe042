// The in-place reading of a reply's JSON takes and refuses what nlohmann's
// parser does and builds the same document, long strings (decoded beside
// the parser) included.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pkg/llm/reply_json.h"

namespace orbilune::llm::wire {
namespace {

using nlohmann::json;

// nlohmann's own verdict: the whole text, or its first value only.
std::optional<json> reference(const std::string& text, bool whole) {
  if (whole) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
  }
  json doc;
  try {
    std::istringstream in{text};
    in >> doc;
  } catch (const json::exception&) {  // a syntax error, or a number no double holds
    return std::nullopt;
  }
  return doc;
}

TEST(ReplyJson, LongStringsReadBesideTheParserGiveNlohmannsDocumentAndVerdict) {
  const std::string filler(kLongJsonString + 7, 'a');
  const std::string l = "\"" + filler;  // a long string's opening and bytes, to be closed
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"plain", "{\"content\":" + l + "\"}"},
      {"escapes", "{\"c\":" + l + "\\n\\t\\\"\\\\\\/\\b\\f\\r\\u00e9\\u0000\\uD83D\\uDE00 ok\"}"},
      {"many, as key and in arrays", "{" + l + "k\":[" + l + "1\",\"short\"," + l + "2\"],\"n\":1.5e3}"},
      {"duplicate key, the later wins", "{\"a\":" + l + "1\",\"a\":" + l + "2\"}"},
      {"an escaped quote before the closing one", "[" + l + "\\\\\\\"\"]"},
      {"an even run of backslashes ends it", "[" + l + "\\\\\\\\\",1]"},
      {"multibyte text", "[" + l + "你好 ünïcode 😀\"]"},
      {"a number after it", "{\"a\":" + l + "\",\"u\":18446744073709551615,\"i\":-9223372036854775808,\"f\":1e-7}"},
      {"unknown escape", "[" + l + "\\x\"]"},
      {"short \\u escape", "[" + l + "\\u12\"]"},
      {"lone high surrogate", "[" + l + "\\uD83D x\"]"},
      {"high surrogate then no low one", "[" + l + "\\uD83D\\u0041\"]"},
      {"lone low surrogate", "[" + l + "\\uDE00\"]"},
      {"raw control byte", "[" + l + "\n\"]"},
      {"backslash at the end", "[" + l + "\\"},
      {"unterminated", "[" + l},
      {"a string right after a number", "[1" + l + "\"]"},
      {"a string inside a broken literal", "[tru" + l + "\"]"},
      {"missing colon before it", "{\"a\" " + l + "\"}"},
      {"trailing text after the value", "{\"a\":" + l + "\"} tail " + l + "\""},
      {"two values", "[" + l + "\"][1]"},
      {"only a long string", l + "\""},
      {"number overflow", "[" + l + "\",1e400]"},
  };
  for (const Case& c : cases) {
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (whole ? " (whole)" : " (first value)"));
      const auto want = reference(c.text, whole);
      const auto got = parseInPlace(c.text, whole);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (want) {
        EXPECT_TRUE(*got == *want);
      }
    }
  }
}

}  // namespace
}  // namespace orbilune::llm::wire
