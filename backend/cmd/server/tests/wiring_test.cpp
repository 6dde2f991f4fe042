/*
 * Checks what wireComponents connects and what it leaves out. Each test hands in a few
 * dependencies and observes the result from outside: by pointer identity, by the requests a fake
 * server received, or by stored rows and log lines. Tests with a provider build a slot first,
 * mostly against a fake vendor, and read the "model" field of the request body to learn which
 * component chose which model. Several also wire with a dependency missing, to fix whether the
 * component is then null, empty or answers with an error.
 */
#include "cmd/server/wiring.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cmd/server/provider_slot.h"
#include "internal/collaboration/think_layer.h"
#include "internal/config/agent_templates.h"
#include "internal/config/dev_team_store.h"
#include "internal/repository/schema.h"
#include "internal/service/devteam/dev_team_service.h"
#include "internal/service/settings/llm_settings_service.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/skill/skill_critic.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/env.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/text.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::server {
namespace {

platform::Logger quietLogger() {
  // Opened once, on the first call, and shared by the loggers made here.
  static std::FILE* sink = std::tmpfile();
  return platform::Logger(std::make_shared<platform::LogSink>(sink));
}

TEST(Wiring, ComponentsShareTheLoadedTeamsAndTemplates) {
  auto teams = std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{{{.ID = "alpha"}}});
  auto templates = std::make_shared<const config::AgentTemplatesConfig>(
      config::AgentTemplatesConfig{{{.Name = "coder"}}});
  const Components c = wireComponents({.logger = quietLogger(), .teams = teams, .agentTemplates = templates});
  // One list: a change through the components is a change for every holder.
  EXPECT_EQ(c.teams, teams);
  // The pointers are compared, so an equal copy of the templates would fail.
  EXPECT_EQ(c.agentTemplates, templates);

  const Components none = wireComponents({.logger = quietLogger()});
  // Without teams or templates the wiring supplies empty objects, not null pointers, so holders
  // can use them without a check.
  ASSERT_NE(none.teams, nullptr);
  EXPECT_EQ(none.teams->size(), 0u);
  ASSERT_NE(none.agentTemplates, nullptr);
  EXPECT_TRUE(none.agentTemplates->Templates.empty());
}

TEST(Wiring, SkillFactoryAsksWithTheStartUpDefaultModel) {
  struct Case {
    const char* defaultModel;
    const char* generatorModel;
    const char* criticModel;
  };
  // In the first row both components send "m1". In the second the generator passes the configured
  // default on unchanged, while the critic sends "minimax" in its place.
  const Case cases[] = {{"m1", "m1", "m1"}, {"", "", "minimax"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultModel);
    testing::FakeHttpServer vendor;
    // One reply serves both calls. Its content is a fenced YAML skill because the generator has to
    // parse it. The extra brace level makes "choices" an array holding one object.
    const nlohmann::json reply = {
        {"choices",
         {{{"message",
            {{"content", "```yaml\nname: a\ndescription: b\nactions:\n  - name: c\n    handler: web_search\n```"}}}}}}};
    vendor.route("POST", "/chat", testing::jsonReply(200, reply.dump()));
    auto slot = makeProviderSlot(
        {.provider = "custom", .base_url = vendor.baseUrl() + "/chat", .default_model = c.defaultModel}, quietLogger(),
        llm::FactoryEnvironment::of(platform::processEnv()));
    ASSERT_TRUE(slot) << slot.error().message();
    const Components wired = wireComponents({.logger = quietLogger(), .provider = *slot});
    ASSERT_TRUE(wired.skillGenerator);
    ASSERT_TRUE(wired.skillCritic);

    auto generated = wired.skillGenerator->Generate(platform::Context::Background(), {"x", "en"});
    ASSERT_TRUE(generated) << generated.error().message();
    // Called for the request it sends; its verdict is not checked.
    wired.skillCritic->Review(platform::Context::Background(), &*generated);

    // Generate ran before Review, so request 0 is the generator's and request 1 the critic's. The
    // count is asserted first because both are indexed below.
    ASSERT_EQ(vendor.requests().size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(vendor.requests()[0].body)["model"], c.generatorModel);
    EXPECT_EQ(nlohmann::json::parse(vendor.requests()[1].body)["model"], c.criticModel);
  }
}

// The query tool runs on the server's own handle, and only when there is one.
TEST(Wiring, TheQueryToolIsSetOnTheServersDatabase) {
  namespace fs = std::filesystem;
  // The random suffix keeps runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("orbilune-wiring-" + platform::randomAlnum(8));
  fs::create_directories(dir);
  const platform::Context bg = platform::Context::Background();
  {
    auto db = platform::orm::Db::open((dir / "t.db").string());
    ASSERT_TRUE(db) << db.error().message();
    ASSERT_TRUE((*db)->exec(bg, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('hi')"));
    const fs::path logPath = dir / "log.jsonl";
    // A log file that can be read back is used here instead of quietLogger, because the order of
    // two start-up messages is checked below.
    auto sink = std::make_shared<platform::LogSink>(nullptr);
    ASSERT_TRUE(sink->openFile(logPath.string()));
    const Components c = wireComponents({.logger = platform::Logger(sink), .database = *db});
    const auto got = c.skills->ExecuteTool(bg, "db_query", {{"query_type", "select"}, {"table", "notes"}});
    ASSERT_TRUE(got) << got.error().message();
    // For a select, "affected" is the number of rows found: notes holds only 'hi', so 1.
    EXPECT_EQ(*got->find("affected"), platform::Value(int64_t{1}));
    // Closed before it is read back, so the check does not depend on lines still held in a buffer.
    sink->closeFile();
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    const std::string text = log.str();
    const auto built = text.find("\"skill system initialized\"");
    const auto query = text.find("\"message\":\"db_query tool initialized\"");
    ASSERT_NE(query, std::string::npos) << text;
    // This also fails when the first message is missing: find then gives npos, the largest size_t,
    // which is not less than query.
    EXPECT_LT(built, query);
  }
  // The components and the database handle ended with the block above, so the directory is deleted
  // after their release.
  fs::remove_all(dir);

  const Components none = wireComponents({.logger = quietLogger()});
  const auto missing = none.skills->ExecuteTool(bg, "db_query", {{"table", "notes"}});
  // With no database the tool is still known by name, but a call to it returns an error.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "db_query tool not initialized");
}

TEST(Wiring, DevTeamServiceWorksOnTheLoadedTeamsWithTheStartUpModel) {
  testing::FakeHttpServer vendor;
  // The content is itself JSON text inside a JSON string: a list that ties a task_id to an
  // assignee.
  const nlohmann::json reply = {
      {"choices", {{{"message", {{"content", R"([{"task_id":"task-1","assignee":"@qa"}])"}}}}}}};
  vendor.route("POST", "/chat", testing::jsonReply(200, reply.dump()));
  auto slot = makeProviderSlot({.provider = "custom", .base_url = vendor.baseUrl() + "/chat", .default_model = "m1"},
                               quietLogger(), llm::FactoryEnvironment::of(platform::processEnv()));
  ASSERT_TRUE(slot) << slot.error().message();
  auto teams = std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{{{.ID = "alpha", .SandboxDir = "/sb"}}});
  const Components wired = wireComponents({.logger = quietLogger(), .provider = *slot, .teams = teams});
  ASSERT_TRUE(wired.devTeams);
  EXPECT_EQ(wired.devTeams->GetTeamSandboxDir("alpha"), "/sb");
  ASSERT_TRUE(wired.devTeams->CreateTeam({.Name = "Beta"}));
  EXPECT_EQ(teams->size(), 2u) << "a created team lands in the shared list";

  const auto assigned =
      wired.devTeams->assignTasksWithLLM(platform::Context::Background(), {}, {{.ID = "task-1", .Natures = {""}}});
  // The reply's entry is matched to the task by "task-1", and the "@" in front of the assignee is
  // dropped: "@qa" becomes "qa".
  EXPECT_EQ(assigned[0].AssignedTo, "qa");
  ASSERT_EQ(vendor.requests().size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(vendor.requests()[0].body)["model"], "m1");
}

// The search tool builds its client on the wired Env's endpoints, so the
// market here is the test's fake and the process's table stays as it was.
TEST(Wiring, ThinkLayerPlansOverTheStartUpProviderWithThePlannersModel) {
  testing::FakeHttpServer market;
  auto env = std::make_shared<platform::FakeEnv>();
  // With real clocks set, the variables are what this environment fakes.
  env->setWall(platform::systemClock()).setSteady(platform::steadyClock());
  // The value already contains "/v1", so appending "/skills/search" to it leads to the route
  // below.
  env->setVariables({{platform::endpointVariable(platform::Endpoint::ClawHubSearch), market.baseUrl() + "/v1"}});
  market.route("GET", "/v1/skills/search",
               testing::jsonReply(200, R"({"data":[{"id":"s1","name":"page-maker","description":"makes pages"}]})"));
  testing::FakeHttpServer vendor;
  const nlohmann::json reply = {
      {"choices", {{{"message", {{"content", R"({"tasks":[{"id":"t1","description":"写页面"}]})"}}}}}}};
  vendor.route("POST", "/chat", testing::jsonReply(200, reply.dump()));
  auto slot = makeProviderSlot(
      {.provider = "custom", .base_url = vendor.baseUrl() + "/chat", .default_model = "m1"}, quietLogger(),
      llm::FactoryEnvironment::of(platform::processEnv()));
  ASSERT_TRUE(slot) << slot.error().message();
  config::Config cfg;
  // The configured market address leads to the same fake as the variable, so a second search
  // through either would show in its request list.
  cfg.market.clawhub_url = market.baseUrl();
  const Components wired = wireComponents({.config = cfg, .logger = quietLogger(), .provider = *slot, .env = env});
  ASSERT_TRUE(wired.thinkLayer);

  auto dag = wired.thinkLayer->Decompose(platform::Context::Background(), "做网页", {});
  ASSERT_TRUE(dag) << dag.error().message();
  // The reply's JSON text has one task, "t1", and it becomes the plan's only task.
  ASSERT_EQ(dag->taskList().size(), 1u);
  EXPECT_EQ(dag->taskList()[0].ID, "t1");
  ASSERT_EQ(vendor.requests().size(), 1u);
  // Planning names its own model, not the configured default.
  const auto planned = nlohmann::json::parse(vendor.requests()[0].body);
  EXPECT_EQ(planned["model"], "MiniMax-M2.7");
  // The resolver's local find is the plan's list of skills; the market's
  // own search is not asked.
  EXPECT_NE(planned.dump().find("[map[author: description:makes pages id:s1 installs:0 name:page-maker rating:0 "
                                "tags:<nil>]]"),
            std::string::npos)
      << planned.dump();
  ASSERT_EQ(market.requests().size(), 1u);
  // The goal itself is the query, percent-encoded as UTF-8: each of its three characters takes
  // three bytes, hence nine escapes.
  EXPECT_EQ(market.requests()[0].target, "/v1/skills/search?q=%E5%81%9A%E7%BD%91%E9%A1%B5&limit=5");

  // Planning needs a provider; without one the layer is left null.
  EXPECT_FALSE(wireComponents({.logger = quietLogger()}).thinkLayer);
}

TEST(Wiring, TheMarketInstallerStoresAndRegistersThroughTheSharedComponents) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "wiring-XXXXXX").string();
  // mkdtemp writes the final name into the string's own buffer, so tmpl holds the real path
  // afterwards.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  auto db = repository::openDB((dir / "orbilune.db").string());
  ASSERT_TRUE(db) << db.error().message();
  ASSERT_TRUE(repository::autoMigrate(**db));

  testing::FakeHttpServer market;
  market.route("GET", "/v1/skills",
               testing::jsonReply(200, R"({"Skills":[{"Id":"conv","Name":"doc-converter","Description":"d",)"
                                       R"("SkillMarkdown":"Name: doc-converter\n## Actions\n- run\n"}],"Total":1})"));
  config::Config cfg;
  // Configured with a trailing "/v1", which baseURL() no longer shows, while the fake still
  // answers at "/v1/skills".
  cfg.market.clawhub_url = market.baseUrl() + "/v1";
  {
    const Components c = wireComponents({.config = cfg, .logger = quietLogger(), .database = *db});
    ASSERT_NE(c.marketClient, nullptr);
    EXPECT_EQ(c.marketClient->baseURL(), market.baseUrl());
    auto done = c.marketInstaller->InstallFromMarket(platform::Context::Background(), "conv");
    ASSERT_TRUE(done) << done.error().message();
    auto row = c.repositories.skills->GetByName(platform::Context::Background(), "doc-converter");
    // Two levels are checked: the query succeeded, and it found a row.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->ID, done->SkillID);
    // The installed skill is in the shared skill system under the same ID as its row, so no
    // restart or reload is needed to use it.
    ASSERT_NE(c.skills->Get(done->SkillID), nullptr);
    // The action comes from the market's markdown: the "- run" item under "## Actions".
    EXPECT_EQ(c.skills->Get(done->SkillID)->Actions.at(0).Name, "run");
  }

  // No configured address: the endpoint table's market.
  auto env = std::make_shared<platform::FakeEnv>();
  env->setVariables({{"ORBILUNE_ENDPOINT_CLAWHUB", "http://market.test"}});
  const Components fallback = wireComponents({.logger = quietLogger(), .env = env});
  EXPECT_EQ(fallback.marketClient->baseURL(), "http://market.test");

  // This test's own handle outlives the block above, so it is dropped by hand before the files are
  // removed.
  db->reset();
  std::filesystem::remove_all(dir);
}

TEST(Wiring, TheWorkspaceRuntimeFollowsTheSettingsHooksWhileItsBlocksStay) {
  config::Config cfg = config::Default();
  cfg.llm = {.provider = "custom", .base_url = "http://127.0.0.1:1/chat", .default_model = " m-start "};
  cfg.sandbox.workspace_dir = "./start";
  // This and the next value are set so that the comparisons at the end show this cfg reaching the
  // runtime.
  cfg.official_auth.login_url = "https://login.test";
  cfg.trend_data.max_limit = 9;
  auto slot = makeProviderSlot(cfg.llm, quietLogger(), llm::FactoryEnvironment::of(platform::processEnv()));
  ASSERT_TRUE(slot) << slot.error().message();
  const Components c = wireComponents({.config = cfg, .logger = quietLogger(), .provider = *slot});
  ASSERT_TRUE(c.workspaceRuntime && c.llmSettings);
  // One runtime is watched throughout; each check takes a new snapshot() to see the latest change.
  const auto& rt = *c.workspaceRuntime;
  // At start-up: the one provider, its trimmed model, and no key, so no default provider.
  EXPECT_EQ(rt.snapshot().provider, (*slot)->provider);
  // The configured " m-start " loses its surrounding spaces.
  EXPECT_EQ(rt.snapshot().defaultModel, "m-start");
  EXPECT_FALSE(rt.snapshot().hasDefaultProvider);
  EXPECT_EQ(rt.SandboxDir(), "./start");

  // PUT /config/llm hands on the sandbox as sent and the rebuilt provider with its key.
  auto changed = c.llmSettings->update({.apiKey = "sk-new", .defaultModel = "m-new ", .sandboxDir = "  /tmp/as sent  "});
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(rt.SandboxDir(), "  /tmp/as sent  ");
  // The slot's provider was the runtime's at start-up; a different pointer now means the update
  // put a rebuilt one in its place.
  EXPECT_NE(rt.snapshot().provider, (*slot)->provider);
  EXPECT_EQ(rt.snapshot().defaultModel, "m-new");
  // The update brought a key, which was what kept this false at start-up.
  EXPECT_TRUE(rt.snapshot().hasDefaultProvider);

  // PUT /config/sandbox hands on its trimmed directory.
  ASSERT_TRUE(c.llmSettings->updateSandboxDir("  /tmp/put  "));
  // Unlike the directory sent through update(), this one loses its spaces: "  /tmp/put  " becomes
  // "/tmp/put".
  EXPECT_EQ(rt.SandboxDir(), "/tmp/put");
  // The blocks the workspace routes read stay at their start-up values.
  EXPECT_EQ(rt.settings().officialAuth, cfg.official_auth);
  // cfg has not changed since the wiring, so equality with it means the start-up values are still
  // in place after both updates.
  EXPECT_EQ(rt.settings().trendData, cfg.trend_data);
  EXPECT_EQ(rt.settings().modelRouter, cfg.model_router);
  EXPECT_EQ(rt.settings().downloads, cfg.downloads);
  // No database: the workspace services are not built.
  EXPECT_EQ(c.workspaceAccess, nullptr);
}

}  // namespace
}  // namespace orbilune::server
