/*
 * Drives skill generation from request to storage, with a scripted language model and a migrated
 * test database. The fixture joins generator, critic, skills repository and registry around one
 * shared provider, so a single Generate sends both its writing and its reviewing prompts to the
 * same place. The tests then compare three views of the outcome: the returned value, the database
 * rows and the registry. Stored names and recorded requests persist within a fixture, so
 * independent cases need fresh ones.
 */
#include "internal/service/skill/skill_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/service/skill/dispatch_table.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "tests/harness/migrated_db.h"
#include "tests/harness/scripted_provider.h"

namespace orbilune::service::skill {
namespace {

using orbilune::testing::ScriptedProvider;
using platform::Context;

// The tail is compared exactly and by case: x.json ends in "son" and a.GO in ".GO", so both give
// an empty language. A bare .go has only three characters and gives none either.
TEST(FileLanguage, GoesByTheLastThreeCharactersOfANameLongerThanThree) {
  const struct {
    const char* name;
    const char* language;
  } cases[] = {
      {"actions/fetch.go", "go"},  {"README.md", "markdown"}, {"main.py", "python"}, {"index.js", "javascript"},
      {"actions/fetch.ts", ""},    {".go", ""},               {"go", ""},            {"", ""},
      {"a.GO", ""},                {"x.json", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fileLanguage(c.name), c.language) << c.name;
}

// No newline ends this text, because the stored definition is compared with it byte for byte after
// it has been cut out of a fenced reply.
constexpr const char* kGoodYaml =
    "name: weather-report\n"
    "description: Reports the weather\n"
    "actions:\n"
    "  - name: fetchWeather\n"
    "    handler: web_search";

// The reply has no FILES marker, so the file list is read from the json fence.
std::string generatorReply(const std::string& yaml) {
  return "```yaml\n" + yaml + "\n```\n\n```json\n[{\"filename\": \"actions/fetch.go\", \"content\": \"package main\"}]\n```";
}

// The model as both writer and critic: the critic's prompt is told apart by
// its reviewer line.
struct Factory {
  explicit Factory(std::string criticAnswer, std::string yaml = kGoodYaml) {
    // The lambda copies both strings because the provider outlives the constructor's parameters.
    model = std::make_shared<ScriptedProvider>(
        [yaml, criticAnswer](const Context&, const llm::ChatRequest& req) -> platform::Result<llm::ChatResponse> {
          const bool critic = req.Messages.front().Content.find("审查员") != std::string::npos;
          return llm::ChatResponse{.Content = critic ? criticAnswer : generatorReply(yaml)};
        });
    auto generator = std::make_shared<SkillGenerator>(model, orbilune::skill::SkillParser{}, "m1",
                                                      generatorBuiltinTools(), [](std::string_view) {});
    // The factory comes last since it needs the generator, which needs the model; db and registry
    // already exist, as members are constructed before this body runs.
    factory.emplace(generator, NewSkillCritic(model, "m1"), orbilune::skill::SkillParser{}, db.repos.skills, registry);
  }

  std::size_t criticCalls() const {
    std::size_t n = 0;
    // Each comparison gives a bool that adds 1 for a reviewer prompt and 0 for a writer prompt.
    for (const auto& r : model->requests()) n += r.Messages.front().Content.find("审查员") != std::string::npos;
    return n;
  }

  orbilune::testing::MigratedDb db;
  std::shared_ptr<SkillSystem> registry = std::make_shared<SkillSystem>(DispatchTable{}, onThisProcess());
  std::shared_ptr<ScriptedProvider> model;
  std::optional<SkillFactory> factory;
};

TEST(SkillFactory, AnApprovedSkillIsStoredWithItsYamlAndRegisteredWithoutActions) {
  Factory f("[]");
  auto made = f.factory->Generate(Context::Background(), "weather", "zh");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_TRUE(made->Review.Passes);
  EXPECT_EQ(made->Name, "weather-report");
  ASSERT_EQ(made->Files.size(), 1u);
  EXPECT_EQ(made->Files[0].Language, "go");

  auto row = f.db.repos.skills->GetByID(Context::Background(), made->ID);
  // The query must succeed and must also have found a row.
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->Definition, model::RawJson(std::string(kGoodYaml)));
  EXPECT_TRUE((*row)->Enabled);
  const auto entry = f.registry->Get(made->ID);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, "weather-report");
  EXPECT_TRUE(entry->Enabled.load());
  // The YAML declares fetchWeather, yet the registered entry carries no action; the declaration
  // stays in the stored definition.
  EXPECT_TRUE(entry->Actions.empty());
  EXPECT_EQ(f.factory->RegisteredTools(), 1u);
}

// A rejection is a successful Result whose review does not pass, whereas a failed save is an error
// from Generate itself.
TEST(SkillFactory, ARejectedOrDuplicateSkillIsNeitherStoredNorRegistered) {
  {
    Factory f(R"(["x"])");
    auto made = f.factory->Generate(Context::Background(), "weather", "zh");
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_FALSE(made->Review.Passes);
    EXPECT_EQ(made->Review.Issues, std::vector<std::string>{"x"});
    EXPECT_EQ(f.db.count("SELECT COUNT(*) FROM skills"), 0);
    EXPECT_TRUE(f.registry->List().empty());
  }
  {
    Factory f("[]");
    ASSERT_TRUE(f.factory->Generate(Context::Background(), "weather", "zh"));
    // The same reply yields the same skill name and passes review again, so this failure comes
    // from the save.
    auto again = f.factory->Generate(Context::Background(), "weather", "zh");
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().message().starts_with("failed to save skill: ")) << again.error().message();
    EXPECT_EQ(f.db.count("SELECT COUNT(*) FROM skills"), 1);
    EXPECT_EQ(f.registry->List().size(), 1u);
  }
}

TEST(SkillFactory, AStaticRuleFailsTheReviewWhateverTheModelSays) {
  // The critic answers with an empty issue list, so the failed verdict can only come from the
  // checks made without the model.
  Factory f("[]", "name: Weather_Report\ndescription: d\nactions:\n  - name: fetch\n    handler: db_query");
  auto made = f.factory->Generate(Context::Background(), "weather", "zh");
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_FALSE(made->Review.Passes);
  EXPECT_EQ(f.db.count("SELECT COUNT(*) FROM skills"), 0);
}

TEST(SkillFactory, ReviewingYamlThatDoesNotReadFailsWithTheReaderErrorAndAsksNoModel) {
  Factory f("[]");
  // Review returns a verdict and not a Result, so a parse failure travels as its single issue.
  const auto verdict = f.factory->Review(Context::Background(), "name: [unclosed", {});
  EXPECT_FALSE(verdict.Passes);
  ASSERT_EQ(verdict.Issues.size(), 1u);
  EXPECT_TRUE(verdict.Issues[0].starts_with("failed to parse SKILL.md YAML: ")) << verdict.Issues[0];
  EXPECT_EQ(f.criticCalls(), 0u);

  const auto good = f.factory->Review(Context::Background(), kGoodYaml, {{"a.go", "package main"}});
  EXPECT_TRUE(good.Passes) << (good.Issues.empty() ? "" : good.Issues[0]);
  EXPECT_EQ(f.criticCalls(), 1u);
}

}  // namespace
}  // namespace orbilune::service::skill
