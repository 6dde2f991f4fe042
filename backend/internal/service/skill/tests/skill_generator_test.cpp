/*
 * Checks how a skill request becomes a prompt and how the model's free-form reply becomes YAML, a
 * parsed skill and a map of code files. Tests about the request body or a vendor failure use a
 * local HTTP server behind the real provider, while those about reply reading use generateFrom,
 * which scripts one answer and collects the console lines. The YAML is extracted and parsed first,
 * and a failure there ends the call; an unusable file list merely leaves the code map empty.
 * Several tests depend on the order and number of console lines.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "internal/service/skill/generator_reply.h"
#include "internal/service/skill/skill_generator.h"
#include "tests/harness/scripted_provider.h"
#include "pkg/llm/openai_provider.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::skill {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;
using orbilune::testing::ScriptedProvider;

std::string readGolden(const std::string& name) {
  // Binary mode keeps the bytes as they are on disk, since the prompt is compared with them
  // exactly.
  std::ifstream in(std::string(ORBILUNE_SERVICE_GOLDEN_DIR) + "/" + name, std::ios::binary);
  // A missing file is reported but does not stop the helper; the caller then compares against
  // empty text and fails as well.
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// There is no final newline, because the extracted YAML is trimmed before it is compared with this
// text.
constexpr std::string_view kYaml =
    "name: weather-report\n"
    "description: Reports the weather\n"
    "actions:\n"
    "  - name: fetchWeather\n"
    "    handler: web_search";

struct Generated {
  platform::Result<GenerateResult> result;
  std::vector<std::string> console;
};

// One Generate whose model answers reply.
Generated generateFrom(const std::string& reply, const std::string& description = "weather") {
  // Only one answer is scripted, as one Generate makes one model call.
  auto vendor = std::make_shared<ScriptedProvider>(std::vector<platform::Result<std::string>>{reply});
  // The list is shared with the callback, so the captured pointer stays valid for as long as the
  // generator holds it.
  auto lines = std::make_shared<std::vector<std::string>>();
  const SkillGenerator gen(vendor, orbilune::skill::SkillParser{}, "m1", generatorBuiltinTools(),
                           [lines](std::string_view line) { lines->emplace_back(line); });
  auto result = gen.Generate(platform::Context::Background(), {description, "en"});
  return {std::move(result), *lines};
}

TEST(SkillGenerator, SendsTheGoldenPromptOnceWithItsModelTemperatureAndTokenLimit) {
  struct Case {
    const char* language;
    const char* description;
    const char* golden;
  };
  const Case cases[] = {
      {"zh", "每天早上播报北京的天气", "generator_prompt_zh.txt"},
      {"en", "Summarise a CSV file of sales figures", "generator_prompt_en.txt"},
      // Only exactly "zh" asks for Chinese.
      {"", "Summarise a CSV file of sales figures", "generator_prompt_en.txt"},
      {"ZH", "Summarise a CSV file of sales figures", "generator_prompt_en.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // A server for each case keeps the request count at one and makes requests()[0] belong to the
    // current case.
    FakeHttpServer vendor;
    const std::string reply = "```yaml\n" + std::string(kYaml) + "\n```";
    vendor.route("POST", "/v1/chat/completions",
                 jsonReply(200, json{{"choices", {{{"message", {{"content", reply}}}}}}}.dump()));
    const auto gen = NewSkillGenerator(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), orbilune::skill::SkillParser{},
                                       "default-model", generatorBuiltinTools());
    auto result = gen->Generate(platform::Context::Background(), {c.description, c.language});
    ASSERT_TRUE(result) << result.error().message();

    ASSERT_EQ(vendor.requests().size(), 1u);
    const json body = json::parse(vendor.requests()[0].body);
    EXPECT_EQ(body["model"], "default-model");
    EXPECT_EQ(body["temperature"], 0.7);
    EXPECT_EQ(body["max_tokens"], 4096);
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(body["messages"][0]["role"], "user");
    // The whole prompt is compared, so a change to its wording, blanks or tool list has to be
    // matched in the golden file.
    EXPECT_EQ(body["messages"][0]["content"].get<std::string>(), readGolden(c.golden));
    // The tools are described in the prompt text and are not offered to the model as callable
    // functions.
    EXPECT_FALSE(body.contains("tools"));
  }
}

TEST(SkillGenerator, SetBuiltinToolsReplacesTheToolLinesOfThePrompt) {
  // The provider has no answers to give, which is enough because building a prompt does not call
  // the model.
  SkillGenerator gen(std::make_shared<ScriptedProvider>(std::vector<platform::Result<std::string>>{}),
                     orbilune::skill::SkillParser{}, "", generatorBuiltinTools(), [](std::string_view) {});
  gen.SetBuiltinTools({"A: one", "B: two"});
  const std::string prompt = gen.buildPrompt("x", "en");
  // The new lines must sit between the two rules with one newline each and nothing else, so the
  // search text includes what comes before and after them.
  EXPECT_NE(prompt.find("requirement):\n---\nA: one\nB: two\n---\n\nPlease"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("ReadFile:"), std::string::npos);
}

TEST(SkillGenerator, ConsoleLinesQuoteTheDescriptionAndCutPreviewsByCharacters) {
  std::string description = "say \"hi\" ";
  for (int i = 0; i < 40; ++i) description += "天";
  // 122 bytes of YAML and fences, then 300 characters of two and three
  // bytes each: a byte cut would split one.
  std::string reply = "```yaml\n" + std::string(kYaml) + "\n```\n";
  ASSERT_EQ(reply.size(), 122u);
  for (int i = 0; i < 150; ++i) reply += "é天";
  auto g = generateFrom(reply, description);
  ASSERT_TRUE(g.result) << g.result.error().message();
  // A successful run writes three lines in this order: the description, the prompt preview and the
  // reply preview.
  ASSERT_EQ(g.console.size(), 3u);

  // Quotes inside the description are escaped with a backslash, while the Chinese characters are
  // printed as they are.
  std::string quoted = "\"say \\\"hi\\\" ";
  for (int i = 0; i < 40; ++i) quoted += "天";
  EXPECT_EQ(g.console[0], "[SkillGenerator] Received description: " + quoted + "\"\n");

  // 87 characters before the description's first 天, so 13 of them.
  std::string prompt100 =
      "You are a skill code generator for the OpenClaw framework.\n\nUser requirement: say \"hi\" ";
  for (int i = 0; i < 13; ++i) prompt100 += "天";
  EXPECT_EQ(g.console[1], "[SkillGenerator] Prompt preview: " + prompt100 + "...\n");

  // The limit is 200 characters: 122 single-byte ones leave room for 78 more, which is 39 pairs.
  std::string reply200 = reply.substr(0, 122);
  for (int i = 0; i < 39; ++i) reply200 += "é天";
  EXPECT_EQ(g.console[2], "[SkillGenerator] LLM response preview: " + reply200 + "...\n");
}

TEST(SkillGenerator, ReadsTheYamlFromEachFormModelsWrite) {
  struct Case {
    const char* name;
    std::string reply;
    std::string yaml;
  };
  const std::string body(kYaml);
  // The expected YAML is the same in each case, so the table shows what gets cut away: blanks
  // inside the fence, a closing rule, prose before and after, and a second name: past a fence. In
  // the last case the words name: follows stand in the middle of a sentence, and the text between
  // the two rules is taken instead.
  const Case cases[] = {
      {"a fenced yaml block amid prose", "Here you go:\n```yaml\n\n" + body + "\n  \n```\nFILES: []", body},
      {"the fence label in any case", "```YAML  \n" + body + "\n```", body},
      {"an unlabelled fence up to the first ---", "```\n" + body + "\n---\n```", body},
      {"front matter at the start", "  ---\n" + body + "\n---\nFILES:\n[]", body},
      {"lines from name: to the next ---", "Sure!\n" + body + "\n---\nThat is all.", body},
      {"lines from name: to a fence", "Sure!\n" + body + "\n```\nname: not-this", body},
      {"lines after a --- inside the walk", "Sure! name: follows\n---\n" + body + "\n---\nignored: 1", body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = generateFrom(c.reply);
    ASSERT_TRUE(g.result) << g.result.error().message();
    EXPECT_EQ(g.result->SkillYAML, c.yaml);
    ASSERT_TRUE(g.result->Skill);
    EXPECT_EQ(g.result->Skill->Name, "weather-report");
    ASSERT_EQ(g.result->Skill->Actions.size(), 1u);
    EXPECT_EQ(g.result->Skill->Actions[0].Handler, "web_search");
    // Generation does not review its own result, so these critic fields keep their initial values.
    EXPECT_FALSE(g.result->PassesCrit);
    EXPECT_TRUE(g.result->CritIssues.empty());
    EXPECT_FALSE(g.result->Error);
  }
}

TEST(SkillGenerator, FailsWithoutAYamlBlockQuotingTheReplyCutTo500Bytes) {
  struct Case {
    const char* name;
    std::string reply;
    std::string quoted;
  };
  const std::string exactly500(500, 'x');
  // The cut happens only above 500 bytes, and the dots mark a cut: 500 bytes are quoted without
  // them, 501 lose the last byte and gain them.
  const Case cases[] = {
      {"a short reply is quoted whole", "I cannot help with that.", "I cannot help with that."},
      {"500 bytes are quoted whole", exactly500, exactly500},
      {"501 bytes are cut to 500 and marked", exactly500 + "y", exactly500 + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = generateFrom(c.reply);
    ASSERT_FALSE(g.result);
    const std::string message = "no YAML block found in LLM output:\n" + c.quoted;
    EXPECT_EQ(g.result.error().message(), message);
    // Two lines follow the usual three: one from the extraction and one that repeats the returned
    // error.
    ASSERT_EQ(g.console.size(), 5u);
    // This preview ends in dots even when nothing was cut, as with the 24-character reply, unlike
    // the quotation in the error message.
    EXPECT_EQ(g.console[3], "[extractYAMLContent] No format matched, content preview: " +
                                c.reply.substr(0, 100) + "...\n");
    EXPECT_EQ(g.console[4], "[SkillGenerator] Parse error: " + message + "\n");
  }
}

TEST(SkillGenerator, WrapsParserAndProviderFailures) {
  {
    SCOPED_TRACE("YAML that does not validate");
    // The text is valid YAML but has only a name, so it passes extraction and fails the skill's
    // own validation.
    auto g = generateFrom("```yaml\nname: weather-report\n```");
    ASSERT_FALSE(g.result);
    const std::string& text = g.result.error().message();
    EXPECT_TRUE(text.starts_with("failed to parse generated SKILL.md: invalid SKILL.md: ")) << text;
    // The parser's error is kept as the cause and not just copied into the message.
    ASSERT_TRUE(g.result.error().cause());
  }
  {
    SCOPED_TRACE("an empty yaml fence is still read as the YAML");
    auto g = generateFrom("```yaml\n \n```");
    ASSERT_FALSE(g.result);
    // The message differs from the one for a missing block: the fence was found, and its empty
    // content went to the parser.
    EXPECT_TRUE(g.result.error().message().starts_with("failed to parse generated SKILL.md: "))
        << g.result.error().message();
  }
  {
    SCOPED_TRACE("the vendor fails");
    FakeHttpServer vendor;
    vendor.route("POST", "/v1/chat/completions", jsonReply(503, "busy"));
    std::vector<std::string> lines;
    const SkillGenerator gen(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), orbilune::skill::SkillParser{}, "m1",
                             generatorBuiltinTools(), [&](std::string_view line) { lines.emplace_back(line); });
    auto result = gen.Generate(platform::Context::Background(), {"x", "zh"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "llm chat failed: unexpected status 503: busy");
    // Only the description and the prompt were printed, since the call failed before there was a
    // reply to preview or parse.
    EXPECT_EQ(lines.size(), 2u);
  }
}

TEST(SkillGenerator, ReadsTheFileListAfterFilesOrFromAJsonFence) {
  struct Case {
    const char* name;
    std::string tail;
    std::map<std::string, std::string> code;
  };
  // The second entry spells its keys with capitals to show that case is ignored. Inside the raw
  // string \n is a JSON escape, so it turns into a real newline only when the list is parsed.
  const std::string two = R"([{"filename":"actions/a.go","content":"package a\n"},{"FileName":"b.go","Content":"b"}])";
  // The list is taken whole or not at all. Text after the array, a fence after FILES or one
  // content that is not text gives an empty map, and Generate still succeeds. Blanks and repeated
  // colons after FILES are skipped, and an unclosed json fence is read to the end of the reply.
  const Case cases[] = {
      {"FILES: and an array", "FILES:\n" + two, {{"actions/a.go", "package a\n"}, {"b.go", "b"}}},
      {"FILES with blanks and colons", "FILES :: \n " + two + "\n\n", {{"actions/a.go", "package a\n"}, {"b.go", "b"}}},
      {"a later duplicate name wins", R"(FILES: [{"filename":"a","content":"1"},{"filename":"a","content":"2"}])",
       {{"a", "2"}}},
      {"an array followed by more text", "FILES:\n" + two + "\nHope this helps!", {}},
      {"FILES before a fence: the fence is not tried", "FILES:\n```json\n" + two + "\n```", {}},
      {"a json fence without FILES", "```json\n" + two + "\n```\nDone.", {{"actions/a.go", "package a\n"}, {"b.go", "b"}}},
      {"an unclosed json fence runs to the end", "```json\n" + two + "\n", {{"actions/a.go", "package a\n"}, {"b.go", "b"}}},
      {"a content that is not text", R"(FILES: [{"filename":"a","content":5}])", {}},
      {"an array of texts", R"(FILES: ["a.go"])", {}},
      {"no file list at all", "That is the skill.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The front matter is closed before the tail, so nothing in the tail can be taken for YAML.
    auto g = generateFrom("---\n" + std::string(kYaml) + "\n---\n" + c.tail);
    ASSERT_TRUE(g.result) << g.result.error().message();
    EXPECT_EQ(g.result->Code, c.code);
  }
}

TEST(GeneratorReply, StripMarkersRemovesOneDashLineAtEachEndOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Exactly three dashes go from each end, followed by a trim: six dashes leave three, two are too
  // few to count, and a lone --- is used up without being needed twice. Code fences are left
  // alone.
  const Case cases[] = {
      {"---\nname: x\n---", "name: x"},
      {"------ a ------", "--- a ---"},
      {"--", "--"},
      {"---", ""},
      {"```yaml\nname: x\n```", "```yaml\nname: x\n```"},
      {" \n a \n ", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripMarkers(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orbilune::service::skill
