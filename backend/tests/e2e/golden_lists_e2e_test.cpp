// The list routes with many rows, byte for byte against
// tests/e2e/golden/lists_*.txt: row order, key order and every row's
// linked ids show, for the agents, workflows, experiences, artifacts,
// skills and task templates lists and the workspace record lists.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/golden_answer.h"
#include "tests/e2e/workspace_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using Json = nlohmann::json;

// Each test creates its rows through plain requests, checks their status and records only the list
// calls in a transcript. Where a list shows stored times, the tables are first rewritten with
// distinct 2001 stamps, which normalised() leaves readable, so order and time format are both
// pinned; experiences get their order from extra reads instead. ListServer holds the directory and
// the process, in that order, so the directory outlives the process; the constructor does not
// start it. The workspace test uses SignedInServer in its place.
struct ListServer {
  ListServer() {
    dir.installMigrations();
    server.emplace(dir, ServerOptions{.env = {{"TZ", "UTC"}}});
  }
  std::filesystem::path db() const { return dir.cfgDir() / "orbilune.db"; }
  GoldenTranscript transcript() const { return GoldenTranscript({{dir.root().string(), "<dir>"}}); }

  TempServerDir dir;
  std::optional<ServerProcess> server;
};

// Pads to three digits, so numbered("agent", 7) is "agent-007" and text order equals number order
// up to 999. Results over 31 characters are cut off.
std::string numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%03d", prefix, i);
  return buf;
}

TEST(GoldenListsE2E, AHundredAgentsWithTheirSkills) {
  ListServer ls;
  ASSERT_TRUE(ls.server->start());
  const HttpProbe probe = ls.server->probe();

  Json agents = Json::array();
  // The two fields cycle at different lengths, 3 and 2, so all four combinations occur: agent 0
  // reviews content, agent 1 builds ops, agent 2 builds content, agent 3 reviews ops.
  for (int i = 0; i < 100; ++i) {
    agents.push_back({{"id", numbered("agent", i)},
                      {"name", "Agent " + std::to_string(i)},
                      {"role_description", i % 3 ? "builds" : "reviews"},
                      {"category", i % 2 ? "ops" : "content"}});
  }
  const auto imported = probe.post("/api/agency-agents/import", Json{{"action", "import"}, {"agents", agents}}.dump());
  ASSERT_EQ(imported.status, 200) << imported.body;
  // One or two built-in tools each, in a different order from agent to agent.
  const std::vector<std::vector<std::string>> skillSets = {
      {"file_reader"}, {"web_search", "file_reader"}, {"code_executor"}, {"file_writer", "shell_command"}};
  // Four sets in turn, 25 agents each: agent 5 has 5 % 4 = 1 and gets web_search, then
  // file_reader.
  for (int i = 0; i < 100; ++i) {
    const auto put = probe.put("/agents/" + numbered("agent", i),
                               Json{{"skills", skillSets[static_cast<std::size_t>(i) % skillSets.size()]}}.dump());
    ASSERT_EQ(put.status, 200) << put.body;
  }
  // Has to follow the PUTs, as it overwrites updated_at too and a later update could move it
  // again.
  restampInRowOrder(ls.db(), "agents");

  GoldenTranscript list = ls.transcript();
  const auto listed = list.call(probe, "GET", "/agents");
  // Holds even when the golden file is being rewritten, where expectGolden compares nothing. It
  // also shows that the list has no agents besides the imported ones.
  EXPECT_EQ(Json::parse(listed.body)["data"].size(), 100u);
  expectGolden("lists_agents", list);
  EXPECT_EQ(ls.server->stop(), 0);
}

TEST(GoldenListsE2E, WorkflowsExperiencesAndArtifacts) {
  ListServer ls;
  ASSERT_TRUE(ls.server->start());
  const HttpProbe probe = ls.server->probe();

  for (int i = 0; i < 5; ++i) {
    const auto made = probe.post("/api/workflows", Json{{"name", numbered("flow", i)},
                                                        {"description", "flow number " + std::to_string(i)},
                                                        {"category", i % 2 ? "development" : "testing"}}.dump());
    ASSERT_EQ(made.status, 201) << made.body;
    // Only flow-003 is activated, so one row of the list differs in state from the other four.
    if (i == 3) probe.post("/api/workflows/" + Json::parse(made.body)["id"].get<std::string>() + "/activate", "");
  }
  GoldenTranscript workflows = ls.transcript();
  workflows.call(probe, "GET", "/api/workflows");
  expectGolden("lists_workflows", workflows);

  // Frequency orders the items: item i is read i times after it is made.
  for (int i = 0; i < 6; ++i) {
    const auto made = probe.post("/experiences", Json{{"content", "lesson " + std::to_string(i)},
                                                      {"type", i % 2 ? "failure" : "success"},
                                                      {"tags", {numbered("tag", i)}}}.dump());
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string id = Json::parse(made.body)["data"]["id"];
    // Items start at frequency 1, so item i ends at 1 + i. The six values 1 to 6 are all different
    // and leave no tie in the order.
    for (int n = 0; n < i; ++n) probe.get("/experiences/" + id);
  }
  GoldenTranscript experiences = ls.transcript();
  experiences.call(probe, "GET", "/experiences");
  // Items 1, 3 and 5 are failures, so the limit of 2 leaves one of them out.
  experiences.call(probe, "GET", "/experiences?type=failure&limit=2");
  expectGolden("lists_experiences", experiences);

  for (int i = 0; i < 5; ++i) {
    const auto made = probe.post("/api/projects/p1/artifacts",
                                 Json{{"name", numbered("artifact", i)}, {"file_path", numbered("file", i) + ".md"}}.dump());
    ASSERT_EQ(made.status, 201) << made.body;
  }
  restampInRowOrder(ls.db(), "project_artifacts");
  GoldenTranscript artifacts = ls.transcript();
  artifacts.call(probe, "GET", "/api/projects/p1/artifacts");
  expectGolden("lists_artifacts", artifacts);
  EXPECT_EQ(ls.server->stop(), 0);
}

// Configurations as the list writes them back: flags, variables with texts
// that need escaping, settings kept as their own text, and the filters.
TEST(GoldenListsE2E, WorkflowsWithTheirConfigurations) {
  ListServer ls;
  ASSERT_TRUE(ls.server->start());
  const HttpProbe probe = ls.server->probe();

  // Raw text instead of Json values: nlohmann::json would sort the keys, drop the spacing and
  // write 2.50 as 2.5 before the server saw them.
  const std::vector<std::string> configs = {
      R"({})",
      R"({"auto_start":true})",
      R"({"allow_parallel":true,"variables":[]})",
      R"({"auto_start":true,"allow_parallel":true,"variables":[{"name":"topic","type":"string","default":"tea & \"coffee\"","description":"<what>\u00e9","required":true},{"name":"n"}]})",
      R"({"variables":null,"settings":{"b": [1, 2.50], "a":"x"}})",
      R"({"AUTO_START":true,"settings":null})",
  };
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const int n = static_cast<int>(i);
    // Joined by hand so the config goes in unchanged. For i = 1 it gives
    // {"name":"flow-001","description":"flow \"number\"
    // 1","category":"development","config":{"auto_start":true}}.
    const std::string body = R"({"name":")" + numbered("flow", n) + R"(","description":"flow \"number\" )" +
                             std::to_string(n) + R"(","category":")" + (i % 2 ? "development" : "testing") +
                             R"(","config":)" + configs[i] + "}";
    const auto made = probe.post("/api/workflows", body);
    ASSERT_EQ(made.status, 201) << made.body;
  }
  // The times as the workflow tables keep them, one in UTC and one with an offset.
  execSql(ls.db(),
          "UPDATE workflows SET created_at = strftime('%Y-%m-%dT%H:%M:%SZ', 978307200 + 60 * rowid, 'unixepoch'), "
          "updated_at = strftime('%Y-%m-%dT%H:%M:%S', 978336000 + 61 * rowid, 'unixepoch') || '+08:00'");
  // Stored texts the server does not write itself: settings, and keys in
  // another case and spacing, which the list writes back in its own form.
  execSql(ls.db(), R"(UPDATE workflows SET config = '{"auto_start":false,"allow_parallel":false,"variables":null,)"
                   R"("settings":{"b": [1, 2.50], "a":"x"}}' WHERE name = 'flow-004')");
  // The stored texts of flow-004 and flow-005 are replaced only after creation, so the last two
  // entries of configs are checked by their 201 alone; the lists show the texts written here.
  execSql(ls.db(), R"(UPDATE workflows SET config = '{ "Allow_Parallel": true, "auto_start":false,"variables":null}' )"
                   R"(WHERE name = 'flow-005')");
  GoldenTranscript workflows = ls.transcript();
  workflows.call(probe, "GET", "/api/workflows");
  // Odd rows are development and even ones testing, so the two filters split the six rows 3 and 3.
  // None is activated, which leaves the testing rows to the draft filter.
  workflows.call(probe, "GET", "/api/workflows?category=development");
  workflows.call(probe, "GET", "/api/workflows?category=testing&status=draft");
  expectGolden("lists_workflow_configs", workflows);
  EXPECT_EQ(ls.server->stop(), 0);
}

TEST(GoldenListsE2E, SkillsAndTaskTemplates) {
  ListServer ls;
  ASSERT_TRUE(ls.server->start());
  const HttpProbe probe = ls.server->probe();

  for (int i = 0; i < 5; ++i) {
    Json skill{{"name", numbered("skill", i)},
               {"description", "skill \"number\" " + std::to_string(i) + " <b>&</b>"},
               {"actions", {{{"name", "read"}, {"handler", "file_reader"}}}}};
    // Skills 1 and 3 have triggers and the others leave the key out, so the list shows both cases.
    if (i % 2) skill["triggers"] = {numbered("when", i), "again"};
    // Skill 3 is the only one with two actions and the only one whose action has a config,
    // {"k":3}.
    if (i == 3) skill["actions"].push_back({{"name", "write"}, {"handler", "file_writer"}, {"config", {{"k", i}}}});
    const auto made = probe.post("/skills", skill.dump());
    ASSERT_EQ(made.status, 201) << made.body;
  }
  restampInRowOrder(ls.db(), "skills");
  GoldenTranscript skills = ls.transcript();
  skills.call(probe, "GET", "/skills");
  expectGolden("lists_skills", skills);

  for (int i = 0; i < 5; ++i) {
    // The double braces are template text that the server receives as it stands. Only odd
    // templates declare the topic variable; the even ones use it in the prompt without declaring
    // it.
    Json tmpl{{"name", numbered("template", i)}, {"description", "template " + std::to_string(i)},
              {"prompt", "Write {{topic}} for " + std::to_string(i) + " in \"quotes\""}};
    if (i % 2) {
      tmpl["variables"] = {{{"name", "topic"}, {"description", "what"}, {"default", "news"}, {"required", true}}};
    }
    const auto made = probe.post("/task-templates", tmpl.dump());
    ASSERT_EQ(made.status, 201) << made.body;
  }
  // The table also holds the built-in templates the server adds at start. The update has no WHERE
  // clause, so they get fixed stamps as well.
  restampInRowOrder(ls.db(), "task_templates");
  GoldenTranscript templates = ls.transcript();
  templates.call(probe, "GET", "/task-templates");
  expectGolden("lists_task_templates", templates);
  EXPECT_EQ(ls.server->stop(), 0);
}

// Brands, plans, assets, leads and publish jobs of one workspace, each list
// whole and filtered, with texts that need escaping and times left empty.
TEST(GoldenListsE2E, WorkspaceRecordLists) {
  SignedInServer s("", ServerOptions{.env = {{"TZ", "UTC"}}});
  ASSERT_TRUE(s.started);
  // Creates one record and returns its id for the records that link to it, "" when the reply has
  // none. EXPECT is used because ASSERT returns without a value and cannot stand in a lambda that
  // returns a string.
  const auto made = [&](const std::string& rest, const Json& body) {
    const ProbeReply r = s.post(rest, body.dump());
    EXPECT_EQ(r.status, 201) << rest << " " << r.body;
    return data(r).value("id", std::string());
  };
  std::vector<std::string> brands;
  for (int i = 0; i < 3; ++i) {
    brands.push_back(made("brands", {{"name", numbered("brand", i)}, {"industry", "tea & \"coffee\""},
                                     {"tone", i % 2 ? "calm" : ""}, {"platform", i == 2 ? "xhs" : ""}}));
  }
  std::vector<std::string> plans;
  for (int i = 0; i < 4; ++i) {
    // Plans 0 and 3 both get brand 0, so the brand_id filter below has two of the four plans to
    // find.
    Json plan{{"brand_id", brands[static_cast<std::size_t>(i) % 3]}, {"title", numbered("plan", i)},
              {"platform", i % 2 ? "douyin" : "xhs"}, {"topic", "topic <" + std::to_string(i) + ">"}};
    // The only plan with a schedule; the others show how an unset time is written. Its year is not
    // 2001, so the golden file has <time> there.
    if (i == 1) plan["scheduled_at"] = "2031-05-06T07:08:09Z";
    plans.push_back(made("content-plans", plan));
  }
  std::vector<std::string> assets;
  for (int i = 0; i < 4; ++i) {
    // Assets 0 and 1 link to plans 0 and 1 and the rest send an empty plan_id, so filtering by
    // plan 1 leaves asset 1 alone. The body brings a newline, a tab and non-ASCII letters for the
    // escaping.
    assets.push_back(made("content-assets", {{"brand_id", brands[static_cast<std::size_t>(i) % 2]},
                                             {"plan_id", i < 2 ? plans[static_cast<std::size_t>(i)] : ""},
                                             {"title", numbered("asset", i)},
                                             {"body", "line one\nline two\t\u00e9 \u4e2d"},
                                             {"tags", "#a #b"}}));
  }
  for (int i = 0; i < 4; ++i) {
    // Only lead 2 is sent with a status, so the contacted filter has one row to find among four.
    Json lead{{"brand_id", brands[static_cast<std::size_t>(i) % 2]}, {"channel", i % 2 ? "dy" : "xhs"},
              {"nickname", "\u5c0f\u738b " + std::to_string(i)}, {"status", i == 2 ? "contacted" : ""},
              {"notes", "said \"hi\""}};
    if (i == 3) lead["next_follow_up_at"] = "2031-01-02T03:04:05Z";
    made("leads", lead);
  }
  for (int i = 0; i < 4; ++i) {
    // Job i takes asset i and the brand of index i % 2, the same rule the assets follow, so each
    // job and its asset belong to one brand.
    made("publish-jobs", {{"brand_id", brands[static_cast<std::size_t>(i) % 2]},
                          {"asset_id", assets[static_cast<std::size_t>(i)]},
                          {"platform", i % 2 ? "douyin" : "xhs"},
                          {"content_type", i == 1 ? "short_video" : "post"},
                          {"title", numbered("job", i)},
                          {"caption", "caption & <tags>"}});
  }
  // Table names have underscores where the routes have hyphens. This runs after the last creation,
  // so no row keeps a stamp of the current time.
  for (const char* table : {"brands", "content_plans", "content_assets", "leads", "publish_jobs"}) {
    restampInRowOrder(s.dbFile(), table);
  }

  GoldenTranscript lists({{s.root().string(), "<dir>"}});
  const std::vector<std::string> routes = {"brands",         "content-plans", "content-plans?brand_id=" + brands[0],
                                           "content-assets", "content-assets?plan_id=" + plans[1],
                                           "leads",          "leads?status=contacted", "publish-jobs"};
  for (const std::string& rest : routes) {
    const ProbeReply r = s.get(rest);
    // s.get sends the request, so the transcript did not see it and the reply is recorded by hand.
    // The path is rebuilt for the heading, and the empty body leaves out the "sent" section.
    lists.record("GET", SignedInServer::path("ws-1", rest), {}, r);
  }
  expectGolden("lists_workspace_records", lists);
  EXPECT_EQ(s.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
