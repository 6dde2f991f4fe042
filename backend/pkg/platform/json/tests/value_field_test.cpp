/*
 * Checks that writing a Value straight to text matches writing it through nlohmann, and that a
 * record with a Value member survives reading and writing.
 */
#include "pkg/platform/json/value_field.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::platform::json {
namespace {

// valueJson writes what dumpJson writes of the same value through nlohmann.
TEST(ValueJson, WritesWhatDumpJsonWrites) {
  // Each entry aims at a separate writing rule: a number above the int64 range, NaN, an invalid
  // UTF-8 byte beside U+2028, and map keys given out of order.
  const Value values[] = {
      Value(),
      Value(true),
      Value(int64_t{-7}),
      Value::uint64(std::numeric_limits<uint64_t>::max()),
      Value(1.5),
      Value(3.0),
      Value(std::numeric_limits<double>::quiet_NaN()),
      Value("<a> & \xff \xe2\x80\xa8"),
      Value(Value::List{Value(1), Value("x"), Value()}),
      Value(Value::Map{{"b", Value(Value::Map{{"<k>", Value(false)}})}, {"a", Value(Value::List{})}}),
  };
  for (const Value& v : values) {
    EXPECT_EQ(valueJson(v, Escaping::Html), dumpJson(toJson(v))) << formatV(v);
  }
  EXPECT_EQ(valueJson(Value("<a>"), Escaping::Plain), "\"<a>\"");
}

TEST(ValueJson, AMemberReadsAnyValueAndWritesItBack) {
  struct Holder {
    Value data;
    static constexpr auto fields() { return std::tuple{field("data", &Holder::data)}; }
  };
  auto read = readRecord<Holder>(R"({"data":{"n":1,"l":[true,null,"s"]}})", "Holder");
  ASSERT_TRUE(read) << read.error().message();
  // The keys come back sorted, l before n, and 1 gains no fraction.
  EXPECT_EQ(*writeRecord(*read), R"({"data":{"l":[true,null,"s"],"n":1}})");
  // A default Value is written as null, and the member is not left out.
  EXPECT_EQ(*writeRecord(Holder{}), R"({"data":null})");
}

}  // namespace
}  // namespace orbilune::platform::json
