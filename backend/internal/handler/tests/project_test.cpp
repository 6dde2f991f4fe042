/*
 * Exercises the project routes against a real test database and real directories under a temporary
 * folder. Each request goes through send(), which registers the routes on first use, and then
 * through the project service to the repository and the sandbox directories. Tests therefore check
 * three things together: the answer, the stored row and what is on disk. The clock is fake and the
 * time zone fixed, so timestamps can be compared exactly, and HOME points into the temporary
 * folder.
 */
#include "internal/handler/project.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/repository/project_repository.h"
#include "internal/service/project/project_service.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::handler {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;
using orbilune::testing::ScopedEnv;

// A zone east of UTC for the test's lifetime, so a time read back from the
// database shows an offset where a freshly stamped one shows "Z".
class EastOfUtc {
 public:
  // The member tz_ is initialised before this body runs, so tzset already reads the new zone.
  EastOfUtc() { ::tzset(); }
  // Members are destroyed only after the destructor body. The variable is therefore released by
  // hand first, or tzset would read the test's zone again and leave it active for later tests.
  ~EastOfUtc() {
    tz_.reset();
    ::tzset();
  }

 private:
  // POSIX counts the offset westward, so -8 means eight hours east of UTC: 03:04:05Z reads as
  // 11:04:05+08:00. The optional lets the destructor end the setting early.
  std::optional<ScopedEnv> tz_{std::in_place, "TZ", "XST-8"};
};

class ProjectRoutesTest : public testing::HandlerDbTest {
 protected:
  // The routes over sandboxBase go in with the first request.
  platform::http::testing::Reply send(const std::string& method, const std::string& target,
                                      const std::string& body = "") {
    // Registration waits for the first request so that a test can still change sandboxBase, which
    // it must do before its first send. The flag keeps the routes from being registered twice.
    if (!served_) {
      served_ = true;
      Services services(cfg);
      services.projects =
          std::make_shared<service::project::ProjectService>(repository::NewProjectRepository(db, clock), sandboxBase);
      registerProjectRoutes(router, services);
    }
    return call(method, target, body);
  }

  // Returns the "data" object of a new project. It uses EXPECT because the ASSERT macros work only
  // in functions that return void.
  json create(const std::string& body) {
    const auto reply = send("POST", "/projects", body);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return json::parse(reply.body, nullptr, false)["data"];
  }

  // Declaration order matters from here on: homeEnv reads home, and sandboxBase reads base, so
  // each must follow the member it uses.
  EastOfUtc zone;
  const stdfs::path home = dir.path() / "home";
  ScopedEnv homeEnv{"HOME", home.string()};
  const stdfs::path base = dir.path() / "ws";
  std::string sandboxBase = base.string();
  // Time stands at 2024-01-02T03:04:05Z until a test advances it, so two records made without an
  // advance carry the same stamp.
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);

 private:
  bool served_ = false;
};

TEST_F(ProjectRoutesTest, CreateMakesTheFourSandboxDirectoriesAndShowsTheHomeRootInstead) {
  // The unknown key "extra" is ignored, not refused.
  const auto reply = send("POST", "/projects", R"({"name":"P","description":"first","extra":1})");
  ASSERT_EQ(reply.status, 201) << reply.body;
  const auto data = json::parse(reply.body)["data"];
  const std::string id = data["id"];
  // The length check makes the index below valid. In a 36-character UUID, position 14 follows the
  // second dash and holds the version digit.
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  // Every key, in this order; a stamped time prints in UTC.
  EXPECT_EQ(reply.body, R"({"data":{"id":")" + id + R"(","name":"P","description":"first","root_dir":")" +
                            (home / "orbilune_sandbox" / id).string() +
                            R"(","status":"idle","created_at":"2024-01-02T03:04:05Z",)"
                            R"("updated_at":"2024-01-02T03:04:05Z"}})");
  // The directories are made under the configured base, although root_dir in the answer names a
  // path under the home. The last check confirms that the home path is not created.
  for (const char* sub : {"input", "output", "temp", "backup"}) {
    const auto st = stdfs::status(base / id / sub);
    EXPECT_TRUE(stdfs::is_directory(st)) << sub;
    EXPECT_EQ(st.permissions() & stdfs::perms::others_write, stdfs::perms::none) << sub;
  }
  EXPECT_FALSE(stdfs::exists(home / "orbilune_sandbox"));
}

TEST_F(ProjectRoutesTest, CreateWantsANameAndAJsonBody) {
  struct Case {
    const char* body;
    int status;
    const char* answer;  // empty: a project
  };
  // A missing, empty or null name and an empty body all count as no name, while a number, an array
  // or plain text is a malformed body. Two spaces pass, since the name is not trimmed.
  const Case cases[] = {
      {R"({})", 400, R"({"error":"name is required"})"},
      {"", 400, R"({"error":"name is required"})"},
      {R"({"name":""})", 400, R"({"error":"name is required"})"},
      {R"({"name":null})", 400, R"({"error":"name is required"})"},
      {R"({"name":5})", 400, R"({"error":"invalid request body"})"},
      {"name=P", 400, R"({"error":"invalid request body"})"},
      {R"(["P"])", 400, R"({"error":"invalid request body"})"},
      {R"({"name":"  "})", 201, ""},
  };
  for (const auto& c : cases) {
    const auto reply = send("POST", "/projects", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body << " " << reply.body;
    if (*c.answer) {
      EXPECT_EQ(reply.body, c.answer) << c.body;
    }
  }
  // The blank name is kept as sent, and only it was stored.
  const auto list = json::parse(send("GET", "/projects").body)["data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "  ");
}

TEST_F(ProjectRoutesTest, ASandboxThatCannotBeMadeAnswers500AndKeepsTheRow) {
  const auto file = dir.write("not-a-dir", "x");
  // The base is now a regular file, so no directory can be made below it. The row is stored before
  // the sandbox is attempted and is not rolled back, hence the project still listed after the 500.
  sandboxBase = file.string();
  const auto reply = send("POST", "/projects", R"({"name":"P"})");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"failed to create sandbox: mkdir )" + file.string() + R"(: not a directory"})");
  const auto list = json::parse(send("GET", "/projects").body)["data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "P");
}

TEST_F(ProjectRoutesTest, ReadBackTimesShowTheLocalOffsetAndTheListIsNewestFirst) {
  // With no projects the list must be an empty array, not null.
  EXPECT_EQ(send("GET", "/projects").body, R"({"data":[]})");
  const std::string older = create(R"({"name":"old"})")["id"];
  // The hour between the two gives them different creation times, on which the newest-first order
  // rests.
  clock->advance(std::chrono::hours(1));
  const std::string newer = create(R"({"name":"new"})")["id"];

  const auto list = json::parse(send("GET", "/projects").body)["data"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], newer);
  EXPECT_EQ(list[1]["id"], older);
  EXPECT_EQ(list[1]["created_at"], "2024-01-02T11:04:05+08:00");

  const auto one = json::parse(send("GET", "/projects/" + older).body)["data"];
  EXPECT_EQ(one["name"], "old");
  EXPECT_EQ(one["updated_at"], "2024-01-02T11:04:05+08:00");
  EXPECT_EQ(send("GET", "/projects/nope").body, R"({"error":"project not found"})");
}

TEST_F(ProjectRoutesTest, UpdateChangesOnlyNonEmptyFieldsAndRestampsTheRecord) {
  const std::string id = create(R"({"name":"P","description":"keep me"})")["id"];
  clock->advance(std::chrono::minutes(5));

  // A bad body is refused before the project is looked up.
  EXPECT_EQ(send("PUT", "/projects/missing", "not json").status, 400);
  EXPECT_EQ(send("PUT", "/projects/missing", "not json").body, R"({"error":"invalid request body"})");
  EXPECT_EQ(send("PUT", "/projects/missing", "{}").body, R"({"error":"project not found"})");
  EXPECT_EQ(send("PUT", "/projects/missing", "{}").status, 404);

  // An empty object changes no field but still restamps the record: five minutes after 03:04:05
  // gives 03:09:05.
  const auto same = send("PUT", "/projects/" + id, "{}");
  ASSERT_EQ(same.status, 200) << same.body;
  auto data = json::parse(same.body)["data"];
  EXPECT_EQ(data["name"], "P");
  EXPECT_EQ(data["description"], "keep me");
  // Read back, created_at is local; just stamped, updated_at is UTC.
  EXPECT_EQ(data["created_at"], "2024-01-02T11:04:05+08:00");
  EXPECT_EQ(data["updated_at"], "2024-01-02T03:09:05Z");

  // An empty description counts as not given, so an update cannot clear one that is stored.
  data = json::parse(send("PUT", "/projects/" + id, R"({"name":"Q","description":""})").body)["data"];
  EXPECT_EQ(data["name"], "Q");
  EXPECT_EQ(data["description"], "keep me");
  data = json::parse(send("GET", "/projects/" + id).body)["data"];
  EXPECT_EQ(data["name"], "Q");
  EXPECT_EQ(data["updated_at"], "2024-01-02T11:09:05+08:00");
}

TEST_F(ProjectRoutesTest, DeleteRemovesTheSandboxAndAMissingOneIsNoFailure) {
  const std::string id = create(R"({"name":"P"})")["id"];
  // A file inside the sandbox means that the delete has to remove a directory tree that is not
  // empty.
  dir.write("ws/" + id + "/output/result.txt", "done");
  const auto gone = send("DELETE", "/projects/" + id);
  EXPECT_EQ(gone.status, 204);
  EXPECT_EQ(gone.body, "");
  EXPECT_FALSE(stdfs::exists(base / id));
  EXPECT_TRUE(stdfs::is_directory(base));
  const auto again = send("DELETE", "/projects/" + id);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body, R"({"error":"project not found"})");

  const std::string handRemoved = create(R"({"name":"P2"})")["id"];
  // With the directory already gone the delete must still succeed and remove the row.
  stdfs::remove_all(base / handRemoved);
  EXPECT_EQ(send("DELETE", "/projects/" + handRemoved).status, 204);
  EXPECT_EQ(send("GET", "/projects").body, R"({"data":[]})");
}

TEST_F(ProjectRoutesTest, StoreFailuresAnswer500AndAFailedDeleteKeepsTheSandbox) {
  const std::string id = create(R"({"name":"P"})")["id"];
  // The trigger makes SQLite abort the row's deletion. The sandbox must survive that, which holds
  // only if the row is deleted before the directories are touched.
  ASSERT_TRUE(db->exec(platform::Context::Background(),
                       "CREATE TRIGGER keep_projects BEFORE DELETE ON projects "
                       "BEGIN SELECT RAISE(ABORT, 'projects are kept'); END"));
  const auto refused = send("DELETE", "/projects/" + id);
  EXPECT_EQ(refused.status, 500);
  EXPECT_NE(refused.body.find("projects are kept"), std::string::npos) << refused.body;
  EXPECT_TRUE(stdfs::is_directory(base / id / "input"));

  // Dropping the table does not fire the delete trigger. Afterwards even the lookup of an unknown
  // id answers 500, because a failing query must not be mistaken for a project that does not
  // exist.
  ASSERT_TRUE(db->exec(platform::Context::Background(), "DROP TABLE projects"));
  for (const char* target : {"/projects", "/projects/x"}) {
    const auto reply = send("GET", target);
    EXPECT_EQ(reply.status, 500) << target;
    EXPECT_NE(reply.body.find("no such table: projects"), std::string::npos) << reply.body;
  }
}

TEST_F(ProjectRoutesTest, SandboxConfigShowsTheBaseAsConfiguredAndTheArtifactBaseOfTheHome) {
  // The relative path must come back exactly as configured, not made absolute. The request also
  // shows that "sandbox-config" is not taken for a project id.
  sandboxBase = "./workspace";
  ScopedEnv artifactDir("ORBELUNE_ARTIFACT_DIR", "/x");
  const auto reply = send("GET", "/projects/sandbox-config");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"sandbox_base":"./workspace","artifact_base":")" +
                            (home / "orbilune_artifacts").string() + R"("})");
}

}  // namespace
}  // namespace orbilune::handler
