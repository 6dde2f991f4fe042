/*
 * Checks how agent templates are loaded from YAML, looked up by name and written as JSON. The
 * file-based tests write a document into the fixture's temporary directory and compare the decoded
 * list or the exact error text. The others build their values directly. A thread through them is
 * that a skills list can be unset or empty, and the two must stay distinct.
 */
#include "internal/config/agent_templates.h"

#include <gtest/gtest.h>

#include "internal/config/tests/temp_dir.h"

namespace orbilune::config {
namespace {

using Strings = std::vector<std::string>;

class AgentTemplatesFile : public testing::TempDirTest {};

TEST_F(AgentTemplatesFile, MissingFile_GivesNoTemplates) {
  auto templates = LoadAgentTemplates(dir_ / "agent_templates.yaml");
  ASSERT_TRUE(templates) << templates.error().message();
  EXPECT_TRUE(templates->Templates.empty());
}

// Passing the directory itself gives a read error other than "does not exist", which must be
// reported and not treated as an empty list.
TEST_F(AgentTemplatesFile, UnreadableFile_IsAnError) {
  auto templates = LoadAgentTemplates(dir_);  // a directory
  ASSERT_FALSE(templates);
  EXPECT_EQ(templates.error().message(), "read " + dir_.string() + ": is a directory");
}

TEST_F(AgentTemplatesFile, DecodesTemplatesInFileOrder) {
  const auto path = write("agent_templates.yaml", R"(templates:
  - name: coder
    description: 写代码
    skills: [code_executor, file_reader]
    default_model: MiniMax-M2.7
    template_soul: You write code.
    self_optimization: true
    extra: ignored
  - name: empty-skills
    skills: []
  - name: null-skills
    skills:
  - name: no-skills
)");
  auto got = LoadAgentTemplates(path);
  ASSERT_TRUE(got) << got.error().message();
  // An empty list decodes to a set but empty Skills, whereas a null value and an absent key both
  // leave it unset. The key "extra" has no field and must cause no error.
  const std::vector<AgentTemplate> want = {
      {"coder", "写代码", Strings{"code_executor", "file_reader"}, "MiniMax-M2.7", "You write code.", true},
      {.Name = "empty-skills", .Skills = Strings{}},
      {.Name = "null-skills"},
      {.Name = "no-skills"},
  };
  EXPECT_EQ(got->Templates, want);
}

TEST_F(AgentTemplatesFile, MismatchesAreTheDecoderText) {
  auto got = LoadAgentTemplates(
      write("agent_templates.yaml", "templates:\n  - name: a\n    self_optimization: sometimes\n    skills: x\n"));
  ASSERT_FALSE(got);
  // Decoding goes on after a bad value, so both mismatches come back in one message, each with its
  // own line number.
  EXPECT_EQ(got.error().message(),
            "yaml: unmarshal errors:\n"
            "  line 3: cannot unmarshal !!str `sometimes` into bool\n"
            "  line 4: cannot unmarshal !!str `x` into []string");
  // The braces make templates a mapping where a list is needed, so the message names the list
  // type.
  got = LoadAgentTemplates(write("agent_templates.yaml", "templates: {name: a}\n"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map into []config.AgentTemplate");
}

TEST(AgentTemplates, GetTemplateGivesACopyOfTheFirstWithTheName) {
  AgentTemplatesConfig c{{{.Name = "coder", .Description = "first"},
                          {.Name = "coder", .Description = "second"},
                          {.Name = "writer"}}};
  auto t = c.GetTemplate("coder");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Description, "first");
  // Changing the result must not reach the stored template, which is what the check on
  // Templates[0] proves.
  t->Description = "changed";
  EXPECT_EQ(c.Templates[0].Description, "first");
  // Lookup is case-sensitive, and an empty name matches nothing here because no template has one.
  EXPECT_FALSE(c.GetTemplate("Coder"));
  EXPECT_FALSE(c.GetTemplate(""));
}

TEST(AgentTemplates, JsonUsesTheFieldNamesAsKeys) {
  EXPECT_EQ(platform::json::writeRecord(AgentTemplate{"coder", "写 <代码>", Strings{"code_executor"}, "m1", "soul", true})
                .value_or(""),
            R"({"Name":"coder","Description":"写 \u003c代码\u003e","Skills":["code_executor"],)"
            R"("DefaultModel":"m1","TemplateSoul":"soul","SelfOptimization":true})");
  EXPECT_EQ(platform::json::writeRecord(AgentTemplate{.Name = "bare"}).value_or(""),
            R"({"Name":"bare","Description":"","Skills":null,"DefaultModel":"","TemplateSoul":"",)"
            R"("SelfOptimization":false})");
  EXPECT_EQ(platform::json::writeRecord(AgentTemplate{.Name = "none", .Skills = Strings{}}).value_or(""),
            R"({"Name":"none","Description":"","Skills":[],"DefaultModel":"","TemplateSoul":"",)"
            R"("SelfOptimization":false})");
}

}  // namespace
}  // namespace orbilune::config
