/*
 * Covers the naming rules for uploads, and what stays on disk and in the database when a step
 * fails. The name tests compare fixed inputs with fixed results. The upload tests work in a
 * temporary directory and fail in turn at the row insert, at the project's directory and at the
 * removal of a stored file, checking the error text and what is left behind.
 */
#include "internal/service/project/project_uploads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "internal/config/dev_team_store.h"
#include "internal/model/project.h"
#include "internal/repository/project_repository.h"
#include "internal/repository/sandbox_file_repository.h"
#include "pkg/platform/context.h"
#include "pkg/platform/os_error.h"
#include "tests/harness/migrated_db.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::service::project {
namespace {

namespace stdfs = std::filesystem;
using platform::Context;

// storedUploadName puts its first argument into the name as given, so a fixed value makes the
// results predictable.
constexpr std::string_view kHex = "0123456789abcdef0123456789abcdef";

TEST(UploadNames, TheStoredNameKeepsOnlyAPlainShortExtension) {
  struct Case {
    const char* sent;
    std::string stored;
  };
  const std::string hex(kHex);
  // The last dot decides, so "archive.tar.gz" keeps ".gz". In "a.txt:x" the candidate is ".txt:x";
  // the colon is not an allowed character, and the whole extension is dropped rather than cut
  // short. The space in "a. exe" has the same effect.
  const Case cases[] = {
      {"report.final.PDF", hex + ".PDF"},
      {"notes", hex},
      {"archive.tar.gz", hex + ".gz"},
      {"dir.v2/readme", hex},        // the dot lies before the last separator
      {"dir.v2\\readme", hex},       // a backslash separates too
      {"a.txt:x", hex},              // an alternate data stream elsewhere
      {"x.文档", hex},               // not ASCII
      {"trailing.", hex},            // a lone dot
      {"a.my_ext-1", hex + ".my_ext-1"},
      {"a.abcdefghijklmnop", hex + ".abcdefghijklmnop"},  // 16 characters
      {"a.abcdefghijklmnopq", hex},                        // 17
      {"a. exe", hex},
  };
  for (const auto& c : cases) EXPECT_EQ(storedUploadName(kHex, c.sent), c.stored) << c.sent;
}

TEST(UploadNames, TheAnsweredNameIsTheLastElementAsSent) {
  EXPECT_EQ(uploadFileName("report.final.PDF"), "report.final.PDF");
  EXPECT_EQ(uploadFileName("a/b/c.txt"), "c.txt");
  EXPECT_EQ(uploadFileName("dir/"), "dir");
  EXPECT_EQ(uploadFileName("/"), "/");
  // A backslash does not separate here, though it does in storedUploadName.
  EXPECT_EQ(uploadFileName("C:\\dir\\a.png"), "C:\\dir\\a.png");
  EXPECT_EQ(uploadFileName("a.txt:x"), "a.txt:x");
}

// The file is removed whenever the row cannot be stored.
class FailingFiles final : public repository::SandboxFileRepository {
 public:
  // Fails once the file has been written and closed, the latest point at which FinishUpload still
  // has to leave nothing behind.
  platform::Result<void> Create(const Context&, model::SandboxFile&) override {
    return platform::fail(platform::Error("database is locked"));
  }
  platform::Result<std::optional<model::SandboxFile>> GetByID(const Context&, const std::string&) override {
    return std::nullopt;
  }
  platform::Result<std::vector<model::SandboxFile>> ListByProject(const Context&, const std::string&) override {
    return std::vector<model::SandboxFile>{};
  }
  platform::Result<void> Delete(const Context&, const std::string&) override { return {}; }
};

TEST(Uploads, NoFileStaysWhenTheRowOrTheDirectoryCannotBeMade) {
  orbilune::testing::TempDir dir;
  const std::string root = (dir.path() / "workspace").string();
  // Starting and finishing an upload use just the file repository and the root, so the other
  // dependencies may be null.
  const UploadService svc(nullptr, std::make_shared<FailingFiles>(), nullptr, nullptr, [root] { return root; });
  const Context ctx = Context::Background();

  {
    auto started = svc.StartUpload("p1", "a.txt");
    ASSERT_TRUE(started) << started.error().message();
    ASSERT_TRUE(started->write("hello"));
    // The move leaves started with no file and marked as kept, so it is FinishUpload's parameter
    // that removes the file.
    const auto stored = svc.FinishUpload(ctx, std::move(*started));
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), "database is locked");
  }
  // The project's directory stays; only the file in it is gone.
  EXPECT_TRUE(stdfs::is_empty(stdfs::path(root) / "p1"));
  {
    auto abandoned = svc.StartUpload("p1", "b.txt");
    ASSERT_TRUE(abandoned);
    // FinishUpload is not called: the end of the block destroys the upload and with it the partial
    // file.
    ASSERT_TRUE(abandoned->write("partial"));
  }
  EXPECT_TRUE(stdfs::is_empty(stdfs::path(root) / "p1"));

  dir.write("workspace/p2", "a file where the directory belongs");
  const auto blocked = svc.StartUpload("p2", "a.txt");
  ASSERT_FALSE(blocked);
  // The answer's text names no server path; the cause keeps it for the log.
  EXPECT_EQ(blocked.error().message(), "failed to create sandbox directory: not a directory");
  const auto* cause = platform::as<platform::OsError>(blocked.error());
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(cause->path, (stdfs::path(root) / "p2").string());
  const auto notAName = svc.StartUpload("C:", "a.txt");
  ASSERT_FALSE(notAName);
  EXPECT_EQ(notAName.error().message(), R"(failed to create sandbox directory: invalid project id "C:")");
  // Two entries: the p1 directory and the p2 file. The refused "C:" added none.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(root), stdfs::directory_iterator()), 2);
}

TEST(Uploads, AFileThatCannotBeRemovedKeepsItsRow) {
  orbilune::testing::MigratedDb db;
  orbilune::testing::TempDir dir;
  const std::string root = (dir.path() / "workspace").string();
  const UploadService svc(db.repos.projects, db.repos.sandboxFiles, db.repos.projectAgents,
                          std::make_shared<config::DevTeamStore>(), [root] { return root; });
  const Context ctx = Context::Background();
  model::Project p{.ID = "p1", .Name = "P"};
  ASSERT_TRUE(db.repos.projects->Create(ctx, p));

  // A directory where the row's file was: it cannot be removed as a file.
  model::SandboxFile row{.ID = "f1", .ProjectID = "p1", .Filename = "a", .Path = dir.mkdir("busy").string(), .Size = 1};
  ASSERT_TRUE(db.repos.sandboxFiles->Create(ctx, row));
  // The directory exists, so this failure is not the "does not exist" one that Delete lets pass,
  // and Delete returns before it touches the row.
  const auto deleted = svc.Delete(ctx, "p1", "f1");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().message(), "failed to delete file from disk");
  auto still = db.repos.sandboxFiles->GetByID(ctx, "f1");
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->has_value());
}

}  // namespace
}  // namespace orbilune::service::project
