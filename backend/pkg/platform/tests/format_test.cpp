/*
 * Compares formatted text with what Go's fmt and strconv packages print for the same input,
 * including the marks fmt puts into the text in place of raising an error. sprintf and errorf
 * share the verbs, but errorf returns an Error and keeps the argument of %w as its cause. The
 * quoting, duration and float helpers are also called directly, with edge cases that the verb
 * table leaves out.
 */
#include "pkg/platform/format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "pkg/platform/float_text.h"

namespace orbilune::platform {
namespace {

using namespace std::chrono_literals;

TEST(Sprintf, Verbs) {
  const Value list(Value::List{1.5, "x", nullptr, true});
  Value map = Value::map();
  // b goes in before a, so the expected map[a:... b:...] shows that printing follows the order of
  // the keys and not of insertion.
  map.set("b", 2.0);
  map.set("a", Value(Value::List{"p", "q"}));
  const std::string owned = "owned";

  struct Case {
    std::string got;
    std::string want;
  };
  // 2.675 to two places gives 2.67, because the nearest double lies just below it, and 2.5 to none
  // gives 2, because a tie goes to the even digit. A duration prints as 2s under %s but as its
  // nanosecond count under %d. Zero padding goes between sign and digits, so -42 in five columns
  // is -0042.
  const Case cases[] = {
      {sprintf("plain"), "plain"},
      {sprintf("%s|%v|%s", "lit", std::string_view("sv"), owned), "lit|sv|owned"},
      {sprintf("%d %d %v %d", 42, int64_t{-7}, uint64_t{18446744073709551615u}, std::size_t{3}),
       "42 -7 18446744073709551615 3"},
      {sprintf("%v %v %t", true, false, true), "true false true"},
      {sprintf("%f|%.2f|%.0f|%.1f", 3.14159265, 2.675, 2.5, -0.05), "3.141593|2.67|2|-0.1"},
      {sprintf("%v %v %v %v", 1e6, 123456.0, 0.00001, 3.5), "1e+06 123456 1e-05 3.5"},
      {sprintf("%q", "a\"b\\c\n"), R"("a\"b\\c\n")"},
      {sprintf("100%% sure"), "100% sure"},
      {sprintf("%v|%s", Error("boom"), Error("bang", Error("inner"))), "boom|bang"},
      {sprintf("%v %s %d", 1500ms, 2s, 3s), "1.5s 2s 3000000000"},
      {sprintf("%v|%v", list, map), "[1.5 x <nil> true]|map[a:[p q] b:2]"},
      {sprintf("%q", map), R"(map["a":["p" "q"] "b":%!q(float64=2)])"},
      {sprintf("%v %v %d", Value(int64_t{5}), Value("s"), Value(int64_t{9})), "5 s 9"},
      {sprintf("[%5d|%-5s|%05d|%3s]", 42, "ab", -42, "long"), "[   42|ab   |-0042|long]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Sprintf, PrecisionCountsRunesNotBytes) {
  // Three bytes of "héllo" would be only "hé", and two bytes of the Japanese text a broken
  // character, so the cut must count code points. For %q the cut comes before quoting, and the
  // quotes are not counted.
  EXPECT_EQ(sprintf("%.3s", "héllo"), "hél");
  EXPECT_EQ(sprintf("%.2s", "日本語"), "日本");
  EXPECT_EQ(sprintf("%.10s", "short"), "short");
  EXPECT_EQ(sprintf("%.0s|", "x"), "|");
  EXPECT_EQ(sprintf("%.2q", "日本語"), R"("日本")");
}

TEST(Sprintf, TypeNames) {
  EXPECT_EQ(sprintf("%T %T %T %T %T", "s", 1.5, int64_t{1}, true, nullptr), "string float64 int64 bool <nil>");
  // A Value reports the type of what it holds, not its own, and an empty one reports <nil>.
  EXPECT_EQ(sprintf("%T %T %T %T", Value(2.0), Value(), Value::list(), Value::map()),
            "float64 <nil> []interface {} map[string]interface {}");
  EXPECT_EQ(sprintf("%T %T", 1, 1s), "int time.Duration");
}

TEST(Sprintf, MismatchesPrintAsGoDoes) {
  // A verb that doesn't fit its argument prints %!verb(type=value) and formatting goes on. A
  // missing argument, a surplus one and a lone % at the end have marks of their own. %w is a
  // mismatch in sprintf, even though errorf accepts it.
  EXPECT_EQ(sprintf("%d", "abc"), "%!d(string=abc)");
  EXPECT_EQ(sprintf("%s", 5), "%!s(int=5)");
  EXPECT_EQ(sprintf("%d", Value(1.5)), "%!d(float64=1.5)");
  EXPECT_EQ(sprintf("%f", 3), "%!f(int=3)");
  EXPECT_EQ(sprintf("%w", "x"), "%!w(string=x)");
  EXPECT_EQ(sprintf("%z", 1), "%!z(int=1)");
  EXPECT_EQ(sprintf("%s and %d", "a"), "a and %!d(MISSING)");
  EXPECT_EQ(sprintf("x", 1, "y"), "x%!(EXTRA int=1, string=y)");
  EXPECT_EQ(sprintf("end %"), "end %!(NOVERB)");
  EXPECT_EQ(sprintf("%s", Value()), "%!s(<nil>)");
}

TEST(Errorf, WrapKeepsTheCauseAndVFlattens) {
  const Error cause("record not found");
  const Error wrapped = errorf("market install: save skill: %w", cause);
  EXPECT_EQ(wrapped.message(), "market install: save skill: record not found");
  ASSERT_TRUE(wrapped.cause().has_value());
  EXPECT_TRUE(is(wrapped, cause));

  // Two links deep: twice holds wrapped, which holds cause, so is() has to follow the whole chain.
  const Error twice = errorf("outer %s: %w", "x", wrapped);
  EXPECT_EQ(twice.message(), "outer x: market install: save skill: record not found");
  EXPECT_TRUE(is(twice, cause));

  // The same text as with %w but no link, so is() finds nothing although the message names the
  // cause.
  const Error flat = errorf("flat: %v", cause);
  EXPECT_EQ(flat.message(), "flat: record not found");
  EXPECT_FALSE(flat.cause().has_value());
  EXPECT_FALSE(is(flat, cause));

  EXPECT_EQ(errorf("skill %q not found", "x").message(), R"(skill "x" not found)");
}

TEST(Quote, MatchesStrconvQuote) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"quote\" back\\", R"("quote\" back\\")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x7f\x1b", R"("\x7f\x1b")"},
      {"héllo 日本 😀", R"("héllo 日本 😀")"},
      {"bad \xff\xfe end", R"("bad \xff\xfe end")"},
      {"cut \xe6\x97", R"("cut \xe6\x97")"},
      {"nbsp\xc2\xa0zw\xe2\x80\x8b", R"("nbsp\u00a0zw\u200b")"},
      {"bom\xef\xbb\xbf", R"("bom\ufeff")"},
      {"private\xf3\xb0\x80\x80", R"("private\U000f0000")"},
      {"unassigned\xcd\xb8", R"("unassigned\u0378")"},
      {"surrogate\xed\xa0\x80", R"("surrogate\xed\xa0\x80")"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
}

TEST(FormatDuration, MatchesGoDurationString) {
  using std::chrono::nanoseconds;
  struct Case {
    nanoseconds d;
    const char* want;
  };
  // Below one second a single unit is used, the largest that gives at least 1; from there on
  // hours, minutes and seconds, with zeros kept after the first unit, as in 1h0m0s. The last row
  // is the smallest 64-bit value, which has no positive counterpart, so simply flipping the sign
  // would overflow.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1500ns, "1.5µs"},
      {500ms, "500ms"},
      {1234567ns, "1.234567ms"},
      {2s, "2s"},
      {1500ms, "1.5s"},
      {90s, "1m30s"},
      {1h, "1h0m0s"},
      {3h + 25min + 45s + 500ms, "3h25m45.5s"},
      {-1500ms, "-1.5s"},
      {nanoseconds(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDuration(c.d), c.want) << c.d.count();
}

TEST(FloatText, VAndJsonForms) {
  struct Case {
    double x;
    const char* v;
    const char* json;
  };
  // 1e6 and 0.00001 already take an exponent in the v form, while the JSON form writes both out.
  // JSON does use one for 1e21 and 1e-7, the latter without the padding zero of 1e-07. The sum 0.1
  // + 0.2 needs 17 digits to read back as the same double.
  const Case cases[] = {
      {1e6, "1e+06", "1000000"},
      {123456, "123456", "123456"},
      {1234567, "1.234567e+06", "1234567"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "0.00001"},
      {1e-7, "1e-07", "1e-7"},
      {100, "100", "100"},
      {3.5, "3.5", "3.5"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {-2.5e-300, "-2.5e-300", "-2.5e-300"},
      {1e21, "1e+21", "1e+21"},
      {0, "0", "0"},
      {std::nan(""), "NaN", "NaN"},
      {HUGE_VAL, "+Inf", "+Inf"},
      {-HUGE_VAL, "-Inf", "-Inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatFloatV(c.x), c.v);
    EXPECT_EQ(formatFloatJson(c.x), c.json);
  }
  EXPECT_EQ(formatFloatFixed(1.0 / 3), "0.333333");
  EXPECT_EQ(formatFloatFixed(-HUGE_VAL), "-Inf");
}

}  // namespace
}  // namespace orbilune::platform
