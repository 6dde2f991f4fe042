/*
 * Checks how the files written by a task that passed are found on disk and stored as artifact rows
 * of its room. Two functions choose directories from replaceable sources, so those cases need
 * neither real environment variables nor real paths. The registration tests use a temporary
 * directory and a migrated database: the task's workspace is looked for in the run's folder first
 * and then below the project sandbox, and the files directly inside it become rows. The remaining
 * cases cover what must not be registered, such as paths that climb out, symbolic links, folders
 * that cannot be listed and rows that fail to store.
 */
#include "internal/collaboration/run_artifacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "internal/collaboration/tests/layer_test_support.h"
#include "internal/repository/schema.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/platform/orm/db.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::collaboration {
namespace {

namespace fs = std::filesystem;
using platform::Value;

// The answer of a source that does not know its path, which makes the code under test go on to the
// next one.
platform::Result<fs::path> noPath() { return platform::fail("unknown"); }

// Sources a test fills in; everything unknown by default.
struct Sources {
  std::optional<std::string> exe;
  std::string arg0;
  std::optional<std::string> cwd;
  std::map<std::string, std::string> env;
  std::vector<std::string> existing;

  // The functions hold a pointer to this object, so it must outlive the result and must not be
  // moved meanwhile. A later change to the fields is seen by sources already handed out.
  DirectorySources get() const {
    return {.executableDir = [this]() -> platform::Result<fs::path> {
              return exe ? platform::Result<fs::path>(fs::path(*exe)) : noPath();
            },
            .programArgument = [this] { return arg0; },
            .workingDir = [this]() -> platform::Result<fs::path> {
              return cwd ? platform::Result<fs::path>(fs::path(*cwd)) : noPath();
            },
            .env = [this](std::string_view name) -> std::optional<std::string> {
              // An unset variable gives no value, while one set to an empty string gives an empty
              // text; the cases below tell the two apart.
              auto it = env.find(std::string(name));
              return it == env.end() ? std::nullopt : std::optional(it->second);
            },
            // As the process's Env tells it: $TMPDIR.
            .tempDir = [this] {
              auto it = env.find("TMPDIR");
              return it == env.end() ? fs::path() : fs::path(it->second);
            },
            .exists = [this](const std::string& p) {
              // Answers from the list and not from the disk, so a test decides which paths exist.
              return std::find(existing.begin(), existing.end(), p) != existing.end();
            }};
  }
};

// The sources are tried in order: the executable's directory, the folder of the first argument,
// the working directory, then a fixed path.
TEST(OrchestratorSoftwareDir, FirstSourceThatAnswers) {
  struct Case {
    const char* name;
    Sources from;
    const char* want;
  };
  // In the third case "./bin/srv" against "/w" becomes "/w/bin", with the dot and the program name
  // dropped. A relative argument without a working directory cannot be resolved and falls through
  // to the fixed path.
  const Case cases[] = {
      {"the executable's directory", {.exe = "/opt/orb", .arg0 = "/else/srv", .cwd = "/w"}, "/opt/orb"},
      {"an absolute first argument", {.arg0 = "/opt/orb/bin/srv", .cwd = "/w"}, "/opt/orb/bin"},
      {"a relative first argument against the working directory", {.arg0 = "./bin/srv", .cwd = "/w"}, "/w/bin"},
      {"the working directory", {.cwd = "/w"}, "/w"},
      {"nothing known", {}, "/tmp/orbilune"},
      {"a relative argument without a working directory", {.arg0 = "srv"}, "/tmp/orbilune"},
  };
  for (const auto& c : cases) EXPECT_EQ(getOrchestratorSoftwareDir(c.from.get()), c.want) << c.name;
}

TEST(SandboxBaseDir, TheDefaultElseWorkspaceBesideTheProgramElseHomeElseTemp) {
  struct Case {
    const char* name;
    std::string sandboxDir;
    Sources from;
    const char* want;
  };
  // The first case offers all the earlier choices at once, and each later one takes the winner
  // away. An empty HOME is passed over like a missing one, so TMPDIR gives "/scratch/room-1"; with
  // TMPDIR unset too, the result is below "/tmp".
  const Case cases[] = {
      {"the default sandbox", "/sb", {.exe = "/opt/orb", .env = {{"HOME", "/home/u"}}, .existing = {"/opt/orb/workspace"}},
       "/sb/room-1"},
      {"workspace beside the program", "", {.exe = "/opt/orb", .env = {{"HOME", "/home/u"}}, .existing = {"/opt/orb/workspace"}},
       "/opt/orb/workspace/room-1"},
      {"orbilune_sandbox at home", "", {.exe = "/opt/orb", .env = {{"HOME", "/home/u"}}}, "/home/u/orbilune_sandbox/room-1"},
      {"an empty home is none", "", {.exe = "/opt/orb", .env = {{"HOME", ""}, {"TMPDIR", "/scratch"}}}, "/scratch/room-1"},
      {"the temporary directory", "", {.exe = "/opt/orb"}, "/tmp/room-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(getSandboxBaseDir("room-1", c.sandboxDir, c.from.get()), c.want) << c.name;
}

// Fails the first Create, then stores like the real one.
class FlakyArtifacts final : public repository::ProjectArtifactRepository {
 public:
  explicit FlakyArtifacts(std::shared_ptr<repository::ProjectArtifactRepository> real) : real_(std::move(real)) {}
  platform::Result<void> Create(const platform::Context& ctx, model::ProjectArtifact& a) override {
    // Counts Create calls only; reads and deletes go to the real repository from the start.
    if (calls_++ == 0) return platform::fail("disk full");
    return real_->Create(ctx, a);
  }
  platform::Result<std::optional<model::ProjectArtifact>> GetByID(const platform::Context& ctx,
                                                                  const std::string& id) override {
    return real_->GetByID(ctx, id);
  }
  platform::Result<std::vector<model::ProjectArtifact>> ListByProject(const platform::Context& ctx,
                                                                      const std::string& id) override {
    return real_->ListByProject(ctx, id);
  }
  platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) override {
    return real_->Delete(ctx, id);
  }

 private:
  std::shared_ptr<repository::ProjectArtifactRepository> real_;
  int calls_ = 0;
};

// Gives each test its own database, temporary directory and captured log, with sources that point
// into that directory.
class ArtifactRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    artifacts = repository::NewProjectArtifactRepository(db, platform::systemClock());
    // No existing paths are listed, so a workspace beside the program is never found, and a scan
    // without a sandbox directory ends up in this temporary home.
    sources.exe = (disk.path() / "bin").string();
    sources.env = {{"HOME", (disk.path() / "home").string()}};
  }

  ArtifactScan scan(std::string sandboxDir = {}) {
    return {.artifacts = artifacts, .sandboxDir = std::move(sandboxDir), .log = log.logger, .sources = sources.get()};
  }

  // A verified task whose output the test chooses; where its files are looked for depends on the
  // workspace in that output.
  static Task passed(Value output) {
    Task t;
    t.ID = "task-1";
    t.Name = "首页 UI";
    t.Status = std::string(kTaskVerified);
    t.Output = std::move(output);
    return t;
  }
  static Task passedIn(const std::string& workspace) { return passed(Value(Value::Map{{"workspace", Value(workspace)}})); }

  std::vector<model::ProjectArtifact> rows(const std::string& room) {
    auto list = artifacts->ListByProject(platform::Context::Background(), room);
    EXPECT_TRUE(list) << list.error().message();
    auto out = list ? *list : std::vector<model::ProjectArtifact>{};
    // Sorted by path here, so the checks do not rely on the order in which the repository lists
    // rows.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.FilePath < b.FilePath; });
    return out;
  }

  // Declared before db, which is initialised from it.
  service::testing::MigratedDb store;
  orbilune::testing::TempDir disk;
  const std::shared_ptr<platform::orm::Db> db = store.db;
  std::shared_ptr<repository::ProjectArtifactRepository> artifacts;
  Sources sources;
  testing::CapturedLog log;
};

TEST_F(ArtifactRegistration, TheFilesOfTheFolderTheTaskWroteInTheRunSandboxInNameOrder) {
  const fs::path run = disk.mkdir("run");
  // The code executor's folder for "首页 UI": the blank made safe.
  disk.write("run/首页_UI/index.html", "<p>hi</p>");
  disk.write("run/首页_UI/app.js", "x");
  // Lies one level down, and just the files directly in the folder are registered.
  disk.write("run/首页_UI/lib/deep.js", "not scanned");
  disk.write("outside.txt", "secret");
  // Points at a real file outside the run's folder; it must not become an artifact, so two rows
  // are expected and not three.
  fs::create_symlink(disk.path() / "outside.txt", run / "首页_UI" / "link.txt");

  // The workspace is given with its blank, and must be turned into the same folder name that was
  // written above.
  const auto made = autoRegisterArtifacts(scan(), passedIn("首页 UI"), "room-1", run.string());
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].Name, "app.js") << "name order";
  EXPECT_EQ(made[1].Name, "index.html");

  const auto stored = rows("room-1");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].FilePath, (run / "首页_UI" / "app.js").string());
  EXPECT_EQ(stored[0].FileSize, 1);
  EXPECT_EQ(stored[1].FilePath, (run / "首页_UI" / "index.html").string());
  // The size is in bytes: "<p>hi</p>" has 9.
  EXPECT_EQ(stored[1].FileSize, 9);
  for (const auto& row : stored) {
    EXPECT_EQ(row.ProjectID, "room-1");
    EXPECT_EQ(row.Category, "代码");
    EXPECT_EQ(row.Description, "");
    EXPECT_EQ(row.Creator, "");
    EXPECT_EQ(row.ID.size(), 36u);
    EXPECT_GT(row.CreatedAt.unix(), 0);
  }
  EXPECT_NE(log.line("artifact auto-registered")
                .find(R"("file":"app.js","path":")" + (run / "首页_UI" / "app.js").string() + "\""),
            std::string::npos)
      << log.text();

  // A task that passes again (after a re-plan) registers its files again.
  EXPECT_EQ(autoRegisterArtifacts(scan(), passedIn("首页 UI"), "room-1", run.string()).size(), 2u);
  // Rows are added and not replaced: two files registered twice make four.
  EXPECT_EQ(rows("room-1").size(), 4u);
}

TEST_F(ArtifactRegistration, WithoutTheRunFolderTheProjectSandboxIsScanned) {
  const fs::path sandbox = disk.mkdir("sb");
  // Below the sandbox the path has the room's name in it, whereas the run's folder holds the
  // workspace directly.
  disk.write("sb/room-1/首页_UI/a.txt", "abc");
  // The run's folder does not exist, so the lookup falls back to the project sandbox.
  const auto made = autoRegisterArtifacts(scan(sandbox.string()), passedIn("首页 UI"), "room-1",
                                          (disk.path() / "run-gone").string());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].FilePath, (sandbox / "room-1" / "首页_UI" / "a.txt").string());

  // With no default sandbox and no workspace beside the program: home's orbilune_sandbox.
  disk.write("home/orbilune_sandbox/room-2/首页_UI/b.txt", "b");
  // An empty run folder skips that place altogether, and the empty sandbox directory leads to the
  // home set up by the fixture.
  const auto fromHome = autoRegisterArtifacts(scan(), passedIn("首页 UI"), "room-2", "");
  ASSERT_EQ(fromHome.size(), 1u);
  EXPECT_EQ(fromHome[0].FilePath, (disk.path() / "home/orbilune_sandbox/room-2/首页_UI/b.txt").string());
}

TEST_F(ArtifactRegistration, NothingIsRegisteredWithoutASafeWorkspaceThatExists) {
  // Files are laid out where a wrong path would lead, so a mistake shows up as a registered file
  // and not as an empty result.
  const fs::path run = disk.mkdir("runs/r1");
  disk.write("runs/r1/a/file.txt", "a");
  disk.write("runs/stray.txt", "another run's file");
  disk.write("sb/peer.txt", "another room's file");
  disk.write("sb/room-1/a/x.txt", "x");
  struct Case {
    const char* name;
    Task task;
    std::string room;
  };
  // Traced by hand: ".." from the run folder is "runs" with stray.txt, and from the room it is
  // "sb" with peer.txt. Room ".." with workspace "sb" also leads to "sb", and room "x/../.." with
  // "runs" leads to "runs". All of them must be refused.
  const Case cases[] = {
      {"no output", passed(Value()), "room-1"},
      {"an output that is not a table", passed(Value("a")), "room-1"},
      {"no workspace key", passed(Value(Value::Map{{"files", Value(Value::List{})}})), "room-1"},
      {"a workspace that is not text", passed(Value(Value::Map{{"workspace", Value(1)}})), "room-1"},
      {"an empty workspace", passedIn(""), "room-1"},
      {"a workspace climbing out of the run sandbox", passedIn(".."), "room-1"},
      {"a folder in neither place", passedIn("missing"), "room-1"},
      {"a room climbing out of the sandbox", passedIn("sb"), ".."},
      {"a room naming a path", passedIn("runs"), "x/../.."},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(autoRegisterArtifacts(scan((disk.path() / "sb").string()), c.task, c.room, run.string()).empty())
        << c.name;
  }
  EXPECT_TRUE(rows("room-1").empty());
  // The logged path is the project sandbox's, the last place looked at.
  EXPECT_NE(log.line("workspace directory not found, skipping artifact registration")
                .find(R"("workspace":")" + (disk.path() / "sb/room-1/missing").string() + "\""),
            std::string::npos)
      << log.text();

  // No repository: nothing is even looked at.
  ArtifactScan none = scan();
  none.artifacts = nullptr;
  // Folder "a" exists in the run and holds a file, so the empty result comes from the missing
  // repository.
  EXPECT_TRUE(autoRegisterArtifacts(none, passedIn("a"), "room-1", run.string()).empty());
}

// A folder that is a link, or lies below a linked room, could name any
// directory on the machine: it is not scanned, nor looked for elsewhere.
TEST_F(ArtifactRegistration, AFolderReachedThroughALinkIsNeverScanned) {
  disk.write("elsewhere/secret.txt", "s");
  const fs::path run = disk.mkdir("run");
  // The link leads to a directory that can be listed and has a file in it, so following it would
  // give a row.
  fs::create_directory_symlink(disk.path() / "elsewhere", run / "t");
  // A proper folder of the same name in the fallback place. The link must end the search, so this
  // file must not be registered either.
  disk.write("sb/room-1/t/own.txt", "the project sandbox's");
  EXPECT_TRUE(autoRegisterArtifacts(scan((disk.path() / "sb").string()), passedIn("t"), "room-1", run.string()).empty());
  EXPECT_NE(log.line("workspace directory is a symbolic link, skipping artifact registration")
                .find(R"("workspace":")" + (run / "t").string() + "\""),
            std::string::npos)
      << log.text();

  // Here the room itself is a link. The "u" made next points back to its own directory, so
  // following the path would reach secret.txt.
  fs::create_directory_symlink(disk.path() / "elsewhere", disk.path() / "sb" / "room-2");
  fs::create_directory_symlink(".", disk.path() / "elsewhere" / "u");
  // Without a run folder the project sandbox is the only place to look.
  EXPECT_TRUE(autoRegisterArtifacts(scan((disk.path() / "sb").string()), passedIn("u"), "room-2", "").empty());
  EXPECT_TRUE(rows("room-1").empty());
  EXPECT_TRUE(rows("room-2").empty());
}

TEST_F(ArtifactRegistration, AFolderThatCannotBeListedOrARowThatFailsIsLoggedAndSkipped) {
  // The path exists, so it is not reported as missing; it fails when it is listed.
  disk.write("sb/room-1/notes", "a file where the folder should be");
  EXPECT_TRUE(autoRegisterArtifacts(scan((disk.path() / "sb").string()), passedIn("notes"), "room-1", "").empty());
  EXPECT_NE(log.line("failed to scan workspace directory").find(R"("workspace":")"), std::string::npos) << log.text();
  // The first 15 characters are the whole level field, so this checks that the line is a warning.
  EXPECT_EQ(log.line("failed to scan workspace directory").substr(0, 15), R"({"level":"warn")");

  const fs::path run = disk.mkdir("run");
  disk.write("run/t/a.txt", "a");
  disk.write("run/t/b.txt", "b");
  ArtifactScan flaky = scan();
  // Files are registered in name order, so the Create that fails is the one for a.txt.
  flaky.artifacts = std::make_shared<FlakyArtifacts>(artifacts);
  const auto made = autoRegisterArtifacts(flaky, passedIn("t"), "room-1", run.string());
  // The result holds the rows that were stored, and one failure does not stop the files after it.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].Name, "b.txt");
  EXPECT_NE(log.line("failed to register artifact").find(R"("error":"disk full","file":"a.txt")"), std::string::npos)
      << log.text();
}

}  // namespace
}  // namespace orbilune::collaboration
