#include "pkg/platform/json/record.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"

namespace orbilune::platform::json {
namespace {

struct Inner {
  std::string text;
  int64_t n = 0;
  static constexpr auto fields() { return std::tuple{field("text", &Inner::text), field("n", &Inner::n)}; }
};

struct Outer {
  std::string name;
  std::optional<Inner> one;
  std::map<std::string, Inner> byName;
  static constexpr auto fields() {
    return std::tuple{field("name", &Outer::name), field("one", &Outer::one).omitEmpty(),
                      field("by_name", &Outer::byName)};
  }
};

struct HtmlOuter : Outer {
  static constexpr auto kEscaping = Escaping::Html;
};

TEST(WireRecord, NestedRecordsAndMapsWriteInOrderAndReadBack) {
  const Outer rec{.name = "a<b", .one = Inner{"x", 1}, .byName = {{"z", {"last", 3}}, {"k", {"&", 2}}}};
  const std::string plain = R"({"name":"a<b","one":{"text":"x","n":1},"by_name":{"k":{"text":"&","n":2},"z":{"text":"last","n":3}}})";
  EXPECT_EQ(writeRecord(rec).value_or(""), plain);
  // The record's escaping reaches every nested string; keys and order stay.
  EXPECT_EQ(writeRecord(HtmlOuter{rec}).value_or(""),
            R"({"name":"a\u003cb","one":{"text":"x","n":1},"by_name":{"k":{"text":"\u0026","n":2},"z":{"text":"last","n":3}}})");

  auto back = readRecord<Outer>(plain, "Outer");
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->name, "a<b");
  ASSERT_TRUE(back->one);
  EXPECT_EQ(back->one->n, 1);
  ASSERT_EQ(back->byName.size(), 2u);
  EXPECT_EQ(back->byName.at("k").text, "&");
}

TEST(WireRecord, NullAndWrongKindsOfNestedValues) {
  auto nulls = readRecord<Outer>(R"({"one":null,"by_name":{"k":null}})", "Outer");
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_FALSE(nulls->one);
  ASSERT_EQ(nulls->byName.count("k"), 1u);
  EXPECT_EQ(nulls->byName.at("k").n, 0);
  for (const char* body : {R"({"one":5})", R"({"by_name":[]})", R"({"by_name":{"k":"x"}})", R"({"one":{"n":"1"}})"}) {
    EXPECT_FALSE(readRecord<Outer>(body, "Outer")) << body;
  }
}

TEST(FirstValueText, TakesTheFirstValueAndLeavesTheRest) {
  struct Case {
    std::string body;
    std::optional<std::string> value;  // nullopt: fails
  };
  const Case cases[] = {
      {R"({"a":1} trailing)", R"({"a":1})"},
      {R"(  [1,2]{"b":2})", R"(  [1,2])"},
      {"12 x", "12"},
      {"null", "null"},
      {"", std::nullopt},
      {" \t", std::nullopt},
      {"{", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = firstValueText(c.body);
    if (!c.value) {
      EXPECT_FALSE(got) << c.body;
      continue;
    }
    ASSERT_TRUE(got) << c.body << ": " << got.error().message();
    EXPECT_EQ(*got, *c.value) << c.body;
  }
  EXPECT_EQ(firstValueText("").error().message(), "EOF");
}

// A body nested past the limit fails before it is parsed.
TEST(WireRecord, ADeeplyNestedBodyFailsToRead) {
  const auto read = readRecord<Inner>(std::string(100'000, '['), "json.Inner");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "invalid character '[' exceeded max depth");
}

}  // namespace
}  // namespace orbilune::platform::json
