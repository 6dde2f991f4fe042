/*
 * Checks how a query is answered by trying the local search tool first, then the market, then the
 * generator, where a find at one step keeps the later ones from running. The fixture swaps the
 * search tool for one that answers from searchAnswer, points the market client and the model
 * provider at fake servers, and keeps rows in a migrated database. A test sets those answers
 * first, then resolves, then reads the outcome from the returned text, the recorded requests, the
 * captured log and the row count.
 */
#include "internal/service/skill/skill_resolver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/captured_log.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/market/clawhub_client.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::skill {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;
using platform::Value;

// The brace depth matters here: the inner braces make "choices" an array holding one object, which
// is where the reply's message is looked up.
json chatReply(const std::string& content) {
  return {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
}

// The built-in registry with the skill-search tool answering from the
// test, a market and a vendor on fake servers, and a migrated database.
class SkillResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DispatchTable table = builtinDispatch();
    // The handler has to be replaced before the table is moved into the system below. It reads
    // searchAnswer at call time, so a test can change the answer between two resolves.
    table.setHandler("skill_searcher", [this](const ToolCall& c) -> ToolResult {
      std::lock_guard lock(mu);
      searches.push_back(c.params);
      return searchAnswer;
    });
    skills = NewSkillSystem(std::move(table), onThisProcess());
    skillRepo = repository::NewSkillRepository(db.db, platform::systemClock());
    market::ClawHubRuntime quiet;
    quiet.print = [](std::string_view) {};
    auto client = std::make_shared<market::ClawHubClient>(marketServer.baseUrl(), quiet);
    auto generator = std::make_shared<SkillGenerator>(llm::NewOpenAIProvider(vendor.baseUrl(), "k"),
                                                      orbilune::skill::SkillParser{}, "m1", generatorBuiltinTools(),
                                                      [](std::string_view) {});
    // The same generator, kept so a test can rebuild the prompt it expects to see at the vendor.
    prompter = generator;
    resolve = NewSkillResolver({.skills = skills,
                                .logger = log.logger,
                                .market = client,
                                .generator = generator,
                                .skillRepo = skillRepo});
  }

  // A failed resolve is recorded with its message and turned into an empty text, so the caller's
  // own comparison goes on instead of reading a missing value.
  std::string resolveText(const std::string& query) {
    auto text = resolve(platform::Context::Background(), query);
    EXPECT_TRUE(text) << text.error().message();
    return text.value_or("");
  }
  // Routes the /v1 path alone. A test that never calls this leaves the market without listings,
  // and the client then tries a second path.
  void serveMarket(const json& listings) {
    marketServer.route("GET", "/v1/skills", jsonReply(200, json{{"Skills", listings}, {"Total", listings.size()}}.dump()));
  }
  void serveGenerated(const std::string& yaml) {
    vendor.route("POST", "/v1/chat/completions", jsonReply(200, chatReply("```yaml\n" + yaml + "\n```").dump()));
  }
  // Counts both paths the client may ask, so one resolve can add two when the first path gives it
  // nothing.
  std::size_t marketSearches() const {
    std::size_t n = 0;
    for (const auto& r : marketServer.requests()) n += r.path == "/v1/skills" || r.path == "/skills";
    return n;
  }
  int64_t rows() const { return db.count("SELECT COUNT(*) FROM skills"); }

  // Members are destroyed in reverse order, so the resolver and the skill system go before the
  // servers, the log and the database declared above them.
  testing::MigratedDb db;
  testing::CapturedLog log;
  FakeHttpServer marketServer;
  FakeHttpServer vendor;
  std::mutex mu;  // guards searches
  std::vector<Params> searches;
  // The default answer is a failed search, so a test that sets nothing starts at the market step.
  ToolResult searchAnswer = Value(Value::Map{{"success", false}, {"error", "no results found"}});
  std::shared_ptr<SkillSystem> skills;
  std::shared_ptr<repository::SkillRepository> skillRepo;
  std::shared_ptr<const SkillGenerator> prompter;
  SkillResolver resolve;
};

TEST_F(SkillResolverTest, LocalFindsArePrintedInTheDefaultFormAndStopTheSearch) {
  // The three finds differ in which keys they have: the second has null tags and a zero rating,
  // the third has neither key.
  const Value::List found{
      Value::Map{{"id", "s1"}, {"name", "pdf"}, {"description", "读 PDF"}, {"tags", Value::List{"doc", "pdf"}},
                 {"rating", 4.5}, {"installs", int64_t{12}}, {"author", "x"}},
      Value::Map{{"name", "ocr"}, {"tags", nullptr}, {"rating", 0.0}},
      Value::Map{{"name", "zip"}, {"description", "packs files"}}};
  searchAnswer = Value(Value::Map{{"success", true}, {"source", "clawhub_cli"}, {"results", found}, {"count", 3}});
  // The market has a listing too, so going on past the local finds would change the text.
  serveMarket({{{"Id", "m"}, {"Name", "m"}}});

  // Keys come out sorted whatever order they were given in, a null prints as <nil>, 0.0 prints as
  // 0, and a key that is absent stays absent.
  EXPECT_EQ(resolveText("pdf"),
            "[map[author:x description:读 PDF id:s1 installs:12 name:pdf rating:4.5 tags:[doc pdf]] "
            "map[name:ocr rating:0 tags:<nil>] map[description:packs files name:zip]]");
  ASSERT_EQ(searches.size(), 1u);
  // The tool reads its limit as a real number only.
  EXPECT_EQ(searches[0], (Params{{"query", "pdf"}, {"limit", 5.0}}));
  EXPECT_EQ(marketSearches(), 0u);
  EXPECT_TRUE(vendor.requests().empty());
  EXPECT_EQ(rows(), 0);
  const auto lines = log.withMessage("found skills in local system");
  ASSERT_EQ(lines.size(), 1u);
  // The whole line is compared, so an added or missing log field fails here as well.
  EXPECT_EQ(lines[0], (json{{"level", "info"}, {"query", "pdf"}, {"count", 3}, {"message", "found skills in local system"}}));
}

TEST_F(SkillResolverTest, AnyOtherSearchOutcomeGoesOnToTheMarketListings) {
  serveMarket({{{"Id", "a"}, {"Name", "a"}, {"Description", "d"}, {"SourceType", "x"}},
               {{"Id", "b"}, {"Name", "b"}, {"Description", "读表格"}, {"SourceType", "社区"}}});
  // In order: a failed call, a value that is no map, success with an empty list, success whose
  // results are a text, and a plain "not found". None of them may end the search or surface as an
  // error.
  const ToolResult outcomes[] = {
      platform::fail("skill_searcher: missing 'query' parameter"),
      Value("not a map"),
      Value(Value::Map{{"success", true}, {"results", Value::List{}}}),
      Value(Value::Map{{"success", true}, {"results", "s1"}}),
      Value(Value::Map{{"success", false}, {"error", "no results found"}}),
  };
  for (const auto& outcome : outcomes) {
    SCOPED_TRACE(outcome ? platform::formatV(*outcome) : outcome.error().message());
    searchAnswer = outcome;
    // The server keeps its requests across the loop, so each round is measured against the count
    // before it. Exactly one more means the /v1 answer was enough.
    const std::size_t before = marketServer.requests().size();
    EXPECT_EQ(resolveText("pdf"), "Market skills found:\n- a: d (by x)\n- b: 读表格 (by 社区)");
    ASSERT_EQ(marketServer.requests().size(), before + 1);
    EXPECT_EQ(marketServer.requests().back().target, "/v1/skills?q=pdf&limit=5&offset=0");
  }
  EXPECT_TRUE(vendor.requests().empty());
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(log.withMessage("no local skills found, searching market").size(), std::size(outcomes));
  const auto found = log.withMessage("found skills in market");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], (json{{"level", "info"}, {"query", "pdf"}, {"count", 2}, {"message", "found skills in market"}}));
}

TEST_F(SkillResolverTest, WithNothingFoundAGeneratedSkillIsSavedAsAnEnabledRowWithoutDefinition) {
  serveGenerated("name: pdf-reader\ndescription: 读取 PDF\nactions:\n  - name: read\n    handler: file_reader");

  EXPECT_EQ(resolveText("读 PDF"), "Auto-generated skill: pdf-reader - 读取 PDF");
  EXPECT_EQ(marketSearches(), 2u) << "the market is asked under /v1, then once under the bare path";
  // The generator was asked in Chinese.
  ASSERT_EQ(vendor.requests().size(), 1u);
  // The query holds a Chinese character, and the prompt is expected in "zh". The last message sent
  // must equal the prompt built for that language.
  EXPECT_EQ(json::parse(vendor.requests()[0].body)["messages"].back()["content"], prompter->buildPrompt("读 PDF", "zh"));

  auto stored = skillRepo->List(platform::Context::Background(), false);
  ASSERT_TRUE(stored) << stored.error().message();
  ASSERT_EQ(stored->size(), 1u);
  const auto& row = stored->front();
  // 36 is the length of a UUID written with hyphens: 32 hex digits and 4 hyphens.
  EXPECT_EQ(row.ID.size(), 36u);
  EXPECT_EQ(row.Name, "pdf-reader");
  EXPECT_EQ(row.Description, "读取 PDF");
  EXPECT_TRUE(row.Enabled);
  EXPECT_FALSE(row.Definition.has_value());
  // The repository runs on the real clock, so the two times can only be compared with each other.
  EXPECT_EQ(row.CreatedAt, row.UpdatedAt);
  // Asked in SQL as well, because this tells a real NULL from an empty text.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM skills WHERE definition IS NULL"), 1);
  EXPECT_EQ(skills->Get(row.ID), nullptr) << "a row only, never registered";
  const auto saved = log.withMessage("auto-generated skill saved");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["skill"], "pdf-reader");
  EXPECT_EQ(saved[0]["id"], row.ID);

  // A failed save is logged, and the text is the same.
  EXPECT_EQ(resolveText("读 PDF"), "Auto-generated skill: pdf-reader - 读取 PDF");
  // The second resolve produced the same name again, and the table still holds the one row from
  // the first.
  EXPECT_EQ(rows(), 1);
  const auto failed = log.withMessage("failed to save auto-generated skill");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["level"], "warn");
  // A missing field reads as "" here, so an absent error and an empty one both fail.
  EXPECT_FALSE(failed[0].value("error", "").empty());
}

TEST_F(SkillResolverTest, AFailedGenerationGivesTheFixedTextAndNoRow) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  // One failure comes from the vendor's status, the other from a good reply whose prose holds no
  // definition.
  const Case cases[] = {
      {"vendor down", 503, R"({"error":{"message":"overloaded"}})"},
      {"no definition in the reply", 200, chatReply("我无法生成这个技能").dump()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vendor.route("POST", "/v1/chat/completions", jsonReply(c.status, c.body));
    EXPECT_EQ(resolveText(""), "No skills found and auto-generation failed. Proceeding without specific skill.");
    EXPECT_EQ(rows(), 0);
  }
  const auto warned = log.withMessage("failed to auto-generate skill");
  ASSERT_EQ(warned.size(), std::size(cases));
  // Comparing the whole object also pins that this warning carries the query but no error field.
  EXPECT_EQ(warned[0], (json{{"level", "warn"}, {"query", ""}, {"message", "failed to auto-generate skill"}}));
}

TEST(SkillResolver, WithoutPeersEveryStepFindsNothing) {
  testing::CapturedLog log;
  // With the logger as the one peer given, each step is passed over and the caller still gets a
  // text, not an error.
  const auto resolve = NewSkillResolver({.logger = log.logger});
  const auto text = resolve(platform::Context::Background(), "x");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kAutoGenerationFailedText);
}

}  // namespace
}  // namespace orbilune::service::skill
