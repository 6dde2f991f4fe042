/*
 * Checks the variables of a task template as text and as a column value. The parse and serialize
 * functions are tested directly, then again through the codec that the mapper uses for the column.
 * Throughout, input that cannot be understood must give an empty list and no error, so a damaged
 * column does not stop its template from being read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/model/task_template.h"

namespace orbilune::model {
namespace {

namespace orm = platform::orm;

TEST(TemplateVariables, ParseGivesAnEmptyListForAnythingButAnArrayOfVariables) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<TemplateVariable> want;
  };
  // A single fault empties the whole list, even after a good element, as with the 3 that follows
  // a. A null element is no fault: in the last case it gives a third variable with default values.
  // The unknown key extra is ignored.
  const Case cases[] = {
      {"empty text", "", {}},
      {"null", "null", {}},
      {"empty array", "[]", {}},
      {"not JSON", "{{topic}}", {}},
      {"an object", R"({"name":"topic"})", {}},
      {"a wrong type", R"([{"name":"topic","required":"yes"}])", {}},
      {"an element that is no object", R"([{"name":"a"},3])", {}},
      {"variables in array order, keys in any case",
       R"([{"name":"topic","required":true},{"NAME":"tone","Default":"calm","description":"how","extra":1},null])",
       {{.Name = "topic", .Required = true}, {.Name = "tone", .Description = "how", .Default = "calm"}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseVariables(c.text), c.want);
  }
}

TEST(TemplateVariables, SerializeKeepsTheKeyOrderAndRoundTrips) {
  EXPECT_EQ(SerializeVariables({}), "[]");
  const std::vector<TemplateVariable> vars = {{.Name = "topic", .Required = true},
                                              {.Name = "tone", .Description = "<how>", .Default = "calm"}};
  const std::string text = SerializeVariables(vars);
  EXPECT_EQ(text, R"([{"name":"topic","description":"","default":"","required":true},)"
                  R"({"name":"tone","description":"\u003chow\u003e","default":"calm","required":false}])");
  EXPECT_EQ(ParseVariables(text), vars);
}

TEST(TemplateVariables, TheColumnHoldsTheSerializedTextAndReadsWhatDoesNotDecodeAsNone) {
  using Codec = orm::Codec<std::vector<TemplateVariable>>;
  // The empty braces are an empty list here, which is stored as [] and not as NULL.
  EXPECT_EQ(Codec::encode({}), orm::Value("[]"));
  EXPECT_EQ(Codec::encode({{.Name = "a", .Required = true}}),
            orm::Value(R"([{"name":"a","description":"","default":"","required":true}])"));
  for (const orm::Value& column : {orm::Value(), orm::Value(""), orm::Value("not json"), orm::Value("{}")}) {
    // Starts with an entry so that a decode which succeeded without writing would leave it behind
    // and fail the check.
    std::vector<TemplateVariable> out = {{.Name = "stale"}};
    ASSERT_TRUE(Codec::decode(column, out));
    EXPECT_TRUE(out.empty());
  }
  std::vector<TemplateVariable> out;
  // Keys missing from the text keep the member's default, so Required stays false.
  ASSERT_TRUE(Codec::decode(orm::Value(R"([{"name":"x","default":"1"}])"), out));
  EXPECT_EQ(out, (std::vector<TemplateVariable>{{.Name = "x", .Default = "1"}}));
}

}  // namespace
}  // namespace orbilune::model
