// Projects and their sandboxes through the real binary: the sandbox below
// sandbox.workspace_dir (relative to the server's working directory), the
// root shown below the home directory, and the base fixed at start-up.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/harness/server_process.h"
#include "tests/e2e/east_of_utc.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;

// Taking std::string lets callers pass a JSON value directly. One that is not a string throws in
// the conversion and fails the test.
bool endsWith(const std::string& text, const std::string& tail) { return text.ends_with(tail); }

// Walks one project from creation to deletion, with a second, blank-named one alongside it to
// cover a sandbox that has already disappeared.
TEST(ProjectsE2E, ACreatedProjectHasItsSandboxBelowTheWorkingDirectoryAndGoesWithIt) {
  TempServerDir dir;
  ServerProcess server(dir, eastOfUtc());
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  EXPECT_EQ(api.get("/projects").body, R"({"data":[]})");

  const auto created = api.post("/projects", R"({"name":"P"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const auto data = json::parse(created.body)["data"];
  const std::string id = data["id"];
  EXPECT_EQ(data["status"], "idle");
  EXPECT_EQ(data["description"], "");
  // The root_dir in the answer is not where the files go. It names a path below orbilune_sandbox
  // that is not created, as the check after the subdirectories shows.
  EXPECT_EQ(data["root_dir"], (dir.root() / "orbilune_sandbox" / id).string());
  EXPECT_TRUE(endsWith(data["created_at"], "Z")) << data;
  // The default sandbox.workspace_dir is ./workspace in the server's working directory.
  const stdfs::path sandbox = dir.root() / "workspace" / id;
  for (const char* sub : {"input", "output", "temp", "backup"}) EXPECT_TRUE(stdfs::is_directory(sandbox / sub)) << sub;
  EXPECT_FALSE(stdfs::exists(dir.root() / "orbilune_sandbox"));

  EXPECT_EQ(api.post("/projects", "{}").body, R"({"error":"name is required"})");
  // Only an empty or absent name is refused. Two spaces pass and are stored untrimmed.
  const auto blank = api.post("/projects", R"({"name":"  "})");
  EXPECT_EQ(blank.status, 201) << blank.body;
  EXPECT_EQ(json::parse(blank.body)["data"]["name"], "  ");

  // A bad body is 400 before the lookup; {} keeps the fields and restamps.
  const auto bad = api.put("/projects/no-such-project", "not json");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"({"error":"invalid request body"})");
  const auto same = api.put("/projects/" + id, "{}");
  ASSERT_EQ(same.status, 200) << same.body;
  const auto updated = json::parse(same.body)["data"];
  EXPECT_EQ(updated["name"], "P");
  // created_at was read back from storage and shows the local offset, while updated_at was stamped
  // by this request and is still in UTC. Reading the project again gives the offset for it as
  // well.
  EXPECT_TRUE(endsWith(updated["created_at"], "+08:00")) << updated;
  EXPECT_TRUE(endsWith(updated["updated_at"], "Z")) << updated;
  const auto read = json::parse(api.get("/projects/" + id).body)["data"];
  EXPECT_TRUE(endsWith(read["updated_at"], "+08:00")) << read;
  // Searches the whole list for a value ending in Z. This works because neither project has a name
  // or other text that ends that way.
  EXPECT_EQ(api.get("/projects").body.find("Z\""), std::string::npos);

  // Gives the sandbox a nested directory, so deleting the project has to remove a tree and not
  // just empty folders.
  stdfs::create_directories(sandbox / "output" / "site");
  const auto gone = api.del("/projects/" + id);
  EXPECT_EQ(gone.status, 204);
  EXPECT_FALSE(stdfs::exists(sandbox));
  const auto again = api.del("/projects/" + id);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body, R"({"error":"project not found"})");

  const std::string blankID = json::parse(blank.body)["data"]["id"];
  // With its sandbox removed by hand the project can still be deleted.
  stdfs::remove_all(dir.root() / "workspace" / blankID);
  EXPECT_EQ(api.del("/projects/" + blankID).status, 204);
  EXPECT_EQ(api.get("/projects").body, R"({"data":[]})");
  EXPECT_EQ(server.stop(), 0);
}

TEST(ProjectsE2E, TheSandboxBaseStaysTheStartUpValueAfterTheSandboxSettingChanges) {
  TempServerDir dir("sandbox:\n  workspace_dir: ws\n");
  ServerOptions options;
  options.env["ORBELUNE_ARTIFACT_DIR"] = "/x";  // read only without a home directory
  ServerProcess server(dir, options);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();
  // The relative "ws" is reported as configured, not resolved. The artifact base lies below the
  // test root and not in /x. The body is compared as text, so key order counts.
  const std::string config =
      R"({"sandbox_base":"ws","artifact_base":")" + (dir.root() / "orbilune_artifacts").string() + R"("})";

  const auto before = api.get("/projects/sandbox-config");
  EXPECT_EQ(before.status, 200);
  EXPECT_EQ(before.body, config);

  // An absolute path outside ws, so a project created in the wrong place would be found there.
  const std::string moved = (dir.root() / "moved").string();
  ASSERT_EQ(api.put("/config/sandbox", json{{"workspace_dir", moved}}.dump()).status, 200);
  // The setting was accepted with 200, yet the reported base is unchanged. The project created
  // next shows that the value in use has not moved either.
  EXPECT_EQ(api.get("/projects/sandbox-config").body, config);
  const auto created = api.post("/projects", R"({"name":"after the change"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = json::parse(created.body)["data"]["id"];
  EXPECT_TRUE(stdfs::is_directory(dir.root() / "ws" / id / "input"));
  EXPECT_FALSE(stdfs::exists(stdfs::path(moved) / id));
  EXPECT_EQ(server.stop(), 0);
}

TEST(ProjectsE2E, ASandboxBaseThatIsAFileAnswers500AndKeepsTheProject) {
  TempServerDir dir("sandbox:\n  workspace_dir: blocked\n");
  // The file has to exist before the request, since it occupies the name the sandbox base needs as
  // a directory.
  dir.writeFile("blocked", "a file, not a directory");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  const HttpProbe api = server.probe();

  const auto refused = api.post("/projects", R"({"name":"P"})");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, R"({"error":"failed to create sandbox: mkdir blocked: not a directory"})");
  // The record outlives the failed sandbox: a client that gets this 500 will still find the
  // project in the list.
  const auto list = json::parse(api.get("/projects").body)["data"];
  // Must hold before list[0] is read, because indexing a const JSON array past its end is
  // undefined.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "P");
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
