/*
 * Covers how the tools choose their workspace root, resolve a path against it and keep within it.
 * The choice is tested with made-up sources, then through the reader, edit and search tools
 * running without an explicit root. Resolving is plain path arithmetic that may lead out of the
 * root; confineToRoot is the separate check that follows links and refuses what lies outside. The
 * tests use real temporary directories because that check looks at the file system.
 */
#include "internal/service/skill/tools/workspace_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "internal/service/skill/tools/edit_file_tool.h"
#include "internal/service/skill/tools/file_reader_skill.h"
#include "internal/service/skill/tools/search_file_tool.h"
#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"

namespace orbilune::service::skill::tools {
namespace {

namespace fs = std::filesystem;
using platform::Value;
using service::testing::TempDir;


// The temporary directory as the process's Env tells it: $TMPDIR.
WorkspaceRootSources sources(const fs::path& softwareDir, std::map<std::string, std::string> env) {
  // The temporary directory must be read before env is moved into the lambda below. An unset
  // TMPDIR gives an empty path, for which the expected root lies under /tmp.
  const auto tmp = env.find("TMPDIR");
  fs::path tempDir = tmp == env.end() ? fs::path() : fs::path(tmp->second);
  return {softwareDir,
          [env = std::move(env)](const char* name) {
            // An unset variable reads as empty text, so the code under test cannot tell it from
            // one set to nothing.
            const auto it = env.find(name);
            return it == env.end() ? std::string() : it->second;
          },
          std::move(tempDir)};
}

TEST(WorkspaceRoot, DefaultRootTakesTheFirstSourceThatApplies) {
  TempDir withDir, withFile, without;
  withDir.mkdir("workspace");
  withFile.write("workspace", "not a directory, still an entry");
  const std::map<std::string, std::string> all = {
      {"WORKSPACE_ROOT", "/srv/ws/"}, {"HOME", "/home/u"}, {"TMPDIR", "/var/tmp"}, {"USERPROFILE", "/profile"}};
  // Each case takes away the source that won before it, so the next in order shows. USERPROFILE
  // does not stand in for HOME: with both it and TMPDIR set, TMPDIR wins. WORKSPACE_ROOT keeps its
  // trailing slash, which path equality does notice.
  const struct {
    const char* what;
    fs::path softwareDir;
    std::map<std::string, std::string> env;
    fs::path want;
  } cases[] = {
      {"a workspace directory beside the program wins", withDir.path(), all, withDir.path() / "workspace"},
      {"a file of that name counts as well", withFile.path(), all, withFile.path() / "workspace"},
      {"WORKSPACE_ROOT as given", without.path(), all, "/srv/ws/"},
      {"then the home directory", without.path(), {{"HOME", "/home/u"}, {"TMPDIR", "/var/tmp"}},
       "/home/u/.openclaw/workspace"},
      {"then the temporary directory", without.path(), {{"TMPDIR", "/var/tmp/"}, {"USERPROFILE", "/p"}},
       "/var/tmp/orbilune_workspace"},
      {"/tmp when TMPDIR is unset", without.path(), {}, "/tmp/orbilune_workspace"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(defaultWorkspaceRoot(sources(c.softwareDir, c.env)), c.want) << c.what;
  }
  EXPECT_FALSE(fs::exists("/srv/ws")) << "nothing is created";
}

TEST(WorkspaceRoot, SoftwareDirIsTheTestProgramsDirectory) {
  const fs::path dir = getSoftwareDir(thisProcess());
  // The name must match the built test program, so renaming that target means changing it here
  // too.
  EXPECT_TRUE(fs::exists(dir / "orbilune_service_skill_tools_test")) << dir;
}

// Without a root, reader, edit and search work in the process's
// default root (here WORKSPACE_ROOT) and keep to it.
TEST(WorkspaceRoot, WithoutWorkspaceRootTheToolsKeepToTheDefaultRoot) {
  // A workspace entry beside the program ranks above WORKSPACE_ROOT, so the root set below would
  // not be used.
  if (fs::exists(getSoftwareDir(thisProcess()) / "workspace")) {
    GTEST_SKIP() << "a workspace beside the test program wins";
  }
  TempDir tmp;
  // canonical() needs an existing path, so it is applied to the temporary directory, and
  // "default", created by the next line, is added afterwards.
  const fs::path root = fs::canonical(tmp.path()) / "default";
  tmp.write("default/in.txt", "inside");
  const fs::path outside = tmp.write("outside.txt", "outside");
  platform::FakeEnv env;
  // The working directory is the parent of the root and holds no in.txt, so the reads below
  // succeed only if relative paths start at the root.
  env.setVariables({{"WORKSPACE_ROOT", root.string()}}).setWorkingDir(tmp.path());
  ASSERT_EQ(getDefaultWorkspaceRoot(env), root);
  const auto& ctx = platform::Context::Background();

  const auto read = FileReaderSkill(env).Read(ctx, {}, {{"path", "in.txt"}});
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read->find("content"), Value("inside"));
  const auto readOut = FileReaderSkill(env).Read(ctx, {}, {{"path", outside.string()}});
  // The reader reports a refused path as an error value, while edit and search return a successful
  // result with an "error" field.
  ASSERT_FALSE(readOut);
  EXPECT_EQ(readOut.error().message(), "access denied: path outside workspace");

  // No replacement is given, so the target is deleted: "inside" without "in" leaves "side".
  const auto edited = EditFileTool(env).Execute(ctx, {}, {{"file_path", "in.txt"}, {"target_content", "in"}});
  ASSERT_TRUE(edited);
  EXPECT_EQ(*edited->find("new_content"), Value("side"));
  const auto editOut =
      EditFileTool(env).Execute(ctx, {}, {{"file_path", outside.string()}, {"target_content", "out"}});
  ASSERT_TRUE(editOut);
  EXPECT_EQ(*editOut->find("error"), Value("访问被拒绝：路径超出允许目录"));

  const auto found = SearchFileTool(env).Execute(ctx, {}, {{"search_dir", "."}});
  ASSERT_TRUE(found);
  // The root holds one file. A search starting in the working directory would also meet
  // outside.txt.
  EXPECT_EQ(*found->find("total_count"), Value(int64_t{1}));
  const auto searchOut = SearchFileTool(env).Execute(ctx, {}, {{"search_dir", tmp.str()}});
  ASSERT_TRUE(searchOut);
  EXPECT_EQ(*searchOut->find("error"), Value("访问被拒绝：路径超出允许目录"));
}

// An absolute path ignores the root, and "../x" may climb out of it: resolving does not confine.
// For "/ws/" and "./a//b/../c/", the dot and the doubled slash vanish, ".." cancels b, and the
// trailing slash goes, leaving /ws/a/c.
TEST(WorkspaceRoot, PathsResolveAgainstTheRootAndAreCleaned) {
  const struct {
    std::string root, path, want;
  } cases[] = {
      {"/ws", "a/b.txt", "/ws/a/b.txt"},
      {"/ws/", "./a//b/../c/", "/ws/a/c"},
      {"/ws", "../x", "/x"},
      {"/ws", "/etc/passwd", "/etc/passwd"},
      {"/ws", "/a/../../b/.", "/b"},
      {"/ws", ".", "/ws"},
  };
  for (const auto& c : cases) {
    const auto got = resolveInRoot(c.root, c.path, thisProcess());
    ASSERT_TRUE(got) << got.error().message();
    // Compared as text, so a leftover trailing slash or dot would show.
    EXPECT_EQ(got->string(), c.want) << c.root << " + " << c.path;
  }
  // A relative root is taken from the working directory.
  const auto relative = resolveInRoot("ws", "f", thisProcess());
  ASSERT_TRUE(relative);
  EXPECT_EQ(*relative, fs::current_path() / "ws" / "f");
  // Joining never lets the second part replace the first.
  EXPECT_EQ(joinPath("/base", "/etc/x"), "/base/etc/x");
  EXPECT_EQ(joinPath("/base/sub", "../../up"), "/up");
}

// Containment compares real paths: a sibling whose name starts with the
// root's is outside, and so is anything a link inside leads out to.
TEST(WorkspaceRoot, ConfineToRootComparesRealPaths) {
  TempDir tmp;
  // The expected values are real paths, so links in the temporary directory's own path must be
  // resolved first.
  const fs::path top = fs::canonical(tmp.path());
  const fs::path root = top / "root";
  tmp.mkdir("root");
  // A plain text prefix test would take rootX for a part of root; this sibling guards against
  // that.
  tmp.mkdir("rootX");
  tmp.write("outside/secret", "s");
  tmp.write("root/inner/file", "f");
  fs::create_symlink(top / "outside" / "secret", root / "to-secret");
  fs::create_directory_symlink(top / "outside", root / "to-outside");
  fs::create_symlink(root / "inner" / "file", root / "to-inner");
  fs::create_directory_symlink(root, top / "root-link");

  const struct {
    fs::path path;
    // nullopt means refused; otherwise the value is the real path with links resolved, so to-inner
    // comes back as inner/file.
    std::optional<fs::path> want;
  } cases[] = {
      {root, root},
      {root / "inner" / "file", root / "inner" / "file"},
      {root / "not" / "there", root / "not" / "there"},
      {root / "to-inner", root / "inner" / "file"},
      {top / "root-link" / "inner", root / "inner"},
      {top / "rootX" / "a", std::nullopt},
      {top / "outside" / "secret", std::nullopt},
      {root / "to-secret", std::nullopt},
      {root / "to-outside" / "new-file", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& c : cases) {
    // Paths need not exist: root/not/there is accepted. For to-outside/new-file the existing link
    // is still followed, so the missing file counts as outside.
    EXPECT_EQ(confineToRoot(c.path, root), c.want) << c.path;
  }
  // The root may itself be reached through a link.
  EXPECT_EQ(confineToRoot(root / "inner", top / "root-link"), root / "inner");
  // With "/" as the root, each absolute path is inside, even one that does not exist.
  EXPECT_EQ(confineToRoot(top / "anything", "/"), top / "anything");
}

}  // namespace
}  // namespace orbilune::service::skill::tools
