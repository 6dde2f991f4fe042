/*
 * Pins down how a Value reads, copies and prints. Accessors answer for their own kind without
 * converting, plain copies share lists and maps while deepCopy separates them, and formatV gives
 * the expected text for each kind, nested containers included.
 */
#include "pkg/platform/value.h"

#include <gtest/gtest.h>

#include <cmath>


namespace orbilune::platform {
namespace {

TEST(Value, AccessorsReadOneKindOnly) {
  const Value d(3.0), i(int64_t{3}), s("3"), b(true), n;
  EXPECT_EQ(d.getDouble(), 3.0);
  EXPECT_EQ(d.getInt(), std::nullopt);  // a JSON number is never an int
  EXPECT_EQ(i.getInt(), 3);
  EXPECT_EQ(i.getDouble(), std::nullopt);
  EXPECT_EQ(*s.getString(), "3");
  EXPECT_EQ(s.getInt(), std::nullopt);
  EXPECT_EQ(b.getBool(), true);
  EXPECT_EQ(d.getBool(), std::nullopt);
  EXPECT_EQ(n.getString(), nullptr);
  EXPECT_TRUE(n.isNull());
  EXPECT_EQ(s.asMap(), nullptr);
  EXPECT_EQ(s.asList(), nullptr);
  EXPECT_EQ(s.find("k"), nullptr);
  // Both hold three, but a double and an int are different kinds and so never equal.
  EXPECT_NE(d, i);
  // The largest 64-bit unsigned number, which no int64 can hold, so it needs a kind of its own.
  const Value u = Value::uint64(18446744073709551615u);
  EXPECT_EQ(u.getUint(), 18446744073709551615u);
  EXPECT_EQ(u.getInt(), std::nullopt);
  EXPECT_EQ(goTypeName(u), "uint64");
  EXPECT_EQ(Value(size_t{3}).getInt(), 3);  // unsigned arguments still make ints
}

TEST(Value, CopiesShareContainersAndDeepCopyDoesNot) {
  Value params = Value::map();
  params.set("steps", Value::list());

  // Copies the pointer to the map, not its entries: what is set or appended through callee shows
  // up in params.
  Value callee = params;  // what a loop step receives
  callee.set("count", 1.0);
  callee.find("steps")->asList()->push_back("a");
  EXPECT_EQ(params.find("count")->getDouble(), 1.0);
  EXPECT_EQ(params.find("steps")->asList()->size(), 1u);

  Value independent = params.deepCopy();
  independent.set("count", 2.0);
  // The nested list was copied as well, so params keeps its single element while this one grows to
  // two.
  independent.find("steps")->asList()->push_back("b");
  EXPECT_EQ(params.find("count")->getDouble(), 1.0);
  EXPECT_EQ(params.find("steps")->asList()->size(), 1u);
  EXPECT_EQ(independent.find("steps")->asList()->size(), 2u);
}

TEST(Value, FormatV) {
  Value inner = Value::map();
  // Keys go in as z before a, and m before B, to show that output is sorted by byte value:
  // capitals come before small letters.
  inner.set("z", Value());
  inner.set("a", Value(Value::List{1.0, "two", false}));
  Value outer = Value::map();
  outer.set("m", inner);
  outer.set("B", 1e6);
  outer.set("c", int64_t{-12});

  struct Case {
    Value v;
    const char* want;
  };
  // Whole doubles print without a decimal point, and large ones switch to an exponent: 1234567.0
  // becomes 1.234567e+06, while the int 123456789 keeps all its digits.
  const Case cases[] = {
      {Value(), "<nil>"},
      {Value(true), "true"},
      {Value(int64_t{123456789}), "123456789"},
      {Value::uint64(18446744073709551615u), "18446744073709551615"},
      {Value(1234567.0), "1.234567e+06"},
      {Value(0.00001), "1e-05"},
      {Value(100.0), "100"},
      {Value(std::nan("")), "NaN"},
      {Value(HUGE_VAL), "+Inf"},
      {Value("text with space"), "text with space"},
      {Value::list(), "[]"},
      {Value::map(), "map[]"},
      {outer, "map[B:1e+06 c:-12 m:map[a:[1 two false] z:<nil>]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatV(c.v), c.want);
}

}  // namespace
}  // namespace orbilune::platform
