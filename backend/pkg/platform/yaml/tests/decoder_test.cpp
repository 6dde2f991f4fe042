/*
 * Runs small YAML texts through decodeYamlDocument with a two-field record, one field a dynamic
 * value and the other a map of them. The first test checks which kind a scalar spelling or nested
 * container yields; the second checks exact error texts and then one accepted map.
 */
#include "pkg/platform/yaml/decoder.h"

#include <gtest/gtest.h>

namespace orbilune::platform::yaml {
namespace {

struct Holder {
  Value any;
  Value::Map map;
};

}  // namespace
}  // namespace orbilune::platform::yaml

// The specialization has to stand at global scope, hence the namespaces closed above and reopened
// below. "yaml.Holder" then appears in the last error case.
ORBILUNE_YAML_TYPE_NAME(orbilune::platform::yaml::Holder, "yaml.Holder")

namespace orbilune::platform::yaml {
namespace {

// The using declaration keeps the base overloads visible; the Holder overload would otherwise hide
// them, and decoding its two fields needs them.
class HolderDecoder : public YamlDecoder<HolderDecoder> {
 public:
  using YamlDecoder::decode;
  void decode(const YAML::Node& n, Holder& out) {
    record<Holder>(n, [&](std::string_view k, const YAML::Node& v) {
      if (k == "any")
        decode(v, out.any);
      else if (k == "map")
        decode(v, out.map);
    });
  }
};

TEST(YamlDecoder, AnyValueTakesTheKindOfItsResolvedTag) {
  struct Case {
    const char* yaml;
    Value want;
  };
  // yes stays text because the word forms count only for a bool target. An int never equals a
  // double, so the comparison checks the kind too.
  const Case cases[] = {
      {"any: 5", Value(int64_t{5})},
      {"any: 0x10", Value(int64_t{16})},
      {"any: 5.5", Value(5.5)},
      {"any: true", Value(true)},
      {"any: yes", Value("yes")},
      {"any: '5'", Value("5")},
      {"any: ~", Value()},
      {"any: [a, 1, [false]]", Value(Value::List{"a", int64_t{1}, Value(Value::List{false})})},
      {"any: {a: {b: c}}", Value(Value::Map{{"a", Value(Value::Map{{"b", "c"}})}})},
  };
  for (const auto& c : cases) {
    Holder h;
    auto decoded = decodeYamlDocument<HolderDecoder>(c.yaml, h);
    ASSERT_TRUE(decoded) << c.yaml << ": " << decoded.error().message();
    EXPECT_EQ(h.any, c.want) << c.yaml;
  }
}

TEST(YamlDecoder, AMapOfAnyRefusesOtherKindsAndRepeatedKeys) {
  struct Case {
    const char* yaml;
    const char* error;
  };
  const Case cases[] = {
      {"map: [1]", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into map[string]interface {}"},
      {"map: text", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `text` into map[string]interface {}"},
      {"map:\n  a: 1\n  a: 2", "yaml: unmarshal errors:\n  line 3: mapping key \"a\" already defined at line 2"},
      {"[1]", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into yaml.Holder"},
  };
  for (const auto& c : cases) {
    Holder h;
    auto decoded = decodeYamlDocument<HolderDecoder>(c.yaml, h);
    ASSERT_FALSE(decoded) << c.yaml;
    EXPECT_EQ(decoded.error().message(), c.error) << c.yaml;
  }
  Holder h;
  ASSERT_TRUE(decodeYamlDocument<HolderDecoder>("map: {timeout: 30, tags: [x]}", h));
  EXPECT_EQ(h.map, (Value::Map{{"timeout", int64_t{30}}, {"tags", Value(Value::List{"x"})}}));
}

}  // namespace
}  // namespace orbilune::platform::yaml
