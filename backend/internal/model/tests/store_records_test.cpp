/*
 * Checks the JSON answers of two stored records, the task template and the experience library
 * entry, and the column form of a tag list. The records go through the shared writeRecord, so the
 * expected texts fix key names, key order, escaping and time format together. The tag list is
 * tested through its codec alone, without a database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/model/experience_lib.h"
#include "internal/model/task_template.h"
#include "pkg/platform/json/record.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::model {
namespace {

namespace orm = platform::orm;

using orbilune::testing::k20240102;

// A time within the fixed second, in UTC, so the answers end in Z and differ only in the fraction.
DateTime at(int32_t nanos) { return DateTime::fromUnix(k20240102, nanos, 0); }

TEST(StoreRecordJson, TemplateBuiltInKeyAndLibraryTags) {
  TaskTemplate tmpl{.ID = "t1",
                    .Name = "Code",
                    .Type = "code",
                    .Prompt = "{{topic}}",
                    .IsBuiltIn = true,
                    .CreatedAt = at(500'000'000),
                    .UpdatedAt = at(0)};
  auto json = platform::json::writeRecord(tmpl);
  ASSERT_TRUE(json);
  // The key is is_builtin although the column is is_built_in. Members left unset are still
  // written, as "" and []. Half a second prints as .5, and a whole second has no fraction.
  EXPECT_EQ(*json, R"({"id":"t1","name":"Code","description":"","type":"code","variables":[],)"
                   R"("prompt":"{{topic}}","is_builtin":true,"created_at":"2024-01-02T03:04:05.5Z",)"
                   R"("updated_at":"2024-01-02T03:04:05Z"})");
  // The variables as their list, every string HTML-escaped as the answers are.
  tmpl.Variables = {{.Name = "<a>", .Default = "x&y", .Required = true}};
  json = platform::json::writeRecord(tmpl);
  ASSERT_TRUE(json);
  EXPECT_NE(json->find(R"("variables":[{"name":"\u003ca\u003e","description":"","default":"x\u0026y","required":true}])"),
            std::string::npos)
      << *json;

  ExperienceLib entry{
      .ID = "e1", .Title = "T", .Tags = std::vector<std::string>{}, .CreatedAt = at(0), .UpdatedAt = at(0)};
  // The tags are present but empty here, which writes [].
  json = platform::json::writeRecord(entry);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"id":"e1","title":"T","category":"","scene":"","error_reason":"","solution":"",)"
                   R"("forbidden":"","tags":[],"verified":false,"created_at":"2024-01-02T03:04:05Z",)"
                   R"("updated_at":"2024-01-02T03:04:05Z"})");
}

TEST(TagListColumn, AbsentIsNullAndWhatDoesNotDecodeReadsAsAnEmptyList) {
  // An absent list is stored as the text null, not as SQL NULL, and an empty one as []. The
  // ampersand is escaped in the column too.
  EXPECT_EQ(orm::Codec<TagList>::encode(TagList()), orm::Value("null"));
  EXPECT_EQ(orm::Codec<TagList>::encode(TagList(std::vector<std::string>{})), orm::Value("[]"));
  EXPECT_EQ(orm::Codec<TagList>::encode(TagList(std::vector<std::string>{"a&b", "c"})),
            orm::Value(R"(["a\u0026b","c"])"));

  struct Case {
    const char* name;
    orm::Value column;
    std::vector<std::string> tags;
  };
  // Unusable columns are not errors: wrong JSON types and comma-separated text read as no tags,
  // just like NULL.
  const Case cases[] = {
      {"list", orm::Value(R"(["x","y"])"), {"x", "y"}},
      {"NULL", orm::Value(), {}},
      {"empty text", orm::Value(""), {}},
      {"null", orm::Value("null"), {}},
      {"not JSON", orm::Value("x,y"), {}},
      {"not texts", orm::Value("[1]"), {}},
      {"an object", orm::Value(R"({"a":"b"})"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TagList tags;
    ASSERT_TRUE(orm::Codec<TagList>::decode(c.column, tags));
    // Decoding sets the list even for null, so an absent list that is written and read again comes
    // back as an empty one. Checking this first also keeps the dereference below valid.
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(*tags, c.tags);
  }
}

}  // namespace
}  // namespace orbilune::model
