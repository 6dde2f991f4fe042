/*
 * Installs skills from a fake market server into a migrated database and an in-memory registry,
 * then compares all three. An install searches the market, picks the listing by id, and takes its
 * text from the listing itself, from a downloaded archive, or from a text written out of the
 * listing's fields. It then parses that text, saves a row and registers the skill. Tests must set
 * the server's routes before calling the installer, and the request log shows whether a download
 * was tried.
 */
#include "internal/service/skill/market_installer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "internal/repository/schema.h"
#include "internal/repository/skill_repository.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/platform/orm/db.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::skill {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;
using orbilune::testing::tarGzBytes;
using Words = std::vector<std::string>;

// An empty markdown makes the installer look for the text elsewhere, first by download. The other
// fields are fixed, so the expected descriptions and tags in the tests below depend on them.
json listing(const std::string& id, const std::string& name, const std::string& markdown = "") {
  return {{"Id", id},
          {"Name", name},
          {"Description", "把文档转换为文本"},
          {"SourceType", "ClawHub"},
          {"Keywords", "a,b"},
          {"SkillMarkdown", markdown},
          {"Slug", "clawhub/" + id}};
}

// Its name and description differ from those in listing(), so a test can tell which source a
// stored value came from.
const std::string kMarkdown =
    "---\nName: other-name\nDescription: other text\nCategory: docs\n---\n"
    "# other-name\n\n## Actions\n\n- convert(path): turn it\n\n## Triggers\n\n- 转换文档\n";

// A market on a fake server, a SQLite file with the skills table, and a
// registry of no built-ins.
class MarketInstallerTest : public ::testing::Test {
 protected:
  // The client needs the server's address and the installer needs the client, the repository and
  // the registry, so they are built in this order. The empty print callback keeps the client's
  // output out of the test run.
  void SetUp() override {
    skillRepo = repository::NewSkillRepository(db, platform::systemClock());
    ClawHubRuntime quiet;
    quiet.print = [](std::string_view) {};
    client = std::make_shared<market::ClawHubClient>(market.baseUrl(), quiet);
    installer = NewMarketInstaller(client, skillRepo, skills);
  }

  // Failures calls this once per case and counts on the newest listings being the ones served.
  void serveSearch(const std::vector<json>& listings) {
    market.route("GET", "/v1/skills", jsonReply(200, json{{"Skills", listings}, {"Total", listings.size()}}.dump()));
  }
  // Counts by the end of the path, so both the versioned and the bare download address are
  // included, whatever the server answered.
  std::size_t downloads() const {
    std::size_t n = 0;
    for (const auto& r : market.requests()) n += r.path.ends_with("/download");
    return n;
  }
  // The row is checked at two levels, as the lookup can fail or can succeed and find nothing. A
  // row without a definition reads as JSON null.
  json storedDefinition(const std::string& id) {
    auto row = skillRepo->GetByID(ctx, id);
    EXPECT_TRUE(row && *row);
    if (!row || !*row) return {};
    EXPECT_TRUE((*row)->Enabled);
    return json::parse((*row)->Definition.value_or("null"));
  }
  // Also expects an empty Handler on each action, since a skill installed from text names actions
  // but brings no code for them. The id must be registered, because the result of Get is used
  // unchecked.
  Words actionNames(const std::string& id) {
    Words out;
    for (const auto& a : skills->Get(id)->Actions) {
      EXPECT_EQ(a.Handler, "") << a.Name;
      out.push_back(a.Name);
    }
    return out;
  }

  using ClawHubRuntime = market::ClawHubRuntime;
  const platform::Context ctx = platform::Context::Background();
  service::testing::MigratedDb store;
  // The member shares its name with the market namespace; lookup before :: ignores variables, so
  // market::ClawHubClient still finds the type.
  FakeHttpServer market;
  // Copied from store, so store has to be declared first.
  const std::shared_ptr<platform::orm::Db> db = store.db;
  std::shared_ptr<repository::SkillRepository> skillRepo;
  std::shared_ptr<market::ClawHubClient> client;
  // With an empty dispatch table the registry starts with no skills, so List shows just what an
  // install added.
  std::shared_ptr<SkillSystem> skills = std::make_shared<SkillSystem>(DispatchTable{}, onThisProcess());
  std::shared_ptr<MarketInstaller> installer;
};

TEST_F(MarketInstallerTest, AListingWithItsTextInstallsWithoutADownload) {
  // The wanted listing comes second, so taking the first search result would fail.
  serveSearch({listing("other", "Other"), listing("conv", "doc-converter", kMarkdown)});
  auto done = installer->InstallFromMarket(ctx, "conv");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->SkillID.size(), 36u);
  EXPECT_EQ(done->MarketID, "conv");
  EXPECT_EQ(done->Name, "doc-converter");
  EXPECT_EQ(done->Description, "把文档转换为文本");
  EXPECT_EQ(done->Message, "Successfully installed \"doc-converter\"");
  // Compared as text and not as parsed JSON, which fixes the order of the keys and the escaping of
  // the quotes too.
  EXPECT_EQ(installResultToJson(*done), R"({"skill_id":")" + done->SkillID +
                                            R"(","market_id":"conv","name":"doc-converter","description":"把文档转换为文本",)"
                                            R"("message":"Successfully installed \"doc-converter\""})");
  EXPECT_EQ(downloads(), 0u);
  EXPECT_EQ(market.requests().front().target, "/v1/skills?q=conv&limit=10&offset=0");

  // The listing names the skill; the text gives actions and triggers.
  auto row = skillRepo->GetByID(ctx, done->SkillID);
  ASSERT_TRUE(row && *row);
  EXPECT_EQ((*row)->Name, "doc-converter");
  EXPECT_EQ((*row)->Description, "把文档转换为文本");
  // The stored definition keeps the text's own name, other-name, while the row's columns and the
  // registry record carry the listing's doc-converter.
  EXPECT_EQ(storedDefinition(done->SkillID),
            json::parse(R"({"name":"other-name","description":"other text","actions":[{"name":"convert","handler":""}],)"
                        R"("triggers":["转换文档"],"category":"docs"})"));
  const auto record = skills->Get(done->SkillID);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Name, "doc-converter");
  EXPECT_EQ(record->Description, "把文档转换为文本");
  EXPECT_TRUE(record->Enabled);
  EXPECT_TRUE(record->Metadata.empty());
  EXPECT_EQ(actionNames(done->SkillID), Words{"convert"});
  EXPECT_EQ(record->Triggers, Words{"转换文档"});
  EXPECT_EQ(installer->IsInstalled(ctx, "conv"), std::nullopt);  // no listing at /skills/conv yet
  market.route("GET", "/v1/skills/conv", jsonReply(200, listing("conv", "doc-converter").dump()));
  // The answer needs both sides: the market turns the id conv into a name, and the stored skill of
  // that name gives the id returned.
  EXPECT_EQ(installer->IsInstalled(ctx, "conv"), done->SkillID);
}

TEST_F(MarketInstallerTest, WithoutTextOrArchiveTheWrittenTextInstallsOneDefaultAction) {
  serveSearch({listing("conv", "doc-converter")});
  auto done = installer->InstallFromMarket(ctx, "conv");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(downloads(), 2u);  // versioned, then bare: both 404
  EXPECT_EQ(actionNames(done->SkillID), Words{"default"});
  // With no trigger in the text, the skill's name serves as its only one.
  EXPECT_EQ(skills->Get(done->SkillID)->Triggers, Words{"doc-converter"});
  // The search's keywords "a,b" became the tags a and b, read back bracketed.
  EXPECT_EQ(storedDefinition(done->SkillID),
            json::parse(R"({"name":"doc-converter","description":"把文档转换为文本",)"
                        R"("actions":[{"name":"default","handler":""}],"triggers":["doc-converter"],)"
                        R"("tags":["[a"," b]"]})"));
}

TEST_F(MarketInstallerTest, ASecondInstallNamesTheFirstOnesId) {
  serveSearch({listing("conv", "doc-converter")});
  auto first = installer->InstallFromMarket(ctx, "conv");
  ASSERT_TRUE(first) << first.error().message();
  // The first install already tried to download, so only requests beyond this count belong to the
  // second.
  const auto downloadsBefore = downloads();
  auto second = installer->InstallFromMarket(ctx, "conv");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "skill \"doc-converter\" is already installed (id=" + first->SkillID + ")");
  // The text is fetched before the check.
  EXPECT_GT(downloads(), downloadsBefore);
  // The refused second install leaves the first one's record alone in the registry.
  EXPECT_EQ(skills->List().size(), 1u);
}

TEST_F(MarketInstallerTest, TheArchivesSkillFileIsRead) {
  serveSearch({listing("conv", "doc-converter")});
  // The nested SKILL.markdown stands ahead of the real file, so an extractor that took it would
  // find no actions fetch and parse.
  market.route("GET", "/v1/skills/conv/download",
               FakeReply{.status = 200,
                         .body = tarGzBytes({{"pkg/"}, {"docs/SKILL.markdown", "Name: wrong\n"},
                                             {"pkg/SKILL.md", "Name: x\n## Actions\n- fetch\n- parse\n"}})});
  auto done = installer->InstallFromMarket(ctx, "conv");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(actionNames(done->SkillID), (Words{"fetch", "parse"}));
  EXPECT_EQ(done->Name, "doc-converter");
}

// Past the decompression cap the whole archive is given up, including the SKILL.md at its start,
// so the install succeeds with the action default and not explode.
TEST_F(MarketInstallerTest, AnOversizedGzipFallsBackToTheWrittenText) {
  serveSearch({listing("conv", "doc-converter")});
  // Well under the download cap, far past the decompression cap.
  const std::string bomb = tarGzBytes({{"SKILL.md", "Name: bomb\n## Actions\n- explode\n"},
                                       {"zeros.bin", std::string((64u << 20) + 1, '\0')}});
  // Zeros compress to a tiny fraction of their 64 MiB. This makes sure that the decompression cap
  // is what rejects the archive, not the cap on the download.
  ASSERT_LT(bomb.size(), market::kMaxAnswerBytes);
  market.route("GET", "/v1/skills/conv/download", FakeReply{.status = 200, .body = bomb});
  auto done = installer->InstallFromMarket(ctx, "conv");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(actionNames(done->SkillID), Words{"default"});
}

TEST_F(MarketInstallerTest, Failures) {
  struct Case {
    std::string name;
    std::vector<json> listings;
    std::string archiveEntry;  // served as pkg/SKILL.md when set
    std::string marketID;
    std::string error;
  };
  // Ten listings fill the search's limit of 10, and their ids conv-0 to conv-9 only begin with the
  // wanted conv, so a prefix match would wrongly succeed.
  std::vector<json> tenOthers;
  for (int i = 0; i < 10; ++i) tenOthers.push_back(listing("conv-" + std::to_string(i), "n" + std::to_string(i)));
  std::string manyActions = "Name: c\n## Actions\n";
  // The bound is inclusive, so a0 to a1000 make 1,001 actions, one more than allowed.
  for (int i = 0; i <= 1000; ++i) manyActions += "- a" + std::to_string(i) + "\n";
  // The oversized text is the 8 bytes of its name line plus 1 MiB, 1,048,584 bytes against a limit
  // of 1,048,576. The lower-case name case shows that the parser wants the key written as Name.
  // The "-" entries are never read, as those cases already fail at the search.
  const std::vector<Case> cases{
      {"lower-case name", {listing("conv", "c", "---\nname: c\ndescription: d\n---\n")}, "", "conv",
       "market install: parse SKILL.md: ParseSkillMD: name field is required"},
      {"empty entry", {listing("conv", "c")}, "", "conv", "market install: no SKILL.md available for skill \"c\""},
      {"not among the results", tenOthers, "-", "conv", "market install: skill \"conv\" not found in search results"},
      {"ids compare exactly", {listing("Conv", "c")}, "-", "conv",
       "market install: skill \"conv\" not found in search results"},
      {"a text past 1 MiB", {listing("conv", "c", "Name: c\n" + std::string(1u << 20, 'x'))}, "", "conv",
       "market install: SKILL.md of skill \"c\" exceeds 1048576 bytes"},
      {"1,001 actions", {listing("conv", "c", manyActions)}, "", "conv",
       "market install: parse SKILL.md: ParseSkillMD: more than 1000 actions"},
  };
  for (const Case& c : cases) {
    serveSearch(c.listings);
    // An archive is served in each case; with an empty archiveEntry its SKILL.md exists but has no
    // bytes, which counts as no text being available.
    market.route("GET", "/v1/skills/conv/download",
                 FakeReply{.status = 200, .body = tarGzBytes({{"pkg/SKILL.md", c.archiveEntry}})});
    auto done = installer->InstallFromMarket(ctx, c.marketID);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().message(), c.error) << c.name;
  }
  // Checked once after the loop, so a row or record left behind by any of the failed installs
  // shows up here.
  EXPECT_TRUE(skills->List().empty());
  EXPECT_TRUE(skillRepo->List(ctx, false).value().empty());

  // The client tries /v1/skills first and falls back to /skills. Both have to fail, and the error
  // reports the second answer, 502, not the first.
  market.route("GET", "/v1/skills", jsonReply(500, "down"));
  market.route("GET", "/skills", jsonReply(502, "still down"));
  auto searchFailed = installer->InstallFromMarket(ctx, "conv");
  ASSERT_FALSE(searchFailed);
  EXPECT_EQ(searchFailed.error().message(), "market install: search failed: clawhub: unexpected status 502: still down");
}

TEST_F(MarketInstallerTest, ASaveFailureRegistersNothing) {
  serveSearch({listing("conv", "doc-converter", kMarkdown)});
  // Dropping the table leaves the search and the parsing working, so the failure comes exactly at
  // the save.
  ASSERT_TRUE(db->exec(ctx, "DROP TABLE skills", {}));
  auto done = installer->InstallFromMarket(ctx, "conv");
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().message().starts_with("market install: save skill: ")) << done.error().message();
  // Saving comes before registering, so a skill that could not be stored never appears in the
  // running registry.
  EXPECT_TRUE(skills->List().empty());
}

TEST_F(MarketInstallerTest, IsInstalledAnswersFalseForAnythingButAStoredName) {
  EXPECT_EQ(installer->IsInstalled(ctx, "unknown"), std::nullopt);  // the market has no listing
  // From here on the market knows the name behind conv, so the second answer depends on the
  // database alone.
  market.route("GET", "/v1/skills/conv", jsonReply(200, listing("conv", "doc-converter").dump()));
  EXPECT_EQ(installer->IsInstalled(ctx, "conv"), std::nullopt);  // listed, not stored
}

}  // namespace
}  // namespace orbilune::service::skill
