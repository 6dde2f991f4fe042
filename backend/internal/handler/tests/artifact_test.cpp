/*
 * Tests the artifact routes from request to database row and directory on disk. Each test gets a
 * service whose base directory lies under the test's own temporary directory, so paths can be
 * compared exactly. Registrations, listings and deletions go through HTTP, and the file system is
 * then inspected for what was or was not created. The output folder tests also need agents joined
 * to projects, because the agent's team decides which directory is listed.
 */
#include "internal/handler/artifact.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "internal/config/dev_team_store.h"
#include "internal/handler/services.h"
#include "internal/service/project/file_roots.h"
#include "internal/service/artifact/artifact_service.h"
#include "internal/handler/tests/handler_test_db.h"

namespace orbilune::handler {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;
using platform::fs::DirectorySources;
using service::project::getArtifactBaseDir;

// Only HOME is known: the base directory is <tmp>/home/orbilune_artifacts.
DirectorySources homeOnly(const std::string& home) {
  // Starts from the process sources and replaces only the environment lookup. The lambda holds its
  // own copy of the path, so the result may outlive the argument.
  DirectorySources s = DirectorySources::process();
  s.env = [home](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return home;
    return std::nullopt;
  };
  return s;
}

class ArtifactRoutesTest : public testing::HandlerDbTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, before the temporary directory, repositories, configuration and
    // router are used below.
    HandlerDbTest::SetUp();
    // These two lines only compute paths; nothing is created on disk, which lets a test check
    // later that home is still absent.
    home = dir.path() / "home";
    base = home / "orbilune_artifacts";
    // One team has a sandbox directory and the other leaves it empty, which gives the two branches
    // of the output folder lookup.
    teams = std::make_shared<config::DevTeamStore>(config::DevTeamsConfig{
        .Teams = {config::DevTeam{.ID = "with-sandbox", .SandboxDir = (dir.path() / "sbx").string()},
                  config::DevTeam{.ID = "no-sandbox"}}});
    Services services(cfg);
    // The base directory is passed as a function over the fake environment rather than as a fixed
    // path, so the real HOME does not decide where artifacts land.
    services.artifacts = std::make_shared<service::artifact::ArtifactService>(
        repos.artifacts, repos.projectAgents, teams,
        [sources = homeOnly(home.string())] { return getArtifactBaseDir(sources); });
    registerArtifactRoutes(router, services);
  }

  // Posts a registration and returns the parsed answer. A wrong status is recorded without
  // stopping, and a body that is not JSON comes back as a discarded value.
  json create(const std::string& project, const json& body, long wantStatus = 201) {
    const auto reply = call("POST", "/api/projects/" + project + "/artifacts", body.dump());
    EXPECT_EQ(reply.status, wantStatus) << reply.body;
    return json::parse(reply.body, nullptr, false);
  }
  // Stores the agent with its team and then links it to the project. Both steps are needed: the
  // link leads from project to agent, and the agent's TeamID leads on to the sandbox.
  void joinAgent(const std::string& project, const std::string& agentID, const std::string& teamID) {
    model::Agent a;
    a.ID = agentID;
    a.Name = agentID;
    a.TeamID = teamID;
    ASSERT_TRUE(repos.agents->Create(ctx, a));
    ASSERT_TRUE(repos.projectAgents->AddAgent(ctx, project, agentID));
  }

  stdfs::path home;
  stdfs::path base;
  std::shared_ptr<config::DevTeamStore> teams;
};

TEST_F(ArtifactRoutesTest, ARelativePathLandsUnderTheProjectsDirectoryWithTheDefaultCategory) {
  const auto data = create("p1", {{"name", "r"}, {"file_path", "report.md"}})["data"];
  EXPECT_EQ(data["category"], "其他");
  EXPECT_EQ(data["file_path"], (base / "p1" / "report.md").string());
  // No file exists at that path, so the size is 0. Registration makes the project's directory but
  // does not create the file itself.
  EXPECT_EQ(data["file_size"], 0);
  EXPECT_TRUE(stdfs::is_directory(base / "p1"));
  EXPECT_FALSE(stdfs::exists(base / "p1" / "report.md"));

  // The listing writes every key, in the record's order.
  const auto listed = call("GET", "/api/projects/p1/artifacts").body;
  // Each search starts where the previous key was found, so a key written too early is not found
  // again and the test fails. Parsing the JSON would lose this order.
  std::size_t at = 0;
  for (const char* key : {"\"id\"", "\"project_id\"", "\"category\"", "\"name\"", "\"file_path\"", "\"file_size\"",
                          "\"description\"", "\"creator\"", "\"created_at\"", "\"updated_at\""}) {
    const auto found = listed.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in order in " << listed;
    at = found;
  }
}

TEST_F(ArtifactRoutesTest, AnAbsolutePathOfAFileIsKeptWithItsSize) {
  // The file holds eight characters, hence the file_size of 8 below. It lies outside the base
  // directory, and its path must come back unchanged.
  const auto file = dir.write("elsewhere/design.png", "12345678");
  const auto data = create("p1", {{"name", "d"}, {"file_path", file.string()}, {"category", "设计稿"},
                                  {"description", "first draft"}, {"creator", "ann"}})["data"];
  EXPECT_EQ(data["file_path"], file.string());
  EXPECT_EQ(data["file_size"], 8);
  EXPECT_EQ(data["category"], "设计稿");
  EXPECT_EQ(data["description"], "first draft");
  EXPECT_EQ(data["creator"], "ann");
}

TEST_F(ArtifactRoutesTest, ABadRegistrationIsRefusedWith400) {
  struct Case {
    std::string project;
    std::string body;
    std::string error;
  };
  // The cases cover an unknown category, missing fields, bodies that are not a JSON object or have
  // a wrong type, and project ids that would alter the path. For example, %2E%2E decodes to ".."
  // and a%2Fb to "a/b", which would name a directory other than the project's own.
  const Case cases[] = {
      {"p1", R"({"name":"r","file_path":"a.md","category":"x"})",
       "invalid category; valid values: 文档/代码/设计稿/数据/报告/其他"},
      {"p1", R"({"file_path":"a.md"})", "name is required"},
      {"p1", R"({"name":"r"})", "file_path is required"},
      {"p1", "xyz", "invalid request body"},
      {"p1", "", "invalid request body"},
      {"p1", "[1]", "invalid request body"},
      {"p1", R"({"name":5,"file_path":"a.md"})", "invalid request body"},
      // The router decodes the parameter after matching, so these reach the handler.
      {"%2E%2E", R"({"name":"r","file_path":"a.md"})", "invalid project id"},
      {"%2E", R"({"name":"r","file_path":"a.md"})", "invalid project id"},
      {"a%2Fb", R"({"name":"r","file_path":"a.md"})", "invalid project id"},
      {"a%5Cb", R"({"name":"r","file_path":"a.md"})", "invalid project id"},
  };
  for (const auto& c : cases) {
    const auto reply = call("POST", "/api/projects/" + c.project + "/artifacts", c.body);
    EXPECT_EQ(reply.status, 400) << c.project << " " << c.body;
    // The whole body is compared, so each refusal must give its own reason and nothing more.
    EXPECT_EQ(reply.body, (json{{"error", c.error}}.dump())) << c.project << " " << c.body;
  }
  EXPECT_FALSE(stdfs::exists(home)) << "no refused registration makes a directory";
}

TEST_F(ArtifactRoutesTest, AMultipartFormWithoutCategoryGetsTheDefault) {
  // Each part ends with CRLF and the last boundary carries two closing dashes, as multipart
  // requires. The boundary XyZ must match the one in the content type passed below.
  const std::string form =
      "--XyZ\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nnotes\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file_path\"\r\n\r\ndocs/notes.md\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"creator\"\r\n\r\nbob\r\n--XyZ--\r\n";
  const auto reply = call("POST", "/api/projects/p2/artifacts", form, "multipart/form-data; boundary=XyZ");
  ASSERT_EQ(reply.status, 201) << reply.body;
  const auto data = json::parse(reply.body)["data"];
  EXPECT_EQ(data["category"], "其他");
  EXPECT_EQ(data["name"], "notes");
  EXPECT_EQ(data["creator"], "bob");
  EXPECT_EQ(data["file_path"], (base / "p2" / "docs" / "notes.md").string());
}

TEST_F(ArtifactRoutesTest, DeleteWorksOnlyThroughTheRecordsOwnProject) {
  // The conversion to a string throws if the id is missing, so the test cannot go on with an empty
  // id.
  const std::string id = create("p1", {{"name", "r"}, {"file_path", "report.md"}})["data"]["id"];

  // The id exists but belongs to p1. Asking through p2 gives the same 404 and text as an id that
  // is gone, and the listing afterwards shows the row still there.
  const auto foreign = call("DELETE", "/api/projects/p2/artifacts/" + id);
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(foreign.body, R"({"error":"artifact not found"})");
  EXPECT_EQ(json::parse(call("GET", "/api/projects/p1/artifacts").body)["data"].size(), 1u);

  const auto own = call("DELETE", "/api/projects/p1/artifacts/" + id);
  EXPECT_EQ(own.status, 204);
  EXPECT_EQ(own.body, "");
  // The empty listing must be an array, not null, so the raw text is compared.
  EXPECT_EQ(call("GET", "/api/projects/p1/artifacts").body, R"({"data":[]})");

  const auto again = call("DELETE", "/api/projects/p1/artifacts/" + id);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body, R"({"error":"artifact not found"})");
}

TEST_F(ArtifactRoutesTest, OutputFoldersComeFromTheFirstAgentsTeamSandboxElseTheBaseDirectory) {
  joinAgent("team-project", "a1", "with-sandbox");
  joinAgent("teamless-sandbox", "a2", "no-sandbox");
  // Made in reverse name order, so the expected a-first, b-second order does not simply follow
  // creation. The plain file beside them must be left out, which keeps the count at two.
  dir.mkdir("sbx/output/b-second");
  dir.mkdir("sbx/output/a-first");
  dir.write("sbx/output/file.txt", "not a folder");
  dir.mkdir("home/orbilune_artifacts/output/base-folder");

  const auto fromTeam = json::parse(call("GET", "/api/projects/team-project/artifact-output-folders").body);
  ASSERT_EQ(fromTeam["folders"].size(), 2u) << fromTeam;
  EXPECT_EQ(fromTeam["folders"][0]["name"], "a-first");
  EXPECT_EQ(fromTeam["folders"][0]["path"], (dir.path() / "sbx/output/a-first").string());
  EXPECT_FALSE(fromTeam["folders"][0]["updated_at"].get<std::string>().empty());
  EXPECT_EQ(fromTeam["folders"][1]["name"], "b-second");

  // Two ways to reach the base directory: an agent whose team has no sandbox, and a project with
  // no agent at all. The single folder name shows that nothing from the sandbox is mixed in.
  for (const char* project : {"teamless-sandbox", "no-agents"}) {
    const auto fromBase = json::parse(call("GET", std::string("/api/projects/") + project + "/artifact-output-folders").body);
    ASSERT_EQ(fromBase["folders"].size(), 1u) << project << " " << fromBase;
    EXPECT_EQ(fromBase["folders"][0]["name"], "base-folder") << project;
  }
}

TEST_F(ArtifactRoutesTest, OutputFoldersOfAProjectWithoutAgentsOrDirectoryAreEmpty) {
  // Nothing has created the output directory yet, and a missing directory counts as empty rather
  // than as an error.
  const auto reply = call("GET", "/api/projects/p1/artifact-output-folders");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"folders":[]})");

  // A regular file now takes the directory's place, so reading it fails. This must give a 500,
  // unlike the missing directory above.
  dir.write("home/orbilune_artifacts/output", "a file where the folder should be");
  const auto broken = call("GET", "/api/projects/p1/artifact-output-folders");
  EXPECT_EQ(broken.status, 500);
  // Only the prefix is compared, because the rest is the reason for the failure and its wording
  // may differ between systems.
  EXPECT_TRUE(json::parse(broken.body)["error"].get<std::string>().starts_with("failed to read output directory: "))
      << broken.body;
}

}  // namespace
}  // namespace orbilune::handler
