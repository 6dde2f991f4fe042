/*
 * Feeds script texts to runGoScript and checks the answer map against its possible outcomes:
 * evaluated with a result and a type, parsed but not evaluated with the script echoed back, or
 * failed with an error. Table tests cover the two successes and the two kinds of refusal, by
 * forbidden keyword and by parse error. The rest cover extreme nesting, the tool wrapper's
 * parameter check and random token strings.
 */
#include "internal/service/skill/tools/run_go_script_tool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

constexpr const char* kParsedNote = "表达式已解析，运行时求值需要 yaegi 等解释器";

Value run(std::string_view script) { return runGoScript(script); }

// The answer's field, or null when it is missing.
std::string errorOf(const Value& answer) {
  // A missing "error" and one that is not a string both give "", so this can also be called on a
  // successful answer, as the failure messages below do.
  const Value* e = answer.find("error");
  return e && e->getString() ? *e->getString() : "";
}

TEST(RunGoScript, EvaluatesConstantExpressions) {
  struct Case {
    const char* script;
    Value result;
    const char* type;
  };
  // The type column pins which arithmetic was used. "1 + 2" is float64 3, while the lone literal
  // "2.0" is int64 2. 9007199254740993 is 2^53 + 1, which float64 cannot hold, so adding 0 to it
  // stays in int64. "6 & 3 ^ 1" groups from the left: 6 & 3 is 2, and 2 ^ 1 is 3. "-7 % 2" is -1
  // because the remainder takes the sign of the dividend. "0x1p1023 * 2" reaches 2^1024, past the
  // float64 range, hence "unknown".
  const Case cases[] = {
      // "+", "-", "*", "/" on exactly representable operands are float64 operations.
      {"1 + 2", 3.0, "float64"},
      {"7 / 2", 3.5, "float64"},
      {"1/3", 1.0 / 3.0, "float64"},
      {"-(1+2)", -3.0, "float64"},
      {"1e3 + 1", 1001.0, "float64"},
      {"0.5", 0.5, "float64"},
      {"0x1p-2", 0.25, "float64"},
      {"1 == 1.0", true, "bool"},
      {"1 < 2 && 2 < 3", true, "bool"},
      {"2 > 3 || 1 <= 1", true, "bool"},
      {"1 != 2", true, "bool"},
      // Literals and negations stay integers; integer rules wrap at 64 bits.
      {"-3", int64_t{-3}, "int64"},
      {"7 % 2", int64_t{1}, "int64"},
      {"-7 % 2", int64_t{-1}, "int64"},
      {"5 % -1", int64_t{0}, "int64"},
      {"2.0", int64_t{2}, "int64"},
      {"1e3", int64_t{1000}, "int64"},
      {"0x_FF", int64_t{255}, "int64"},
      {"0o17 | 0b1", int64_t{15}, "int64"},
      {"017", int64_t{15}, "int64"},
      {"6 & 3 ^ 1", int64_t{3}, "int64"},
      {"'a'", int64_t{97}, "int64"},
      {"'\\u4e16'", int64_t{0x4e16}, "int64"},
      {"9007199254740993 + 0", int64_t{9007199254740993}, "int64"},
      {"9223372036854775807 + 1", INT64_MIN, "int64"},
      {"1<<70", int64_t{0}, "int64"},
      {"1 << 62", int64_t{1} << 62, "int64"},
      {"-8>>100", int64_t{-1}, "int64"},
      {"-8 >> 1", int64_t{-4}, "int64"},
      {"^0", Value::uint64(18446744073709551615u), "uint64"},
      {"^5", Value::uint64(18446744073709551610u), "uint64"},
      // Texts.
      {"\"a\" + \"b\"", "ab", "string"},
      {"`r\\n` + \"\\x41\\101\"", "r\\nAA", "string"},
      {"\"a\" == \"a\"", true, "bool"},
      // Values no float64 or int64 holds answer as text.
      {"0.1", "0.1", "string"},
      {"123456.7", "123456.7", "string"},
      {"1e-400", "1e-400", "string"},
      {"1234567890123456789012345", "1234567890123456789012345", "string"},
      {"1e1000", "1" + std::string(1000, '0'), "string"},
      {"1e999999999", "1e+999999999", "string"},
      {"1.5e-5000", "1.5e-5000", "string"},
      // An infinite float result is the unknown value, which "!" turns into true.
      {"0x1p1023 * 2", "unknown", "string"},
      {"-0x1p1023 - 0x1p1023", "unknown", "string"},
      {"!(0x1p1023 * 2)", true, "bool"},
      {"(0x1p1023 * 2) && 1 < 2", false, "bool"},
      {"(0x1p1023 * 2) || 1 < 2", true, "bool"},
      {"1 < 2 && (0x1p1023 * 2)", false, "bool"},
      {"2i", "(0+2i)", "complex128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Value answer = run(c.script);
    EXPECT_EQ(at(answer, "success"), Value(true));
    // Scripts that merely parse answer success true as well, so "evaluated" is what tells the two
    // outcomes apart.
    EXPECT_EQ(at(answer, "evaluated"), Value(true));
    EXPECT_EQ(at(answer, "result"), c.result) << platform::formatV(at(answer, "result")) << ' ' << errorOf(answer);
    EXPECT_EQ(at(answer, "type"), Value(c.type));
  }
}

TEST(RunGoScript, AnswersParsedButNotEvaluatedWithTheScript) {
  // Several scripts sit right beside ones that do evaluate. "0.1" alone answers as text, but
  // "-0.1" and "0.1+0.2" have no value; "-3" evaluates, "+1" does not. "!" accepts the unknown
  // value of "0x1p1023 * 2", while adding 1 to it gives up. 18446744073709551615 is 2^64 - 1,
  // which fits neither int64 nor, exactly, float64.
  const char* const scripts[] = {
      "0.1+0.2", "-0.1", "\"a\" + 1", "true", "!true", "1/0", "5 % 0", "^-1", "^1.5",
      "+1", "!1", "\"a\" != \"b\"", "\"a\" < \"b\"", "1 &^ 2", "1 << -1", "(1<2) && 1",
      // 1e308 is the integer 10^308, which no float64 holds exactly.
      "1e308*10", "0x1p1023 * 2 + 1", "18446744073709551615 + 1", "2i + 1", "-2i",
      // Everything beyond literals and operators parses but has no value.
      "f(1, 2)", "x.y.z", "x.(type)", "x.(interface{})", "a[1:2:3]", "a[:]", "m[\"k\"]",
      "[]int{1}", "map[string]int{}", "map[string][]int{\"a\": {1}}", "[...]int{1, 2}",
      "struct{ a, b int; c string `tag` }{}", "interface{ M(int) string; ~int | string }(nil)",
      "[]byte(\"x\")", "(*T)(nil)", "*p", "&T{}", "f[int](1)", "T[int, string]{}", "chan(int)(nil)",
      "func(){}", "func(x int) int { if x > 0 { return x }; return -x }(3)",
      "func(a, b int, c ...string) (int, error) { return 0, nil }",
      "[]int", "map[string]int", "struct{}", "x /* comment */ + 1 // end\n",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const Value answer = run(script);
    EXPECT_EQ(at(answer, "success"), Value(true)) << errorOf(answer);
    // With no value to report, "result" carries the script text itself, unchanged even when it
    // holds comments or a trailing newline.
    EXPECT_EQ(at(answer, "result"), Value(script));
    EXPECT_EQ(at(answer, "note"), Value(kParsedNote));
    EXPECT_EQ(at(answer, "parsed"), Value(true));
    EXPECT_EQ(at(answer, "ast_valid"), Value(true));
    // The key must be absent, not merely false.
    EXPECT_EQ(answer.find("evaluated"), nullptr);
  }
}

TEST(RunGoScript, RefusesForbiddenKeywordsAnywhere) {
  struct Case {
    const char* script;
    const char* keyword;
  };
  // The search runs over the lowercased raw text, not over tokens, so a keyword inside a string
  // literal or a longer word counts: "important" contains "import". Trailing characters belong to
  // the keyword: "func (x int) {}" contains "func " and is refused, while "func(x int)" without
  // the space reaches the parser in the test above. The Kelvin sign literal is split in two
  // because the "e" after \xaa would otherwise be read as another hex digit of the escape.
  const Case cases[] = {
      {"\"important\"", "import"},
      {"\"go \" + \"x\"", "go "},
      {"func (x int) {}", "func "},
      {"PACKAGE", "package"},
      {"\xc4\xb0mport", "import"},  // İ lowers to i
      {"ma\xe2\x84\xaa" "e([]int, 1)", "make("},  // the Kelvin sign lowers to k
      {"x <- 1", "<-"},
      {"append(a, 1) + new(T) + copy(a, b)", "new("},  // list order, not text order
      {"\"var x\"", "var "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Value answer = run(c.script);
    EXPECT_EQ(at(answer, "success"), Value(false));
    EXPECT_EQ(errorOf(answer), std::string("禁止使用危险关键字: ") + c.keyword);
    // A keyword refusal carries this note; a parse failure has none, which the next test checks.
    EXPECT_EQ(at(answer, "note"), Value("仅支持基本算术、比较和逻辑运算"));
  }
}

TEST(RunGoScript, RefusesWhatGoCannotParse) {
  struct Case {
    const char* script;
    const char* message;  // after "表达式解析失败: "
  };
  // Positions are line:column, both counted from 1, and may lie just past the text: "1 +" fails at
  // 1:4. Go's scanner ends a line automatically after an operand, so "(1" reports a found newline,
  // whereas "1 +" ends in an operator and reports EOF. For the same reason "1\n+2" is complete
  // after the 1, and the "+" at 2:1 is unexpected.
  const Case cases[] = {
      {"(1", "1:3: expected ')', found newline"},
      {"1 +", "1:4: expected operand, found 'EOF'"},
      {"1 2", "1:3: expected 'EOF', found 2"},
      {"1\n+2", "2:1: expected 'EOF', found '+'"},
      {"1 = 2", "1:3: expected '==', found '='"},
      {"a[]", "1:3: expected operand, found ']'"},
      {"x.", "1:3: expected selector or type assertion, found 'EOF'"},
      {"0b102", "1:5: invalid digit '2' in binary literal"},
      {"0x", "1:3: hexadecimal literal has no digits"},
      {"1__0", "1:3: '_' must separate successive digits"},
      {"0x1.5", "1:6: hexadecimal mantissa requires a 'p' exponent"},
      {"1p3", "1:2: 'p' exponent requires hexadecimal mantissa"},
      {"'ab'", "1:1: illegal rune literal"},
      {"'\\q'", "1:3: unknown escape sequence"},
      {"\"\\uD800\"", "1:3: escape sequence is invalid Unicode code point"},
      {"\"abc", "1:1: string literal not terminated"},
      {"`abc", "1:1: raw string literal not terminated"},
      {"1 /* open", "1:3: comment not terminated"},
      {"1 \xff", "1:3: illegal UTF-8 encoding"},
      {"1 # 2", "1:3: illegal character U+0023 '#'"},
      {"T{1\n}", "1:4: missing ',' before newline in composite literal"},
      {"f(1 2)", "1:5: missing ',' in argument list"},
      {"([]int){1}", "1:2: cannot parenthesize type in composite literal"},
      {"a[1::]", "1:4: middle index required in 3-index slice"},
      {"a[1:2:]", "1:6: final index required in 3-index slice"},
      {"func(a, b ...int){}", "1:11: can only use ... with final parameter"},
      {"func() (...int) {}", "1:9: invalid use of ..."},
      {"func(a int, string){}", "1:19: missing parameter type"},
      {"func(a int, []string){}", "1:13: missing parameter name"},
      {"func[T any](){}", "1:5: function type must have no type parameters"},
      {"func(){ ( }", "1:11: expected ')', found '}'"},
      {"func(){", "1:8: expected '}', found 'EOF'"},
      {"struct{ (T) }{}", "1:9: cannot parenthesize embedded type"},
      {"map[string]", "1:12: expected type, found newline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Value answer = run(c.script);
    EXPECT_EQ(at(answer, "success"), Value(false));
    EXPECT_EQ(errorOf(answer), std::string("表达式解析失败: ") + c.message);
    EXPECT_EQ(answer.find("note"), nullptr);
  }
}

TEST(RunGoScript, DeepNestingIsAParseErrorNotACrash) {
  // Left unclosed on purpose in the first script, so the depth limit has to trigger before the
  // missing parenthesis is noticed.
  const std::string open(100000, '(');

  std::string sum = "1";
  // The sum has no brackets, yet it must hit the limit too: "+" groups to the left, so 100000 of
  // them make a tree about that deep, which recursive code would have to descend.
  for (int i = 0; i < 100000; ++i) sum += "+1";
  const std::string scripts[] = {
      open,
      open + "1" + std::string(100000, ')'),
      std::string(100000, '^') + "1",
      std::string(100000, '[') + "]int",
      sum,
  };
  for (const std::string& script : scripts) {
    const Value answer = run(script);
    EXPECT_EQ(at(answer, "success"), Value(false));
    // Searches for the phrase instead of comparing the whole message, since the error also carries
    // other text such as its prefix.
    EXPECT_NE(errorOf(answer).find("exceeded max nesting depth"), std::string::npos) << errorOf(answer);
  }
  // Moderate nesting still evaluates.
  const Value answer = run(std::string(300, '(') + "7 % 4" + std::string(300, ')'));
  EXPECT_EQ(at(answer, "result"), Value(int64_t{3}));
}

TEST(RunGoScript, MissingScriptGivesTheMapAndTheError) {
  const RunGoScriptTool tool;
  // No parameters, an empty script, a script that is not a string and a script under another key
  // are all treated as missing.
  const Value::Map cases[] = {
      {},
      {{"script", Value("")}},
      {{"script", Value(1.0)}},
      {{"code", Value("1 + 2")}},
  };
  for (const Value::Map& params : cases) {
    const auto got = tool.Execute(platform::Context::Background(), params);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "缺少script参数");
    // The error value also carries the answer map, so a caller can read the failure in the same
    // form as other answers.
    const ResultWithError* payload = platform::as<ResultWithError>(got.error());
    ASSERT_NE(payload, nullptr);
    Value want = Value::map();
    want.set("success", false);
    want.set("error", "缺少script参数");
    EXPECT_EQ(payload->result, want);
  }
  // Parameters the tool does not know are ignored.
  const auto ok = tool.Execute(platform::Context::Background(), {{"script", Value("1 + 2")}, {"other", Value(1.0)}});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(at(*ok, "result"), Value(3.0));
}

// Random token soup must always come back as a well-formed answer.
TEST(RunGoScript, RandomTokenStringsNeverCrash) {
  const std::vector<std::string> vocabulary = {
      "(", ")", "[", "]", "{", "}", "1", "0x", "0b1", "1e999999999", "1e-999999999", "2.5", ".5", "3i",
      "'a'", "'\\x", "\"s\"", "\"\\u", "`r`", "`", "+", "-", "*", "/", "%", "<<", ">>", "&^", "&", "|",
      "^", "&&", "||", "!", "==", "!=", "<", ">=", "=", ":=", "x", "T", ".", ",", ":", ";", "...", "~",
      "func", "()", "(){", "struct", "map", "[]", "interface", "chan", "type", "if", "return", "\n", " ",
      "/*", "*/", "//", "_", "\\", "\xff", "\xc4\xb0", "\xe4\xb8\x96", std::string(1, '\0'),
  };
  // The fixed seed makes a run repeatable with the same standard library, so a failing script
  // turns up again.
  std::mt19937 rng(20240611);
  // Both ends of the distribution are inclusive, hence size() - 1 as the last valid index.
  std::uniform_int_distribution<size_t> pick(0, vocabulary.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int i = 0; i < 4000; ++i) {
    std::string script;
    for (int n = length(rng); n > 0; --n) script += vocabulary[pick(rng)];
    const Value answer = run(script);
    // Proves that "success" exists and is a bool before the next line dereferences it.
    ASSERT_TRUE(answer.find("success") && answer.find("success")->getBool()) << script;
    // Either outcome is acceptable for a random script; a failure must however be one of the two
    // known kinds, recognised by its prefix.
    if (!*at(answer, "success").getBool()) {
      const std::string e = errorOf(answer);
      EXPECT_TRUE(e.starts_with("表达式解析失败: ") || e.starts_with("禁止使用危险关键字: ")) << script;
    }
  }
}

}  // namespace
}  // namespace orbilune::service::skill::tools
