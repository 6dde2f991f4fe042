/*
 * Pins down how records described by a field table turn into JSON text and back, and how the first
 * value is cut from a longer body. Small structs made of texts, numbers, optionals, lists, maps
 * and other records go through writeRecord, appendRecords and readRecord, and the exact text or
 * error is compared. A codec that fails on purpose shows how an error deep in a record reaches the
 * caller. The tests share these types but no state, so they can run in any order.
 */
#include "pkg/platform/json/record.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/util.h"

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
  // The map is filled with z before k, yet k comes first in the text: std::map iterates in key
  // order, while the members follow the field table.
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

// A member whose writing always fails, as bytes that are not JSON do.
struct Broken {};

}  // namespace

// A specialisation has to stand in the namespace of its template, so the unnamed namespace is
// closed around it. It must also come before the first use of FieldCodec<Broken>, which would
// otherwise instantiate the general one.
template <>
struct FieldCodec<Broken> {
  // write returns nothing, so the error is left with the writer and comes out as the result of the
  // whole document.
  static void write(ObjectWriter& w, std::string_view, const Broken&) { w.failWith(Error("broken member")); }
  static bool empty(const Broken&) { return false; }
  static Result<void> read(const ObjectReader&, std::string_view, Broken&) { return {}; }
};

namespace {

// broken is left out of the text while it is empty, so a record without it writes normally, and
// setting it is enough to make the same type fail.
struct MaybeBroken {
  std::string text;
  std::optional<Broken> broken;
  static constexpr auto fields() {
    return std::tuple{field("text", &MaybeBroken::text), field("broken", &MaybeBroken::broken).omitEmpty()};
  }
};

struct Listing {
  std::vector<Inner> items;
  Inner last;
  std::vector<MaybeBroken> others;
  std::string after;
  static constexpr auto fields() {
    return std::tuple{field("items", &Listing::items), field("last", &Listing::last),
                      field("others", &Listing::others), field("after", &Listing::after)};
  }
};

TEST(WireRecord, ListsAndRecordsInsideARecordWriteInPlaceAndAFailingElementFailsTheWhole) {
  Listing rec{.items = {{"a", 1}, {"b<", 2}}, .last = {"z", 9}, .others = {{.text = "o"}}, .after = "end"};
  EXPECT_EQ(writeRecord(rec).value_or(""),
            R"({"items":[{"text":"a","n":1},{"text":"b<","n":2}],"last":{"text":"z","n":9},)"
            R"("others":[{"text":"o"}],"after":"end"})");
  // Empty lists are written as [], not null, and a nested record is written in full with its
  // initial values, since none of these fields is marked omitEmpty.
  EXPECT_EQ(writeRecord(Listing{}).value_or(""), R"({"items":[],"last":{"text":"","n":0},"others":[],"after":""})");
  // Written after text already in the buffer, as a body that starts {"data": is.
  EXPECT_EQ(appendRecords(std::string("x"), rec.items).value_or(""),
            R"(x[{"text":"a","n":1},{"text":"b<","n":2}])");

  // The first element of others is still good. The second one alone must fail the list, and
  // through it the Listing, with the message unchanged.
  rec.others.push_back({.text = "bad", .broken = Broken{}});
  auto failed = writeRecord(rec);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "broken member");
  EXPECT_FALSE(appendRecords(std::string(), rec.others));
}

TEST(WireRecord, NullAndWrongKindsOfNestedValues) {
  // Null means different things by place: the optional stays empty, while the map still gets an
  // entry for k, holding an Inner with its initial values.
  auto nulls = readRecord<Outer>(R"({"one":null,"by_name":{"k":null}})", "Outer");
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_FALSE(nulls->one);
  ASSERT_EQ(nulls->byName.count("k"), 1u);
  EXPECT_EQ(nulls->byName.at("k").n, 0);
  // One wrong kind at each level: a number for a record, an array for a map, a string for a record
  // inside a map, and a string for a number inside a nested record.
  for (const char* body : {R"({"one":5})", R"({"by_name":[]})", R"({"by_name":{"k":"x"}})", R"({"one":{"n":"1"}})"}) {
    EXPECT_FALSE(readRecord<Outer>(body, "Outer")) << body;
  }
}

TEST(FirstValueText, TakesTheFirstValueAndLeavesTheRest) {
  struct Case {
    std::string body;
    std::optional<std::string> value;  // nullopt: fails
  };
  // White space before the value is kept in the result, as in "  [1,2]", and what follows the
  // value is not checked, so " trailing" does no harm. A body with no value, or with one that is
  // not closed, fails.
  const Case cases[] = {
      {R"({"a":1} trailing)", R"({"a":1})"},
      {R"(  [1,2]{"b":2})", R"(  [1,2])"},
      {"12 x", "12"},
      {"null", "null"},
      {"", std::nullopt},
      {" \t", std::nullopt},
      {"{", std::nullopt},
      // A number no double holds is the value's readers' to judge.
      {R"({"a":1e400} x)", R"({"a":1e400})"},
      {"1e400 x", "1e400"},
      {"[1e400", std::nullopt},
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

// The rules the routes read a first value by: the cut-off text and whether
// invalid UTF-8 is replaced or refused.
TEST(FirstValueText, RulesSayHowInvalidUtf8AndACutOffBodyRead) {
  // Both settings are the reverse of what {} gives. Under {} a cut-off body reports "unexpected
  // end of JSON input" and a bad byte becomes U+FFFD; under stream the first reports "unexpected
  // EOF" and the second is a syntax error.
  const FirstValueRules stream{.invalidUtf8AsReplacement = false, .cutOffAsUnexpectedEof = true};
  struct Case {
    std::string body;
    FirstValueRules rules;
    std::string value;  // the text, or "!" and the error
  };
  // An empty body is plain "EOF" even under stream, because no value was begun. In the last case
  // the bad byte comes after the closing brace, so it is never judged and the value is returned.
  const Case cases[] = {
      {"{\"a\":", {}, "!unexpected end of JSON input"},
      {"{\"a\":", stream, "!unexpected EOF"},
      {"[1", stream, "!unexpected EOF"},
      {"", stream, "!EOF"},
      {"xyz", stream, "!invalid character 'x' looking for beginning of value"},
      {"\"a\xff\"", {}, "\"a\xef\xbf\xbd\""},
      {"\"a\xff\"", stream, "!" + syntaxError("\"a\xff\"")},
      {"{\"a\":1}\xff", stream, "{\"a\":1}"},
  };
  for (const Case& c : cases) {
    auto got = firstValueText(c.body, c.rules);
    // No JSON value begins with "!", so an error can't be mistaken for a text that was read.
    EXPECT_EQ(got ? *got : "!" + got.error().message(), c.value) << c.body;
  }
}

TEST(WireRecord, AnObjectOfTextsWritesSortedAndReadsNullAsEmpty) {
  struct Texts {
    std::map<std::string, std::string> byName;
    static constexpr auto fields() { return std::tuple{field("by_name", &Texts::byName)}; }
  };
  // Texts has no kEscaping, so the escaping is passed in the call and reaches the map's values.
  EXPECT_EQ(*writeRecord(Texts{{{"b", "<2>"}, {"a", "1"}}}, Escaping::Html),
            R"({"by_name":{"a":"1","b":"\u003c2\u003e"}})");
  // The key matches without regard to case. A null element keeps its key with an empty text; it is
  // not dropped.
  auto read = readRecord<Texts>(R"({"BY_NAME":{"k":null,"j":"v"}})", "Texts");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->byName, (std::map<std::string, std::string>{{"j", "v"}, {"k", ""}}));
  // A bad element is reported with the element's type, string; a value that is no object at all,
  // as below, with the type of the whole map. Both name the member's key, not k.
  EXPECT_EQ(readRecord<Texts>(R"({"by_name":{"k":1}})", "Texts").error().message(),
            "json: cannot unmarshal number into Go struct field by_name of type string");
  EXPECT_EQ(readRecord<Texts>(R"({"by_name":[]})", "Texts").error().message(),
            "json: cannot unmarshal array into Go struct field by_name of type map[string]string");
}

TEST(WireRecord, CountsByNameWriteSortedAndReadBack) {
  struct Counts {
    std::map<std::string, int64_t> byName;
    static constexpr auto fields() { return std::tuple{field("by_name", &Counts::byName)}; }
  };
  // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so passing shows
  // that the number stays an integer both ways.
  const std::string text = R"({"by_name":{"a":0,"b":-3,"z":9007199254740993}})";
  EXPECT_EQ(*writeRecord(Counts{{{"z", 9007199254740993}, {"b", -3}, {"a", 0}}}), text);
  auto read = readRecord<Counts>(text, "Counts");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->byName.at("z"), 9007199254740993);
  EXPECT_FALSE(readRecord<Counts>(R"({"by_name":{"k":"1"}})", "Counts"));
  EXPECT_FALSE(readRecord<Counts>(R"({"by_name":[1]})", "Counts"));
}

// Both kinds of map read through one reader: a missing key leaves the map
// as it was, null empties it, and a member that fails fails the read
// without touching the map.
template <class M>
void expectMapReads(M before, const std::string& good, const std::string& bad, const M& goodMap) {
  // Calls the codec directly, so the test chooses what out holds before each read. The check is an
  // EXPECT because ASSERT can't be used in a lambda that returns a value.
  const auto read = [](const std::string& body, M& out) {
    auto r = ObjectReader::parse(body, "Maps");
    EXPECT_TRUE(r) << body;
    return FieldCodec<M>::read(*r, "m", out);
  };
  // The four reads work on the same map, so their order counts: the failed read must leave "old"
  // for the good one to replace, and the good one must leave something for null to empty. before
  // and goodMap must not be empty, as their first keys are looked at.
  M out = before;
  ASSERT_TRUE(read("{}", out));
  EXPECT_EQ(out.size(), before.size());
  ASSERT_FALSE(read(R"({"m":)" + bad + "}", out));
  EXPECT_EQ(out.size(), before.size());
  // The bad bodies start with a valid "a" before the failing "b". Had the codec filled the map as
  // it went, "a" would now stand before "old".
  EXPECT_EQ(out.begin()->first, before.begin()->first);
  ASSERT_TRUE(read(R"({"m":)" + good + "}", out));
  EXPECT_EQ(out.size(), goodMap.size());
  EXPECT_EQ(out.begin()->first, goodMap.begin()->first);
  ASSERT_TRUE(read(R"({"m":null})", out));
  EXPECT_TRUE(out.empty());
}

TEST(WireRecord, MapsOfNumbersAndOfRecordsReadAlike) {
  expectMapReads(std::map<std::string, int64_t>{{"old", 1}}, R"({"b":2,"a":1})", R"({"a":1,"b":"2"})",
                 std::map<std::string, int64_t>{{"a", 1}, {"b", 2}});
  expectMapReads(std::map<std::string, Inner>{{"old", {"o", 1}}}, R"({"b":{"n":2},"a":{}})",
                 R"({"a":{},"b":{"n":"2"}})", std::map<std::string, Inner>{{"a", {}}, {"b", {"", 2}}});
}

// A body nested past the limit fails before it is parsed.
TEST(WireRecord, ADeeplyNestedBodyFailsToRead) {
  // The brackets are never closed, yet the error is about depth and not about the end of the
  // input, so the depth check comes first.
  const auto read = readRecord<Inner>(std::string(100'000, '['), "json.Inner");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "invalid character '[' exceeded max depth");
}

TEST(WireRecord, ANumberOutOfRangeFailsOnlyTheKeyThatReadsIt) {
  struct Case {
    std::string body;
    std::optional<std::string> error;  // none: reads
  };
  // 1e400 is beyond the largest double, about 1.8e308. It fails a key that is read, even name,
  // whose type is a string, but not a key the record does not have, at the top or nested. In
  // quotes it is ordinary text.
  const Case cases[] = {
      {R"({"name":"a","one":{"n":1e400}})", "number out of range"},
      {R"({"name":"a","one":{"n":-1E+400}})", "number out of range"},
      {R"({"name":1e400})", "number out of range"},
      {R"({"name":"a","by_name":{"k":{"text":"x","n":1e999}}})", "number out of range"},
      {R"({"name":"a","extra":1e400})", std::nullopt},
      {R"({"name":"a","extra":[{"x":1e400}],"one":{"n":2,"more":1e400}})", std::nullopt},
      {R"({"name":"1e400","extra":1e-400})", std::nullopt},
      // Still a syntax error where the text is not JSON around the number.
      {R"({"name":1e400,})", "invalid character '}' looking for beginning of object key string"},
  };
  for (const Case& c : cases) {
    const auto read = readRecord<Outer>(c.body, "Outer");
    if (c.error) {
      ASSERT_FALSE(read.has_value()) << c.body;
      EXPECT_EQ(read.error().message(), *c.error) << c.body;
    } else {
      EXPECT_TRUE(read.has_value()) << c.body << ": " << read.error().message();
    }
  }
  // The unread number beside n does not disturb it: n still reads as 2.
  EXPECT_EQ(readRecord<Outer>(R"({"name":"a","one":{"n":2,"more":1e400}})", "Outer").value().one->n, 2);
}

}  // namespace
}  // namespace orbilune::platform::json
