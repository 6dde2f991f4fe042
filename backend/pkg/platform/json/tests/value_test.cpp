/*
 * Pins down the conversions between nlohmann documents and Value: reading turns numbers into
 * doubles, while writing keeps integer kinds.
 */
#include "pkg/platform/json/value.h"

#include <gtest/gtest.h>

#include "pkg/platform/value.h"

namespace orbilune::platform::json {
namespace {

TEST(JsonValue, EveryNumberBecomesADouble) {
  const auto j = nlohmann::json::parse(R"({"times":3,"big":18446744073709551615,"neg":-2,"f":1.5,
      "list":[1,"x",null,true,{"k":{}}],"s":"é"})");
  const Value v = fromJson(j);
  // No integer is found even for a plain 3, since the kind is double.
  EXPECT_EQ(v.find("times")->getInt(), std::nullopt);
  EXPECT_EQ(v.find("times")->getDouble(), 3.0);
  EXPECT_EQ(v.find("big")->getDouble(), 18446744073709551615.0);
  EXPECT_EQ(v.find("neg")->getDouble(), -2.0);
  EXPECT_EQ(formatV(v), "map[big:1.8446744073709552e+19 f:1.5 list:[1 x <nil> true map[k:map[]]] neg:-2 s:é times:3]");
}

TEST(JsonValue, ToJsonKeepsKindsAndSortsKeys) {
  Value v = Value::map();
  v.set("z", int64_t{7});
  v.set("a", Value(Value::List{2.5, nullptr, "s", true}));
  v.set("m", Value::map());
  v.set("u", Value::uint64(18446744073709551615u));
  const auto j = toJson(v);
  EXPECT_EQ(j.dump(), R"({"a":[2.5,null,"s",true],"m":{},"u":18446744073709551615,"z":7})");
  // Parsing the text gives 7 back as unsigned, so both sides pass through fromJson, which makes
  // them equal doubles.
  EXPECT_EQ(fromJson(nlohmann::json::parse(j.dump())), fromJson(j));
}

}  // namespace
}  // namespace orbilune::platform::json
