/*
 * Checks how the software, upload, artifact and project directories are chosen from what a process
 * knows about itself. Known describes such a process as plain values, sourcesOf turns it into the
 * callbacks that the functions under test ask, and table rows pair those values with the expected
 * path. The last test asks about the running binary instead.
 */
#include "internal/service/project/file_roots.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "pkg/platform/fs/executable.h"

namespace orbilune::service::project {
namespace {

namespace stdfs = std::filesystem;

struct Known {
  std::optional<std::string> exe;  // none: the executable's path cannot be read
  std::string argv0;
  std::optional<std::string> cwd;
  std::map<std::string, std::string> env;
};

// The callbacks capture their values by copy, so the sources stay usable after a temporary Known
// is gone, as with the braced ones below. tempDir is not set here; a test that needs it sets it
// afterwards.
DirectorySources sourcesOf(const Known& k) {
  const auto unknown = []() -> platform::Result<stdfs::path> { return platform::fail("unknown"); };
  DirectorySources s;
  // Two lambdas have two unrelated types, so both arms are wrapped in std::function to give the
  // conditional one common type.
  s.executableDir = k.exe ? std::function([p = *k.exe]() -> platform::Result<stdfs::path> { return stdfs::path(p); })
                          : std::function<platform::Result<stdfs::path>()>(unknown);
  s.programArgument = [a = k.argv0] { return a; };
  s.workingDir = k.cwd ? std::function([p = *k.cwd]() -> platform::Result<stdfs::path> { return stdfs::path(p); })
                       : std::function<platform::Result<stdfs::path>()>(unknown);
  s.env = [env = k.env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  return s;
}

TEST(Directories, TheSoftwareDirectoryFallsBackStepByStep) {
  struct Case {
    const char* what;
    Known known;
    std::string dir;
  };
  // The rows step down from the best source to none. The relative argument is joined to the
  // working directory, normalised and stripped of its last element:
  // "/work/./bin/../tools/orbilune-server" gives "/work/tools". An empty HOME counts as no home.
  const Case cases[] = {
      {"executable", {"/opt/orbilune", "/elsewhere/bin/x", "/work", {{"HOME", "/home/u"}}}, "/opt/orbilune"},
      {"absolute argument", {std::nullopt, "/srv/bin/orbilune-server", "/work", {}}, "/srv/bin"},
      {"relative argument", {std::nullopt, "./bin/../tools/orbilune-server", "/work", {}}, "/work/tools"},
      {"working directory", {std::nullopt, "", "/work", {{"HOME", "/home/u"}}}, "/work"},
      {"home", {std::nullopt, "orbilune-server", std::nullopt, {{"HOME", "/home/u"}}}, "/home/u/orbilune"},
      {"nothing known", {std::nullopt, "", std::nullopt, {{"HOME", ""}}}, "/tmp/orbilune"},
  };
  for (const auto& c : cases) {
    const auto from = sourcesOf(c.known);
    EXPECT_EQ(GetSoftwareDir(from), c.dir) << c.what;
    EXPECT_EQ(getUploadRootDir(from), c.dir + "/workspace") << c.what;
  }
}

TEST(Directories, TheArtifactBaseReadsTheVariableOnlyWithoutAHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string base;
  };
  // A home wins over the variable, and its trailing slash is not doubled. The variable is used as
  // it stands, "data/../art" included, and an empty one counts as unset.
  const Case cases[] = {
      {{{"HOME", "/home/u/"}, {"ORBELUNE_ARTIFACT_DIR", "/data/art"}}, "/home/u/orbilune_artifacts"},
      {{{"ORBELUNE_ARTIFACT_DIR", "data/../art"}}, "data/../art"},
      {{{"HOME", ""}, {"ORBELUNE_ARTIFACT_DIR", "/data/art"}}, "/data/art"},
      {{{"ORBELUNE_ARTIFACT_DIR", ""}}, "./orbilune_artifacts"},
      {{}, "./orbilune_artifacts"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getArtifactBaseDir(sourcesOf({"/opt", "", "/work", c.env})), c.base)
        << (c.env.count("HOME") ? c.env.at("HOME") : "no HOME");
  }
}

TEST(Directories, AProjectsShownRootIsBelowTheHomeElseTheTemporaryDirectory) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> tempDir;  // none: not known
    std::string root;
  };
  // The home wins, then the temporary directory; /tmp is what remains when tempDir is not set.
  const Case cases[] = {
      {{{"HOME", "/home/u/"}}, "/var/tmp", "/home/u/orbilune_sandbox/p1"},
      {{{"HOME", ""}}, "/var/tmp", "/var/tmp/orbilune_sandbox/p1"},
      {{}, std::nullopt, "/tmp/orbilune_sandbox/p1"},
  };
  for (const auto& c : cases) {
    auto from = sourcesOf({"/opt", "", "/work", c.env});
    if (c.tempDir) from.tempDir = [dir = *c.tempDir] { return stdfs::path(dir); };
    EXPECT_EQ(getProjectRootDir("p1", from), c.root) << c.root;
  }
}

TEST(Directories, TheProcessSoftwareDirectoryIsThisBinarysDirectory) {
  const auto exe = platform::fs::executableDir();
  ASSERT_TRUE(exe);
  EXPECT_EQ(GetSoftwareDir(), exe->string());
}

}  // namespace
}  // namespace orbilune::service::project
