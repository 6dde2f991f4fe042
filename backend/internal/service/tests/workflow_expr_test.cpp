/*
 * Pins down how workflow texts are filled in and how conditions are decided. renderTemplate
 * handles dotted names and substituteVariables undotted ones, both on the same variables, while
 * evaluateExpression and compareValues work on plain text. The tables hold the edge cases: missing
 * and null values, malformed templates, and texts that look like numbers but are not compared as
 * such.
 */
#include "internal/service/workflow_expr.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilune::service {
namespace {

using platform::Value;

// Holds one value of each kind that prints differently. big is large enough to print with an
// exponent, and none is present but null, which is not the same as a name that is missing.
const Value::Map kVariables{
    {"file", Value("main.c")},
    {"score", Value(75.0)},
    {"ratio", Value(0.5)},
    {"big", Value(1e21)},
    {"flag", Value(true)},
    {"none", Value()},
    {"tags", Value(Value::List{Value("a"), Value(2.0)})},
    {"meta", Value(Value::Map{{"owner", Value("ana")}, {"n", Value(1.0)}})},
};

TEST(RenderTemplate, PrintsDottedNamesAndLeavesEveryOtherTextUnchanged) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A missing last name prints as "<no value>", but a text that cannot be rendered comes back
  // whole: even the valid {{.file}} at its start stays unreplaced.
  const Case cases[] = {
      {"Review {{.file}}", "Review main.c"},
      {"Review {{file}}", "Review {{file}}"},
      {"Review {{.missing}}", "Review <no value>"},
      {"Review {{ .file }} and {{\t.file\n}}", "Review main.c and main.c"},
      // Values print in their %v form; a null one as a missing one.
      {"{{.score}} {{.ratio}} {{.big}} {{.flag}}", "75 0.5 1e+21 true"},
      {"[{{.none}}]", "[<no value>]"},
      {"{{.tags}} {{.meta}}", "[a 2] map[n:1 owner:ana]"},
      {"{{.meta.owner}} {{.meta.gone}}", "ana <no value>"},
      // A chain through something that is not a map fails the whole text.
      {"{{.file}} {{.file.name}}", "{{.file}} {{.file.name}}"},
      {"{{.file}} {{.missing.name}}", "{{.file}} {{.missing.name}}"},
      {"{{.file}} {{if .flag}}yes{{end}}", "{{.file}} {{if .flag}}yes{{end}}"},
      {"{{.file}} {{.file | printf}}", "{{.file}} {{.file | printf}}"},
      {"{{.file}} {{.file", "{{.file}} {{.file"},
      {"{{.5}}", "{{.5}}"},
      {"plain }} text", "plain }} text"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(renderTemplate(c.text, kVariables), c.want) << c.text;
  // With no variables at all the name is merely missing, so the text still renders.
  EXPECT_EQ(renderTemplate("Review {{.file}}", {}), "Review <no value>");
}

TEST(SubstituteVariables, ReplacesUndottedNamesWithTheirGoForm) {
  EXPECT_EQ(substituteVariables("{{score}} >= 60 && {{score}}", kVariables), "75 >= 60 && 75");
  // Here a null prints as "<nil>", not as "<no value>", and an unknown name keeps its braces. The
  // dotted form is left alone.
  EXPECT_EQ(substituteVariables("{{none}} {{meta}} {{.file}} {{other}}", kVariables),
            "<nil> map[n:1 owner:ana] {{.file}} {{other}}");
}

TEST(EvaluateExpression, ComparesAtTheFirstOperatorInPrecedenceOrder) {
  struct Case {
    const char* expression;
    bool want;
  };
  // Numbers are compared by value, so 1e2 equals 100 and "3 != 3.0" is false. Quotes are part of
  // the text, which makes "a" in quotes differ from a bare a. "a == b == c" is split once, so a is
  // compared with the text "b == c".
  const Case cases[] = {
      {"75 >= 60", true},        {"59.5 >= 60", false},    {"1e2 == 100", true},   {"-3 < -2", true},
      {"2 <= 2", true},          {"3 != 3.0", false},      {"10 > 9", true},       {" done == done ", true},
      {"done != done", false},   {"\"a\" == a", false},     {"TRUE", true},         {" 1 ", true},
      {"  true  ", true},        {"False", false},          {"0", false},           {"a == b == c", false},
      {"1e400 == 1e400", true},  // too large for a number: compared as text
  };
  for (const Case& c : cases) {
    const auto got = evaluateExpression(c.expression);
    ASSERT_TRUE(got) << c.expression << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.expression;
  }
}

TEST(EvaluateExpression, TextsThatAreNoBooleanOrOrderNoNumberAreErrors) {
  struct Case {
    const char* expression;
    const char* error;
  };
  // A text without an operator must read as a boolean, and the message quotes it trimmed and in
  // lower case. Text can be tested for equality but has no order, so one side that is no number is
  // enough to refuse ">=" or "<".
  const Case cases[] = {
      {"yes", "cannot evaluate expression: yes"},
      {"  YES  ", "cannot evaluate expression: yes"},
      {"", "cannot evaluate expression: "},
      {"abc >= 60", "unsupported operation: >="},
      {"1 < x", "unsupported operation: <"},
      // Split at ">=" alone: "9 > 100" is a text, not a second comparison.
      {"10 >= 9 > 100", "unsupported operation: >="},
  };
  for (const Case& c : cases) {
    const auto got = evaluateExpression(c.expression);
    ASSERT_FALSE(got) << c.expression;
    EXPECT_EQ(got.error().message(), c.error) << c.expression;
  }
}

TEST(CompareValues, NumbersWhenBothSidesAreDecimalElseTextEquality) {
  struct Case {
    const char* left;
    const char* right;
    const char* op;
    bool want;
  };
  // Only plain decimal forms count as numbers. "0x10" is therefore text and differs from "16",
  // "1_0" differs from "10", and "inf" equals itself only as text. "10" > "9" holds by value,
  // although as text "10" would sort first.
  const Case cases[] = {
      {"1.50", "1.5", "==", true}, {"+2", "2", "==", true},    {".5", "0.5", "==", true}, {"5.", "5", "==", true},
      {"1E3", "1000", "==", true}, {"0x10", "16", "==", false}, {"1_0", "10", "!=", true}, {"inf", "inf", "==", true},
      {"abc", "abd", "!=", true},  {"10", "9", ">", true},       {"10", "9", "<", false},
  };
  for (const Case& c : cases) {
    const auto got = compareValues(c.left, c.right, c.op);
    ASSERT_TRUE(got) << c.left << c.op << c.right << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.left << c.op << c.right;
  }
  // 1e400 is too large for a number, so the pair falls back to text, where ">" is an error even
  // though the other side is a number.
  const auto refused = compareValues("1e400", "1", ">");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unsupported operation: >");
}

}  // namespace
}  // namespace orbilune::service
