/*
 * Pins the two directions between a skill's markdown text and its typed form: ParseSkillMD reads
 * text into a SkillDefinition, generateSKILLMDFromListing writes a market listing as such text,
 * and skillDefinitionToJson renders a definition. Parsing cases feed literal text and compare
 * fields or the exact error message. One case sends generated text back through the parser, so
 * both sides must agree on keys and headings. Generated text and JSON are mostly compared whole,
 * so a moved blank line or field breaks a case.
 */
#include "internal/service/skill/market_skill_md.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbilune::service::skill {
namespace {

using Words = std::vector<std::string>;

// Besides collecting the names in order, this checks that parsing left Handler and Config empty,
// so a caller also asserts that the markdown supplies action names only.
std::vector<std::string> actionNames(const SkillDefinition& d) {
  std::vector<std::string> out;
  for (const auto& a : d.Actions) {
    EXPECT_EQ(a.Handler, "");
    EXPECT_TRUE(a.Config.empty());
    out.push_back(a.Name);
  }
  return out;
}

TEST(ParseSkillMD, ReadsFrontMatterSectionsAndBoldFields) {
  // CRLF endings show that the carriage return does not end up in a value. Items with no text
  // before the cut, such as "-   " and "-(nothing)", must add no entry, and a "*" line is no item
  // at all.
  const std::string md =
      "---\r\n"
      "Name: first\r\n"
      "Description:   Reads PDFs  \r\n"
      "Tags: [pdf, text]\r\n"
      "Name: pdf-reader\r\n"
      "---\r\n"
      "# pdf-reader\r\n"
      "- **Category:** documents\r\n"
      "## Actions\r\n"
      "- extract(path): pull text out\r\n"
      "- summarise: shorten\r\n"
      "-   \r\n"
      "-(nothing)\r\n"
      "* not an item\r\n"
      "### Triggers\r\n"
      "- read pdf (any file)\r\n"
      "- 读取: pdf\r\n"
      "- (only a note)\r\n";
  auto d = ParseSkillMD(md);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->Name, "pdf-reader");  // the later line wins
  EXPECT_EQ(d->Description, "Reads PDFs");
  EXPECT_EQ(d->Category, "documents");
  // The value is split at commas alone: "[pdf, text]" gives "[pdf" and " text]", with brackets and
  // the inner space kept.
  EXPECT_EQ(d->Tags, (Words{"[pdf", " text]"}));
  // Action names end at the bracket or the colon: "extract(path): pull text out" gives "extract"
  // and "summarise: shorten" gives "summarise".
  EXPECT_EQ(actionNames(*d), (Words{"extract", "summarise"}));
  // Triggers are cut at "(" only, so a colon stays.
  EXPECT_EQ(d->Triggers, (Words{"read pdf", "读取: pdf"}));
}

// Up to 1,000 actions, triggers and tags each; one more fails at once.
TEST(ParseSkillMD, EntriesAreCappedAtAThousandEach) {
  const auto section = [](std::string_view heading, std::size_t n) {
    std::string md = std::string(heading) + "\n";
    for (std::size_t i = 0; i < n; ++i) md += "- e" + std::to_string(i) + "\n";
    return md;
  };
  // The line starts with one tag, so the loop begins at 1 and n tags need n - 1 commas; n must be
  // at least 1.
  const auto tags = [](std::size_t n) {
    std::string line = "Tags: t";
    for (std::size_t i = 1; i < n; ++i) line += ",t";
    return line + "\n";
  };
  // Filling the three lists together shows that the limit holds for each list and not for their
  // sum of 3000.
  auto full = ParseSkillMD("Name: many\n" + tags(1000) + section("## Actions", 1000) + section("## Triggers", 1000));
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(full->Actions.size(), 1000u);
  EXPECT_EQ(full->Triggers.size(), 1000u);
  EXPECT_EQ(full->Tags.size(), 1000u);

  const std::pair<std::string, std::string> over[] = {
      {section("## Actions", 100'000), "ParseSkillMD: more than 1000 actions"},
      {section("### Triggers", 1001), "ParseSkillMD: more than 1000 triggers"},
      {tags(1001), "ParseSkillMD: more than 1000 tags"},
  };
  for (const auto& [md, error] : over) {
    // The name is given, so the cap is the only reason left for the parse to fail.
    auto d = ParseSkillMD("Name: many\n" + md);
    ASSERT_FALSE(d) << error;
    EXPECT_EQ(d.error().message(), error);
  }
}

TEST(ParseSkillMD, ANameIsRequiredAndOnlyCapitalisedKeysCount) {
  // None of these texts yields a name: no text, lower-case keys, a key inside a heading, and a key
  // whose value is blank.
  for (const char* md : {"", "---\nname: lower\ndescription: x\n---\n", "# Name: in a heading\n",
                         "Name:   \n## Actions\n- run\n"}) {
    auto d = ParseSkillMD(md);
    ASSERT_FALSE(d) << md;
    EXPECT_EQ(d.error().message(), "ParseSkillMD: name field is required");
  }
  // A bold list item is enough to name the skill, without front matter; the lists that are not
  // given stay empty.
  auto bold = ParseSkillMD("- **Name:** bold\n");
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->Name, "bold");
  EXPECT_TRUE(bold->Actions.empty());
  EXPECT_TRUE(bold->Triggers.empty());
  EXPECT_TRUE(bold->Tags.empty());
}

TEST(GenerateSKILLMD, WritesTheListingLineByLine) {
  market::SkillListing l;
  l.Name = "pdf";
  // The words after "Triggers:" are split at the comma and written twice, under the front matter
  // key and in the body section, while the description itself stays uncut.
  l.Description = "Reads files. Triggers: read pdf, pdf";
  l.Tags = {"a", "b"};
  EXPECT_EQ(generateSKILLMDFromListing(l),
            "---\n"
            "Name: pdf\n"
            "Description: Reads files. Triggers: read pdf, pdf\n"
            "Triggers:\n"
            "  - read pdf\n"
            "  - pdf\n"
            "Tags: [a, b]\n"
            "---\n"
            "\n"
            "# pdf\n"
            "\n"
            "Reads files. Triggers: read pdf, pdf\n"
            "\n"
            "## Actions\n"
            "\n"
            "- default: 执行默认操作\n"
            "\n"
            "## Triggers\n"
            "\n"
            "- read pdf\n"
            "- pdf\n");

  // No tags line without tags; no trigger words in the description: the name.
  market::SkillListing bare;
  bare.Name = "文档";
  bare.Description = "把文档转换为文本";
  const std::string md = generateSKILLMDFromListing(bare);
  EXPECT_EQ(md.find("Tags:"), std::string::npos);
  // The closing "---" directly after the one trigger shows that nothing is written between them
  // when there are no tags.
  EXPECT_NE(md.find("Triggers:\n  - 文档\n---\n"), std::string::npos) << md;
  EXPECT_TRUE(md.ends_with("## Triggers\n\n- 文档\n")) << md;
}

TEST(GenerateSKILLMD, ReadsBackWithTheDefaultActionAndBracketedTags) {
  market::SkillListing l;
  l.Name = "pdf";
  l.Description = "Converts PDF files";
  l.Tags = {"a", "b"};
  auto d = ParseSkillMD(generateSKILLMDFromListing(l));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->Name, "pdf");
  EXPECT_EQ(d->Description, "Converts PDF files");
  EXPECT_EQ(actionNames(*d), Words{"default"});
  // The triggers are the lower-cased words of the description. They come back once each, although
  // the generated text lists them in two places.
  EXPECT_EQ(d->Triggers, (Words{"converts", "pdf", "files"}));
  // The generator writes "[a, b]" and the parser splits at the comma only, so the round trip does
  // not restore the plain "a" and "b".
  EXPECT_EQ(d->Tags, (Words{"[a", " b]"}));
}

TEST(SkillDefinitionJson, KeepsFieldOrderAndLeavesOutEmptyCategoryAndTags) {
  SkillDefinition d;
  d.Name = "n";
  d.Description = "<d>";
  // Empty actions and triggers are still written as [], unlike category and tags, and the angle
  // brackets are escaped.
  EXPECT_EQ(skillDefinitionToJson(d), R"({"name":"n","description":"\u003cd\u003e","actions":[],"triggers":[]})");
  // The first action has an empty config, so its key is left out while the empty handler stays;
  // the double 5.0 is written as 5.
  d.Actions = {{"default", "", {}}, {"run", "shell_command", {{"timeout", platform::Value(5.0)}}}};
  d.Triggers = {"go"};
  d.Category = "tools";
  d.Tags = {"[a", " b]"};
  EXPECT_EQ(skillDefinitionToJson(d),
            R"({"name":"n","description":"\u003cd\u003e","actions":[{"name":"default","handler":""},)"
            R"({"name":"run","handler":"shell_command","config":{"timeout":5}}],"triggers":["go"],)"
            R"("category":"tools","tags":["[a"," b]"]})");
}

}  // namespace
}  // namespace orbilune::service::skill
