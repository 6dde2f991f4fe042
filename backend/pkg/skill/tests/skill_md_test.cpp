/*
 * Checks parseSKILLMd by the exact refusal texts and by the fields of accepted documents. The
 * cases settle where the front matter starts and ends, how the body is trimmed, and when Triggers
 * is absent rather than empty.
 */
#include "pkg/skill/skill_md.h"

#include <gtest/gtest.h>

namespace orbilune::skill {
namespace {

TEST(SkillMd, RefusalsAndTheirTexts) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF---\nname: a\ndescription: d\n---\n",
       "SKILL.md must start with YAML frontmatter (---)"},
      {"blank line first", "\n---\nname: a\ndescription: d\n---\n", "SKILL.md must start with YAML frontmatter (---)"},
      {"no closing marker", "---\nname: a\ndescription: d\n", "SKILL.md missing closing ---"},
      {"no name", "---\ndescription: d\n---\n", "skill name is required"},
      {"no description", "---\nname: a\n---\nbody", "skill description is required"},
      {"triggers not a list", "---\nname: a\ndescription: d\ntriggers: x\n---\n",
       "failed to parse YAML frontmatter: yaml: unmarshal errors:\n  line 4: cannot unmarshal !!str `x` into []string"},
  };
  for (const auto& c : cases) {
    auto skill = parseSKILLMd(c.text);
    ASSERT_FALSE(skill) << c.name;
    EXPECT_EQ(skill.error().message(), c.error) << c.name;
  }
  auto broken = parseSKILLMd("---\nname: [a\n---\n");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("failed to parse YAML frontmatter: yaml: line "))
      << broken.error().message();
}

TEST(SkillMd, FrontMatterAndTrimmedBody) {
  // The unknown key extra is ignored. Trimming takes the blank lines and the indent before the
  // heading, but leaves the blank line inside the body.
  auto skill = parseSKILLMd(
      "---\nname: pdf\ndescription: Converts PDF files\nnot_use_for: images\nextra: 1\n---\n\n  # PDF\n\nSteps.\n\n");
  ASSERT_TRUE(skill) << skill.error().message();
  EXPECT_EQ(skill->Name, "pdf");
  EXPECT_EQ(skill->Description, "Converts PDF files");
  EXPECT_EQ(skill->NotUseFor, "images");
  EXPECT_EQ(skill->Body, "# PDF\n\nSteps.");
  EXPECT_FALSE(skill->Triggers);
}

TEST(SkillMd, FrontMatterEndsAtTheFirstMarkerEvenInsideAValue) {
  // The YAML ends at "description: before ", whose trailing space is not part of the value.
  // Everything after the inner marker becomes body, including the line meant to close the front
  // matter.
  auto skill = parseSKILLMd("---\nname: a\ndescription: before --- after\n---\nBody");
  ASSERT_TRUE(skill) << skill.error().message();
  EXPECT_EQ(skill->Description, "before");
  EXPECT_EQ(skill->Body, "after\n---\nBody");
}

TEST(SkillMd, AnExplicitEmptyTriggerListDiffersFromNone) {
  struct Case {
    const char* triggersLine;
    std::optional<std::vector<std::string>> want;
  };
  // A missing key and a null value both give nullopt, while [] gives a list with no elements.
  const Case cases[] = {
      {"", std::nullopt},
      {"triggers:\n", std::nullopt},
      {"triggers: []\n", std::vector<std::string>{}},
      {"triggers: [pdf, \"to text\"]\n", std::vector<std::string>{"pdf", "to text"}},
  };
  for (const auto& c : cases) {
    auto skill = parseSKILLMd(std::string("---\nname: a\ndescription: d\n") + c.triggersLine + "---\n");
    ASSERT_TRUE(skill) << skill.error().message();
    EXPECT_EQ(skill->Triggers, c.want) << c.triggersLine;
  }
}

}  // namespace
}  // namespace orbilune::skill
