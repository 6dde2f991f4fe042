/*
 * Checks writing files beneath a base directory, which is either the writer's own or a workspace
 * root passed with the call. Missing parameters are error values, while a refused path or a file
 * system failure is a normal answer with success false and an error text. The tests look at the
 * disk as well as the answer, to show that refused calls leave nothing behind and that links never
 * carry a write out of the base. The fixture fixes the umask, because the modes of created files
 * are compared.
 */
#include "internal/service/skill/tools/file_writer_skill.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"

namespace orbilune::service::skill::tools {
namespace {

namespace fs = std::filesystem;
using platform::Value;
using service::testing::TempDir;

// Follows links and keeps the permission bits along with the setuid, setgid and sticky bits. If
// stat fails the expectation is recorded and 0 is returned, since the struct starts zeroed.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class FileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The umask belongs to the whole process and would otherwise come from the environment. A mask
    // of 077, for instance, would turn an expected 0755 into 0700.
    oldMask_ = ::umask(022);
    top_ = fs::canonical(tmp_.path());
    // The base is only named here, not created. Several tests rely on that to see whether the
    // writer made it.
    base_ = top_ / "base";
  }
  // Puts the old mask back so that later tests in the same process are not affected.
  void TearDown() override { ::umask(oldMask_); }

  TempDir tmp_;
  fs::path top_, base_;
  mode_t oldMask_ = 022;
};

TEST(FileWriter, TheBaseIsOrbiluneFilesInTheTemporaryDirectoryAndIsNotMadeUpFront) {
  const FileWriterSkill writer(thisProcess());
  EXPECT_EQ(writer.allowedDir(), fs::temp_directory_path() / "orbilune_files");
  TempDir tmp;
  // Constructing a writer must not touch the disk, so its directory still does not exist
  // afterwards.
  const FileWriterSkill own(tmp.path() / "later", thisProcess());
  EXPECT_FALSE(fs::exists(tmp.path() / "later"));
}

TEST_F(FileWriterTest, MissingFilenameOrContentAreErrorValuesFilenameFirst) {
  const FileWriterSkill writer(base_, thisProcess());
  // The filename is checked before the content, so a call lacking both reports the filename. Empty
  // content counts as missing, which means an empty file cannot be written with this tool.
  const struct {
    Value::Map params;
    std::string message;
  } cases[] = {
      {{}, "missing 'filename' parameter"},
      {{{"filename", ""}, {"content", "x"}}, "missing 'filename' parameter"},
      {{{"content", ""}}, "missing 'filename' parameter"},
      {{{"filename", "a.txt"}}, "missing 'content' parameter"},
      {{{"filename", "a.txt"}, {"content", ""}}, "missing 'content' parameter"},
      {{{"filename", "a.txt"}, {"content", int64_t{3}}}, "missing 'content' parameter"},
  };
  for (const auto& c : cases) {
    // The empty second argument means no workspace root, and the writer then uses its own base.
    const auto got = writer.Execute(bg(), {}, c.params);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.message);
  }
  // Parameters are checked before any directory is made, so the base is still absent after all the
  // failed calls.
  EXPECT_FALSE(fs::exists(base_));
}

TEST_F(FileWriterTest, WritesBelowTheBaseMakingSubdirectories) {
  const FileWriterSkill writer(base_, thisProcess());
  // The size is counted in bytes, not characters: é takes two bytes in UTF-8, so the five letters
  // give 6.
  const auto got = writer.Execute(bg(), {}, {{"filename", "sub/a.txt"}, {"content", "héllo"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, Value(Value::Map{{"success", true},
                                   {"filename", "sub/a.txt"},
                                   {"path", (base_ / "sub" / "a.txt").string()},
                                   {"size", int64_t{6}},
                                   {"written", true}}));
  EXPECT_EQ(readAll(base_ / "sub" / "a.txt"), "héllo");
  EXPECT_EQ(modeOf(base_ / "sub"), 0755u);
  EXPECT_EQ(modeOf(base_ / "sub" / "a.txt"), 0644u);

  // The whole file is replaced.
  ASSERT_TRUE(writer.Execute(bg(), {}, {{"filename", "sub/a.txt"}, {"content", "x"}}));
  // Nothing of the earlier, longer content may remain behind the single new byte.
  EXPECT_EQ(readAll(base_ / "sub" / "a.txt"), "x");

  // dir joins the base; an absolute filename still lands below it.
  const auto inDir = writer.Execute(bg(), {}, {{"filename", "/etc/b.txt"}, {"content", "b"}, {"dir", "d"}});
  ASSERT_TRUE(inDir) << inDir.error().message();
  EXPECT_EQ(*inDir->find("path"), Value((base_ / "d" / "etc" / "b.txt").string()));
  EXPECT_EQ(readAll(base_ / "d" / "etc" / "b.txt"), "b");
}

TEST_F(FileWriterTest, WorkspaceRootReplacesTheBase) {
  const FileWriterSkill writer(base_, thisProcess());
  // This directory does not exist yet either. The writer creates the workspace root on demand and
  // leaves its own base alone.
  const fs::path other = top_ / "other";
  const auto got = writer.Execute(bg(), other, {{"filename", "c.txt"}, {"content", "c"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(readAll(other / "c.txt"), "c");
  EXPECT_FALSE(fs::exists(base_));
}

// Climbing out and links that lead out are refused before anything is made.
TEST_F(FileWriterTest, TargetsOutsideTheBaseAreRefused) {
  fs::create_directories(base_);
  fs::create_directories(top_ / "outside");
  fs::create_directory_symlink(top_ / "outside", base_ / "to-outside");
  const FileWriterSkill writer(base_, thisProcess());
  // The containment is judged against the base even when dir is given. A dir of .. with filename a
  // would mean top_/a and is refused, and so is a folder below the outward link that does not
  // exist yet.
  const struct {
    Value::Map params;
  } cases[] = {
      {{{"filename", "../a"}, {"content", "x"}}},
      {{{"filename", "sub/../../a"}, {"content", "x"}}},
      {{{"filename", "../baseX/a"}, {"content", "x"}}},
      {{{"filename", "to-outside/a"}, {"content", "x"}}},
      {{{"filename", "to-outside/new/a"}, {"content", "x"}}},
      // dir moves the folder, never the containment.
      {{{"filename", "a"}, {"content", "x"}, {"dir", "../../.."}}},
      {{{"filename", "a"}, {"content", "x"}, {"dir", ".."}}},
      {{{"filename", "a"}, {"content", "x"}, {"dir", "to-outside"}}},
      {{{"filename", "a"}, {"content", "x"}, {"dir", "to-outside/new"}}},
  };
  for (const auto& c : cases) {
    const auto got = writer.Execute(bg(), {}, c.params);
    // A refusal is a successful call whose map says success false, unlike a missing parameter,
    // which is an error value.
    ASSERT_TRUE(got) << got.error().message();
    const Value* dir = platform::Value(c.params).find("dir");
    EXPECT_EQ(*got, Value(Value::Map{{"success", false}, {"error", "access denied: path outside allowed directory"}}))
        << *c.params.at("filename").getString() << " dir " << (dir ? *dir->getString() : "");
  }
  // Some of the refused names, such as ../a and sub/../../a, resolve to this file, so its absence
  // shows that no write took place before the refusal.
  EXPECT_FALSE(fs::exists(top_ / "a"));
  EXPECT_FALSE(fs::exists(top_ / "baseX"));
  EXPECT_TRUE(fs::is_empty(top_ / "outside"));
}

// A dangling link at the target would lead the write out of the base; the
// link is replaced, never written through.
TEST_F(FileWriterTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  fs::create_directories(base_);
  fs::create_symlink(top_ / "planted", base_ / "dangling");
  const FileWriterSkill writer(base_, thisProcess());
  const auto got = writer.Execute(bg(), {}, {{"filename", "dangling"}, {"content", "mine"}});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got->find("success"), Value(true));
  // Writing through the link would have created this file.
  EXPECT_FALSE(fs::exists(top_ / "planted"));
  EXPECT_FALSE(fs::is_symlink(base_ / "dangling"));
  EXPECT_EQ(readAll(base_ / "dangling"), "mine");
}

TEST_F(FileWriterTest, FileSystemFailuresAnswerSuccessFalse) {
  fs::create_directories(base_);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the writer runs.
  std::ofstream(base_ / "file") << "x";
  const FileWriterSkill writer(base_, thisProcess());
  // The parent of the target is a plain file. The error names that parent, where mkdir failed, not
  // the requested file.
  const auto dirBlocked = writer.Execute(bg(), {}, {{"filename", "file/under"}, {"content", "x"}});
  ASSERT_TRUE(dirBlocked);
  EXPECT_EQ(*dirBlocked->find("error"),
            Value("failed to create directory: mkdir " + (base_ / "file").string() + ": not a directory"));
  fs::create_directories(base_ / "adir");
  // An existing directory cannot be replaced by a file. Only the start of the message is compared,
  // as the rest comes from the failing step.
  const auto isDir = writer.Execute(bg(), {}, {{"filename", "adir"}, {"content", "x"}});
  ASSERT_TRUE(isDir);
  EXPECT_EQ(*isDir->find("success"), Value(false));
  EXPECT_TRUE(isDir->find("error")->getString()->starts_with("failed to write file: "));
}

}  // namespace
}  // namespace orbilune::service::skill::tools
