// Tasks, task templates and agent templates through the real binary: the
// tasks table by hand at /tasks, the templates at /task-templates with the
// built-in ones fixed, and the agent presets of configs/agent_templates.yaml.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/db_view.h"
#include "tests/e2e/east_of_utc.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// "YYYY-MM-DD HH:MM:SS" as Unix seconds, read as UTC.
int64_t wallSeconds(const std::string& text) {
  // Zero-filling tm matters because strptime sets only the fields its format names. The check is
  // non-fatal, so text in another format is reported and the function still returns a number.
  std::tm tm{};
  EXPECT_NE(::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr) << text;
  // timegm takes the fields as UTC whatever zone the test process runs in. Two texts written in
  // different zones therefore differ here by exactly their zone offset.
  return static_cast<int64_t>(::timegm(&tm));
}

// RFC 3339 with an optional fraction as seconds since the epoch.
double rfc3339Seconds(const std::string& text) {
  std::tm tm{};
  const char* rest = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  EXPECT_NE(rest, nullptr) << text;
  double seconds = static_cast<double>(::timegm(&tm));
  // rest points just past the seconds. For ".25Z" strcspn counts three characters, so "0.25" is
  // parsed and added; text with no dot keeps whole seconds.
  if (rest && *rest == '.') seconds += std::stod("0" + std::string(rest, std::strcspn(rest, "Z+-")));
  return seconds;  // every template time is stamped in UTC
}

// A new fixture is built for every test, so each has its own directory, database and server
// process. The members are declared in dependency order: server is built from dir and api from
// server, and they are destroyed in reverse.
class TasksE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  // Checking the exit code here makes a clean shutdown part of each test that uses the fixture.
  void TearDown() override { EXPECT_EQ(server.stop(), 0); }

  // Unwraps the "task" object of a reply. A wrong status is recorded together with the body but
  // does not stop the test, and an object reply without that key, such as an error, yields null.
  json task(const ProbeReply& reply, long status) {
    EXPECT_EQ(reply.status, status) << reply.body;
    return json::parse(reply.body, nullptr, false)["task"];
  }
  std::string stored(const std::string& column, const std::string& id) {
    // Reads one column straight from the server's database file, past the API. The cast lets
    // numbers and text be compared as strings, so priority 5 reads as "5".
    const auto v = DbView(dir.cfgDir() / "orbilune.db")
                       .column("SELECT CAST(" + column + " AS TEXT) FROM tasks WHERE id = '" + id + "'");
    // The marker keeps a deleted or unknown row apart from a row whose column holds an empty
    // string.
    return v.empty() ? "<no row>" : v.front();
  }

  TempServerDir dir;
  // The process runs in a zone ahead of UTC, which lets the tests tell a UTC time from a local
  // one; with a UTC server both would look the same.
  ServerProcess server{dir, eastOfUtc()};
  const HttpProbe api = server.probe();
};

TEST_F(TasksE2E, AnEmptyCreateStoresAPendingGeneralTaskNamedByItsId) {
  const json t = task(api.post("/tasks", "{}"), 201);
  const std::string id = t["id"];
  // No name was sent, so both name and title fall back to the generated id.
  EXPECT_EQ(t["name"], id);
  EXPECT_EQ(t["title"], id);
  EXPECT_EQ(t["description"], "");
  EXPECT_EQ(t["status"], "pending");
  EXPECT_EQ(t["priority"], 5);
  EXPECT_EQ(t["project_id"], "");
  // Fields without a value are left out of the reply altogether, not sent as null or "". The type
  // is missing too, although the row holds "general", as the check on the stored column shows.
  for (const char* absent : {"type", "assignee_id", "started_at", "completed_at", "output_address"}) {
    EXPECT_FALSE(t.contains(absent)) << absent;
  }
  EXPECT_EQ(stored("type", id), "general");
  EXPECT_EQ(stored("status", id), "pending");
  EXPECT_EQ(stored("priority", id), "5");
  EXPECT_EQ(stored("payload", id), "{}");
  EXPECT_EQ(stored("assignee_id", id), "");

  // Created in UTC, read back in the server's zone.
  const json read = task(api.get("/tasks/" + id), 200);
  // Both texts are read as if UTC, so the difference is the server's offset. A task created at
  // 20:00:00 reads back as 04:00:00 of the next day, which is still 28800 seconds because the date
  // is counted too.
  EXPECT_EQ(wallSeconds(read["created_at"]) - wallSeconds(t["created_at"]), 8 * 3600) << read << t;
  EXPECT_EQ(read["name"], id);

  const auto missing = api.get("/tasks/no-such-task");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"task not found"})");
}

TEST_F(TasksE2E, TheRequestsNameAndScheduleGoIntoThePayloadOverItsOwn) {
  // The payload here carries its own name, "old", beside a key the server has no field for. The
  // request's name must win while k survives untouched.
  const json named = task(api.post("/tasks", R"({"project_id":"p1","name":"Weekly report","description":"d",)"
                                             R"("type":"research","priority":-1,"enabled":true,)"
                                             R"("payload":{"name":"old","k":[1,"two"]}})"),
                          201);
  const std::string id = named["id"];
  EXPECT_EQ(named["name"], "Weekly report");
  EXPECT_EQ(named["title"], "Weekly report");
  EXPECT_EQ(named["description"], "d");
  EXPECT_EQ(named["project_id"], "p1");
  EXPECT_EQ(named["priority"], -1);
  // A negative priority is stored as sent, neither refused nor replaced by the default of 5.
  EXPECT_EQ(stored("priority", id), "-1");
  EXPECT_EQ(stored("type", id), "research");
  // Name and description are copied into the payload; type, priority, project_id and enabled are
  // not. The text is compared exactly, so the keys must also come out in alphabetical order:
  // description, k, name.
  EXPECT_EQ(stored("payload", id), R"({"description":"d","k":[1,"two"],"name":"Weekly report"})");

  const json scheduled = task(api.post("/tasks", R"({"schedule":{"cron":"0 9 * * 1"},"enabled":false})"), 201);
  // Only what the request gave is merged: there is a schedule but no name key, even though the
  // reply shows the id as the name.
  EXPECT_EQ(stored("payload", scheduled["id"]), R"({"schedule":{"cron":"0 9 * * 1"}})");
  EXPECT_EQ(scheduled["name"], scheduled["id"]);

  // One body that is not JSON and three with a field of the wrong type. All get the same answer,
  // which does not say which field was at fault.
  for (const char* bad : {"not json", R"({"payload":"text"})", R"({"priority":"high"})", R"({"enabled":"yes"})"}) {
    SCOPED_TRACE(bad);
    const auto refused = api.post("/tasks", bad);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, R"({"error":"invalid request body"})");
  }
}

TEST_F(TasksE2E, AStatusChangeShowsItsStampOnTheNextReadAndTheLookupComesBeforeTheBody) {
  const std::string id = task(api.post("/tasks", R"({"name":"n"})"), 201)["id"];

  const json running = task(api.put("/tasks/" + id, R"({"status":"running"})"), 200);
  EXPECT_EQ(running["status"], "running");
  // The reply to the change already has the new status but not the time stamped with it. A client
  // has to read the task again to see started_at.
  EXPECT_FALSE(running.contains("started_at")) << running;
  const json read = task(api.get("/tasks/" + id), 200);
  EXPECT_EQ(read["status"], "running");
  ASSERT_TRUE(read.contains("started_at")) << read;
  EXPECT_FALSE(read.contains("completed_at")) << read;

  const json same = task(api.put("/tasks/" + id, "{}"), 200);
  // An empty update changes nothing and returns the full task, started_at included. The stamp is
  // thus missing only from the reply to the change that sets it.
  EXPECT_EQ(same, read);
  const json done = task(api.put("/tasks/" + id, R"({"status":"completed"})"), 200);
  EXPECT_FALSE(done.contains("completed_at")) << done;
  EXPECT_TRUE(task(api.get("/tasks/" + id), 200).contains("completed_at"));

  // The body is broken and the id unknown at once, so the 404 proves the lookup runs first. The
  // same body on an existing id gets 400 below.
  const auto unknown = api.put("/tasks/no-such-task", "not json");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"error":"task not found"})");
  const auto bad = api.put("/tasks/" + id, "not json");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"({"error":"invalid request body"})");

  EXPECT_EQ(api.del("/tasks/" + id).status, 204);
  // The row is really gone from the table, not just marked, and a second delete therefore answers
  // 404.
  EXPECT_EQ(stored("id", id), "<no row>");
  const auto again = api.del("/tasks/" + id);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body, R"({"error":"task not found"})");
}

TEST_F(TasksE2E, TheListShowsTheNewest200) {
  // With no tasks the list is an empty array, not null.
  EXPECT_EQ(api.get("/tasks").body, R"({"tasks":[]})");
  std::vector<std::string> ids;
  // Five more than the list shows, kept in creation order so that the expected result can be
  // derived from ids.
  for (int i = 0; i < 205; ++i) ids.push_back(task(api.post("/tasks", "{}"), 201)["id"]);
  std::vector<std::string> listed;
  const json list = json::parse(api.get("/tasks").body);
  for (const json& t : list["tasks"]) listed.push_back(t["id"]);
  // Many share a second: the later of those is the newer.
  const std::vector<std::string> newest(ids.rbegin(), ids.rbegin() + 200);
  // The reversed ids start at the 205th task and stop at the 6th, so the five oldest are the ones
  // cut off. Comparing whole vectors checks the order as well as the selection.
  EXPECT_EQ(listed, newest);
}

TEST_F(TasksE2E, BuiltInTemplatesComeFirstAndCannotBeChangedOrDeleted) {
  const std::set<std::string> builtIns = {"builtin-code-review", "builtin-research", "builtin-chat",
                                          "builtin-bug-fix"};
  const auto created = api.post("/task-templates", R"({"name":"Mine","prompt":"Say {{x}}"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const json mine = json::parse(created.body)["data"];
  EXPECT_EQ(mine["type"], "custom");
  EXPECT_EQ(mine["variables"], json::array());
  EXPECT_EQ(mine["is_builtin"], false);
  EXPECT_EQ(mine["description"], "");
  EXPECT_EQ(std::string(mine["id"]).size(), 36u);
  // A fraction, if present, may not end in zero: ".12Z" matches, ".120Z" does not, and neither
  // does a bare dot. regex_match needs the whole text to fit.
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?(Z|[+-]\d\d:\d\d))");
  EXPECT_TRUE(std::regex_match(std::string(mine["created_at"]), rfc3339)) << mine;

  const json list = json::parse(api.get("/task-templates").body)["data"];
  ASSERT_EQ(list.size(), 5u);
  // A set, because the order among the four built-in templates is left open; only their place
  // before the custom one is checked.
  std::set<std::string> first;
  for (int i = 0; i < 4; ++i) {
    first.insert(std::string(list[i]["id"]));
    EXPECT_EQ(list[i]["is_builtin"], true);
  }
  EXPECT_EQ(first, builtIns);
  EXPECT_EQ(list[4]["id"], mine["id"]);

  const auto chat = api.get("/task-templates/builtin-chat");
  ASSERT_EQ(chat.status, 200) << chat.body;
  EXPECT_EQ(json::parse(chat.body)["data"]["variables"][0],
            (json{{"name", "question"}, {"description", "问题"}, {"default", ""}, {"required", true}}));
  const auto changed = api.put("/task-templates/builtin-chat", R"({"name":"x"})");
  EXPECT_EQ(changed.status, 403);
  EXPECT_EQ(changed.body, R"({"error":"cannot modify built-in templates"})");
  const auto deleted = api.del("/task-templates/builtin-chat");
  EXPECT_EQ(deleted.status, 403);
  EXPECT_EQ(deleted.body, R"({"error":"cannot delete built-in templates"})");
  // The same body as before both refusals shows that neither request changed or removed anything.
  EXPECT_EQ(api.get("/task-templates/builtin-chat").body, chat.body);

  // Name missing, prompt missing and both missing share one message. The case after the loop gives
  // both, so its error comes from the shape of variables alone.
  for (const char* body : {R"({"name":"No prompt"})", R"({"prompt":"p"})", "{}"}) {
    SCOPED_TRACE(body);
    const auto refused = api.post("/task-templates", body);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, R"({"error":"name and prompt are required"})");
  }
  EXPECT_EQ(api.post("/task-templates", R"({"name":"n","prompt":"p","variables":"x"})").body,
            R"({"error":"invalid request body"})");
}

TEST_F(TasksE2E, ATemplateUpdateReadsTheBodyFirstAndReplacesOnlyWhatItGives) {
  const auto created = api.post("/task-templates", R"({"name":"T","description":"d","type":"code","prompt":"{{a}}",)"
                                                   R"("variables":[{"name":"a","required":true}]})");
  ASSERT_EQ(created.status, 201) << created.body;
  const json before = json::parse(created.body)["data"];
  const std::string path = "/task-templates/" + std::string(before["id"]);
  // A variable given only in part is completed on creation: description and default become empty
  // strings.
  EXPECT_EQ(before["variables"],
            json::parse(R"([{"name":"a","description":"","default":"","required":true}])"));

  // The opposite order to tasks: a broken body gets 400 even for an unknown id, and only a
  // readable body leads on to the 404.
  const auto bad = api.put("/task-templates/no-such-template", "not json");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"({"error":"invalid request body"})");
  const auto missing = api.put("/task-templates/no-such-template", "{}");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"error":"template not found"})");

  // Without variables they stay; is_builtin in the body is not read.
  const auto kept = api.put(path, R"({"name":"T2","is_builtin":true})");
  ASSERT_EQ(kept.status, 200) << kept.body;
  const json renamed = json::parse(kept.body)["data"];
  EXPECT_EQ(renamed["name"], "T2");
  EXPECT_EQ(renamed["description"], "d");
  EXPECT_EQ(renamed["type"], "code");
  EXPECT_EQ(renamed["is_builtin"], false);
  EXPECT_EQ(renamed["variables"], before["variables"]);
  EXPECT_EQ(renamed["created_at"], before["created_at"]);
  // Times are compared as numbers because both may fall in one second and trimmed fractions do not
  // sort as text: ".5Z" sorts after ".51Z", though it is earlier.
  EXPECT_GT(rfc3339Seconds(renamed["updated_at"]), rfc3339Seconds(before["updated_at"])) << renamed << before;

  // An empty list is a value and clears the variables, unlike the update above that left the key
  // out and kept them. The read that follows shows the change was stored.
  const auto cleared = api.put(path, R"({"variables":[]})");
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_EQ(json::parse(cleared.body)["data"]["variables"], json::array());
  const json read = json::parse(api.get(path).body)["data"];
  EXPECT_EQ(read["variables"], json::array());
  EXPECT_EQ(read["is_builtin"], false);
  EXPECT_EQ(read["name"], "T2");
  EXPECT_EQ(read["created_at"], before["created_at"]);

  EXPECT_EQ(api.del(path).status, 204);
  const auto gone = api.get(path);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body, R"({"error":"template not found"})");
  EXPECT_EQ(api.del(path).status, 404);
}

TEST(AgentTemplatesE2E, TheLoadedPresetsComeBackWithTheirFieldNamesAsKeys) {
  TempServerDir dir;
  dir.writeConfigsFile("agent_templates.yaml",
                       "templates:\n"
                       "  - name: writer\n"
                       "    description: Writes <posts>\n"
                       "    default_model: claude-3-5-sonnet\n"
                       "    template_soul: calm\n"
                       "    self_optimization: true\n"
                       "  - name: coder\n"
                       "    skills: [code_executor, file_reader]\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const auto reply = server.probe().get("/agents/templates");
  EXPECT_EQ(reply.status, 200);
  // The body is compared as text, which also pins the key order, the escaping of < and > and the
  // null for skills that were not given. A missing string is "" and a missing flag false.
  EXPECT_EQ(reply.body,
            R"({"data":[{"Name":"writer","Description":"Writes \u003cposts\u003e","Skills":null,)"
            R"("DefaultModel":"claude-3-5-sonnet","TemplateSoul":"calm","SelfOptimization":true},)"
            R"({"Name":"coder","Description":"","Skills":["code_executor","file_reader"],"DefaultModel":"",)"
            R"("TemplateSoul":"","SelfOptimization":false}]})");
  EXPECT_EQ(server.stop(), 0);

  TempServerDir bare;
  ServerProcess without(bare);
  ASSERT_TRUE(without.start());
  // Without the file the server still starts, and data is an empty array, not null.
  EXPECT_EQ(without.probe().get("/agents/templates").body, R"({"data":[]})");
  EXPECT_EQ(without.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
