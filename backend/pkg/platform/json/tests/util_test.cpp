/*
 * Pins down the exact text and errors of the JSON helpers: writing a value compactly or indented,
 * finding a key and reading a member into a C++ variable, splitting an object into the raw texts
 * of its values, and measuring nesting depth. Most tests walk a table of inputs with the expected
 * output or message beside them, so a change of wording fails as surely as a change of behaviour.
 * Each test builds its own values and depends on no other.
 */
#include "pkg/platform/json/util.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace orbilune::platform::json {
namespace {

using Json = nlohmann::json;

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing) {
  nlohmann::ordered_json j;
  j["z"] = std::string("ok \xff\xfe end");
  j["a"] = 1;
  EXPECT_EQ(dumpJson(j), R"({"z":"ok \ufffd\ufffd end","a":1})");
  EXPECT_EQ(dumpJson(Json{{"k", "\x80"}}), R"({"k":"\ufffd"})");
}

TEST(DumpJson, WritesWhatGoWrites) {
  struct Case {
    Json in;
    const char* want;
  };
  // Numbers switch to an exponent at the edges: 1e20 is written out in digits but 1e21 is not, and
  // 1e-6 is but 1e-7 is not. Integers keep all their digits up to both 64-bit limits, and NaN and
  // infinity become null. The string of control characters is given its length, 9, because it
  // contains a zero byte that would end it early. A U+FFFD that is already valid in the input
  // stays raw; only replaced bytes are written as an escape.
  const Case cases[] = {
      {3.0, "3"},
      {0.5, "0.5"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1e-7, "1e-7"},  // the exponent loses its leading zero
      {1e-6, "0.000001"},
      {-2.5e-10, "-2.5e-10"},
      {123456789.0, "123456789"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
      {true, "true"},
      {nullptr, "null"},
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"q\"b\\/", R"("q\"b\\/")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      {std::string("\b\f\n\r\t\x01\x1f\0\x7f", 9), R"("\b\f\n\r\t\u0001\u001f\u0000)" "\x7f\""},
      {"\xff", R"("\ufffd")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},          // truncated sequence: one per byte
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"é€😀\xEF\xBF\xBD", "\"é€😀\xEF\xBF\xBD\""},  // valid runes stay raw
      {Json::object(), "{}"},
      {Json::array(), "[]"},
      {Json::binary({1, 2}), "null"},
      {Json{{"b", 1}, {"a", Json::array({1, "x", nullptr})}, {"<", Json::object()}},
       R"({"\u003c":{},"a":[1,"x",null],"b":1})"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpJson(c.in), c.want) << c.want;
}

TEST(DumpJson, OrderedKeepsInsertionOrder) {
  // Both levels are filled against alphabetical order, so sorting at either one would show, also
  // for the object inside the array. The double 2.0 is written as 2.
  nlohmann::ordered_json inner;
  inner["y"] = 2.0;
  inner["x"] = "<";
  nlohmann::ordered_json j;
  j["zeta"] = inner;
  j["alpha"] = nlohmann::ordered_json::array({inner, 1.5});
  EXPECT_EQ(dumpJson(j), R"({"zeta":{"y":2,"x":"\u003c"},"alpha":[{"y":2,"x":"\u003c"},1.5]})");
}

TEST(DumpJsonIndented, LaysOutLikeGoIndentedEncoder) {
  const Json j = {{"b", Json::array({1, "A&B <x>", Json::object(), Json::array()})},
                  {"a", {{"z", nullptr}, {"y", "\xe2\x80\xa8\x80"}}},
                  {"c", 2.5}};
  EXPECT_EQ(dumpJsonIndented(j),
            "{\n"
            "  \"a\": {\n"
            "    \"y\": \"\\u2028\\ufffd\",\n"
            "    \"z\": null\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    \"A\\u0026B \\u003cx\\u003e\",\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"c\": 2.5\n"
            "}");
  EXPECT_EQ(dumpJsonIndented(Json::object()), "{}");
  EXPECT_EQ(dumpJsonIndented(Json("x")), "\"x\"");
}

TEST(FindKey, ExactFirstThenAsciiCaseInsensitive) {
  // Name and name are both present, so each lookup must prefer its exact spelling, while type can
  // only be found by ignoring case.
  const Json obj = Json::parse(R"({"Name":"upper","name":"exact","TYPE":"t","émoji":1})");
  EXPECT_EQ(*findKey(obj, "name"), "exact");
  EXPECT_EQ(*findKey(obj, "Name"), "upper");
  EXPECT_EQ(*findKey(obj, "type"), "t");
  // The result is a pointer, null when there is no such key and also, as below, when the value
  // searched is not an object.
  EXPECT_EQ(findKey(obj, "missing"), nullptr);
  EXPECT_EQ(findKey(obj, "ÉMOJI"), nullptr);  // ASCII folding only
  EXPECT_EQ(findKey(Json::array(), "name"), nullptr);
}

TEST(ReadField, MissingAndNullLeaveTheValue) {
  // Success does not mean that a value was read: a caller sets its default first and finds it
  // unchanged after a missing key or a null.
  const Json obj = Json::parse(R"({"s":null,"n":null})");
  std::string s = "keep";
  int64_t n = 9;
  std::vector<std::string> list{"x"};
  EXPECT_TRUE(readField(obj, "s", s).has_value());
  EXPECT_TRUE(readField(obj, "n", n).has_value());
  EXPECT_TRUE(readField(obj, "absent", list).has_value());
  EXPECT_EQ(s, "keep");
  EXPECT_EQ(n, 9);
  EXPECT_EQ(list, std::vector<std::string>{"x"});
}

TEST(ReadField, ReadsEachKind) {
  // Title is asked for as title below, so member lookup ignores case. The same count is read into
  // two integer widths, and the integer 2 into a double.
  const Json obj = Json::parse(R"({"Title":"t","count":-4,"ratio":2,"on":true,"tags":["a",null,"b"],
      "env":{"K":"v"},"params":{"n":3,"l":[1]},"any":[true]})");
  std::string title;
  int64_t count = 0;
  int small = 0;
  double ratio = 0;
  bool on = false;
  std::vector<std::string> tags;
  std::map<std::string, std::string> env;
  Value::Map params;
  Value any;
  ASSERT_TRUE(readField(obj, "title", title));
  ASSERT_TRUE(readField(obj, "count", count));
  ASSERT_TRUE(readField(obj, "count", small));
  ASSERT_TRUE(readField(obj, "ratio", ratio));
  ASSERT_TRUE(readField(obj, "on", on));
  ASSERT_TRUE(readField(obj, "tags", tags));
  ASSERT_TRUE(readField(obj, "env", env));
  ASSERT_TRUE(readField(obj, "params", params));
  ASSERT_TRUE(readField(obj, "any", any));
  EXPECT_EQ(title, "t");
  EXPECT_EQ(count, -4);
  EXPECT_EQ(small, -4);
  EXPECT_EQ(ratio, 2.0);
  EXPECT_TRUE(on);
  // A null in the list keeps its place as an empty string, so the later elements do not move up.
  EXPECT_EQ(tags, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(env.at("K"), "v");
  EXPECT_EQ(params.at("n").getDouble(), 3.0);
  EXPECT_EQ(formatV(any), "[true]");
}

TEST(ReadField, WrongTypeFails) {
  // The messages tell two failures apart. A number that does not fit its integer type is quoted,
  // as 1.5 for int64 or 1e+30 for int; a value of the wrong kind is only named, as "string" or
  // "bool". For le and me the type named is the element's, not the container's.
  const Json obj = Json::parse(R"({"s":5,"i":"x","f":1.5,"big":1e30,"b":"true","l":"a","le":[1],
      "m":[],"me":{"k":2},"vm":"x","d":true})");
  std::string s;
  int64_t i = 0;
  int small = 0;
  double d = 0;
  bool b = false;
  std::vector<std::string> l;
  std::map<std::string, std::string> m;
  Value::Map vm;
  struct Case {
    Result<void> got;
    const char* want;
  };
  // The reads run here, in order, while the table is being built; the loop below only compares
  // their results. l is used by two of them, so the check after the loop covers both.
  const Case cases[] = {
      {readField(obj, "s", s), "json: cannot unmarshal number into Go struct field s of type string"},
      {readField(obj, "i", i), "json: cannot unmarshal string into Go struct field i of type int64"},
      {readField(obj, "f", i), "json: cannot unmarshal number 1.5 into Go struct field f of type int64"},
      {readField(obj, "big", small), "json: cannot unmarshal number 1e+30 into Go struct field big of type int"},
      {readField(obj, "d", d), "json: cannot unmarshal bool into Go struct field d of type float64"},
      {readField(obj, "b", b), "json: cannot unmarshal string into Go struct field b of type bool"},
      {readField(obj, "l", l), "json: cannot unmarshal string into Go struct field l of type []string"},
      {readField(obj, "le", l), "json: cannot unmarshal number into Go struct field le of type string"},
      {readField(obj, "m", m), "json: cannot unmarshal array into Go struct field m of type map[string]string"},
      {readField(obj, "me", m), "json: cannot unmarshal number into Go struct field me of type string"},
      {readField(obj, "vm", vm),
       "json: cannot unmarshal string into Go struct field vm of type map[string]interface {}"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.want;
    EXPECT_EQ(c.got.error().message(), c.want);
  }
  EXPECT_TRUE(l.empty());  // a failed list read leaves the old value
}

TEST(SplitTopLevelObject, KeepsEachValueTextVerbatim) {
  // Brackets, braces and an escaped quote are placed inside strings, where they must not end a
  // value. The spaces around the colons and commas belong to no value.
  const auto r = splitTopLevelObject(
      " {\"a\" : { \"x\" : [1, 2.50, \"]}\"] } , \"b\":\"s\\\"}\",\"c\":1.0e3,\"d\":null,"
      "\"e\\u00e9\":[ ],\"t\":true,\"a2\":{\"\":\"{\"}}\n");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const auto& m = *r;
  // Values keep their spelling and inner spacing, so 2.50 and 1.0e3 are not rewritten.
  EXPECT_EQ(m.at("a"), R"({ "x" : [1, 2.50, "]}"] })");
  EXPECT_EQ(m.at("b"), R"("s\"}")");
  EXPECT_EQ(m.at("c"), "1.0e3");
  EXPECT_EQ(m.at("d"), "null");
  EXPECT_EQ(m.at("eé"), "[ ]");
  EXPECT_EQ(m.at("t"), "true");
  EXPECT_EQ(m.at("a2"), R"({"":"{"})");
  EXPECT_EQ(m.size(), 7u);
}

TEST(SplitTopLevelObject, Errors) {
  struct Case {
    const char* in;
    const char* want;
  };
  // The last two inputs are valid JSON but not objects, so they get a type error instead of a
  // syntax error.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"{\"a\":1", "unexpected end of JSON input"},
      {"{\"a\":x}", "invalid character 'x' looking for beginning of value"},
      // The same texts as a raw value's syntax error: the place is named and the byte quoted.
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{\"a\":\"\t\"}", "invalid character '\\t' in string literal"},
      {"{} {}", "invalid character '{' after top-level value"},
      {"[1]", "json: cannot unmarshal array into Go value of type map[string]json.RawMessage"},
      {"\"s\"", "json: cannot unmarshal string into Go value of type map[string]json.RawMessage"},
  };
  for (const Case& c : cases) {
    const auto r = splitTopLevelObject(c.in);
    ASSERT_FALSE(r.has_value()) << c.in;
    EXPECT_EQ(r.error().message(), c.want) << c.in;
  }
  // With a repeated key the last value wins, even when it is of another kind.
  const auto dup = splitTopLevelObject(R"({"k":1,"k":[2]})");
  ASSERT_TRUE(dup.has_value());
  EXPECT_EQ(dup->at("k"), "[2]");
  EXPECT_TRUE(splitTopLevelObject("{}")->empty());
}

TEST(NestingError, CountsBracketsOutsideStrings) {
  // Opens and closes exactly as many arrays as are allowed, so one more bracket at its centre
  // would be too deep.
  const std::string deepest = std::string(kMaxNestingDepth, '[') + std::string(kMaxNestingDepth, ']');
  struct Case {
    const char* name;
    std::string input;
    std::optional<std::string> want;
  };
  // Two deepest texts side by side pass because closing brackets lower the count again; it is
  // depth that is limited, not the number of brackets. Arrays and objects share one count, so a
  // single { inside the full run of [ is refused. In the last case the string would seem to end at
  // its second quote if the backslash were ignored, and the braces would be counted.
  const Case cases[] = {
      {"at the limit", deepest, std::nullopt},
      {"siblings at the limit", deepest + "," + deepest, std::nullopt},
      {"one array more", std::string(kMaxNestingDepth + 1, '['), "invalid character '[' exceeded max depth"},
      {"one object more", std::string(kMaxNestingDepth, '[') + "{", "invalid character '{' exceeded max depth"},
      {"a hundred thousand", std::string(100'000, '['), "invalid character '[' exceeded max depth"},
      {"inside a string", "\"" + std::string(100'000, '[') + "\"", std::nullopt},
      {"after an escaped quote", "\"\\\"" + std::string(100'000, '{') + "\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nestingError(c.input), c.want) << c.name;
}

}  // namespace
}  // namespace orbilune::platform::json
