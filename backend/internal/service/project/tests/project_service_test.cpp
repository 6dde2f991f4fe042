/*
 * Makes and removes a project's sandbox directories in a real temporary tree and looks at what is
 * left on disk. The service gets null as its first argument, which these calls do not need.
 */
#include "internal/service/project/project_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/temp_dir.h"

namespace orbilune::service::project {
namespace {

namespace stdfs = std::filesystem;

TEST(ProjectSandbox, TheFirstDirectoryThatCannotBeMadeEndsTheRest) {
  orbilune::testing::TempDir dir;
  const ProjectService svc(nullptr, dir.str());
  dir.write("p1/output", "a file where a directory belongs");

  const auto made = svc.createSandboxDirectories("p1");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), "mkdir " + (dir.path() / "p1" / "output").string() + ": not a directory");
  // input comes before output and stays after the failure, so nothing is rolled back; temp and
  // backup come later and are not reached.
  EXPECT_TRUE(stdfs::is_directory(dir.path() / "p1" / "input"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "p1" / "temp"));
  EXPECT_FALSE(stdfs::exists(dir.path() / "p1" / "backup"));
}

TEST(ProjectSandbox, RemovalKeepsToTheProjectsOwnDirectory) {
  orbilune::testing::TempDir dir;
  const auto base = dir.mkdir("ws");
  const auto outside = dir.write("outside/keep.txt", "kept");
  const ProjectService svc(nullptr, base.string());

  // A link in the project's place goes, not what it points at.
  stdfs::create_directory_symlink(outside.parent_path(), base / "linked");
  svc.removeSandboxDirectories("linked");
  // symlink_status looks at the link itself; plain exists would follow it and report a link with a
  // lost target as gone.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(base / "linked")));
  EXPECT_TRUE(stdfs::exists(outside));

  // An id that is not one plain name touches nothing.
  for (const char* id : {"", ".", "..", "../outside", "a/b"}) {
    svc.removeSandboxDirectories(id);
    EXPECT_FALSE(svc.createSandboxDirectories(id)) << id;
  }
  EXPECT_TRUE(stdfs::is_directory(base));
  EXPECT_TRUE(stdfs::exists(outside));
  EXPECT_FALSE(stdfs::exists(dir.path() / "input"));
}

}  // namespace
}  // namespace orbilune::service::project
