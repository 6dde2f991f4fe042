/*
 * Checks the path-based file functions on a real temporary directory: reading, stat and lstat,
 * atomic writes, making and listing directories, the tree walk and removal, plus the path of the
 * running program. Each FsTest case gets its own directory and a fixed umask, so modes and entry
 * counts can be compared exactly. Many failure cases compare the whole message, which pins the
 * operation name and the path that callers see.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/executable.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/fs/walk.h"

namespace orbilune::platform::fs {
namespace {

namespace stdfs = std::filesystem;

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "fs-test-XXXXXX").string();
    // The X characters are replaced in place, so tmpl holds the real name afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // With 022 a requested 0666 would become 0644, whatever mask the test run inherited.
    // TearDown() restores the old one because the mask is process-wide.
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    stdfs::remove_all(dir_);
  }

  void put(const stdfs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  // Follows links and keeps the permission, setuid, setgid and sticky bits, dropping the file
  // type.
  static unsigned mode(const stdfs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // Counts only the direct entries, so a temporary file left beside a written one shows up as a
  // count above 1.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(stdfs::directory_iterator(dir_), stdfs::directory_iterator()));
  }

  stdfs::path dir_;
  mode_t oldMask_ = 022;
};

TEST_F(FsTest, ReadFileGivesEveryByte) {
  // The explicit length 10 keeps the bytes after the embedded zero (3 + 1 + 6); a plain literal
  // would stop at "nul". The 70000-byte case is longer than 64 KiB.
  const std::string cases[] = {"", "one line\n", std::string("nul\0inside", 10), std::string(70000, 'x')};
  for (const auto& bytes : cases) {
    put(dir_ / "f", bytes);
    auto got = readFile(dir_ / "f");
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, bytes);
  }
  // procfs reports size 0; the buffer must grow past its first guess.
  auto maps = readFile("/proc/self/maps");
  ASSERT_TRUE(maps) << maps.error().message();
  EXPECT_GT(maps->size(), 0u);
  // Each line of the maps file ends in a newline, so a last byte of another kind would mean a read
  // cut short.
  EXPECT_EQ(maps->back(), '\n');
}

TEST_F(FsTest, FailuresNameTheOperationAndPath) {
  const auto missing = dir_ / "missing";
  auto r = readFile(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "open " + missing.string() + ": no such file or directory");
  EXPECT_TRUE(isNotExist(r.error()));

  auto d = readFile(dir_);
  ASSERT_FALSE(d);
  // A directory can be opened for reading, and only the read is refused, so the message says read
  // and not open.
  EXPECT_EQ(d.error().message(), "read " + dir_.string() + ": is a directory");
  EXPECT_FALSE(isNotExist(d.error()));

  auto s = stat(missing);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "stat " + missing.string() + ": no such file or directory");
  EXPECT_TRUE(isNotExist(s.error()));
}

TEST_F(FsTest, ReadRegularFileTakesFilesUpToTheCapAndNothingElse) {
  // 16 bytes against a cap of 16 must pass and 17 must fail, which fixes the limit as inclusive.
  put(dir_ / "at-cap", std::string(16, 'x'));
  put(dir_ / "over-cap", std::string(17, 'x'));
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  ::symlink("at-cap", (dir_ / "link").c_str());

  EXPECT_EQ(readRegularFile(dir_ / "at-cap", 16).value_or("<failed>"), std::string(16, 'x'));
  EXPECT_EQ(readRegularFile(dir_ / "link", 16).value_or("<failed>"), std::string(16, 'x'));
  EXPECT_EQ(readRegularFile(dir_ / "over-cap", 16).error().message(),
            "read " + (dir_ / "over-cap").string() + ": file too large");
  // A FIFO without a writer would block a plain open; a device would never end.
  for (const stdfs::path& other : {dir_ / "fifo", stdfs::path("/dev/zero"), dir_}) {
    auto r = readRegularFile(other, 16);
    ASSERT_FALSE(r) << other;
    EXPECT_EQ(r.error().message(), "read " + other.string() + ": not a regular file");
  }
  auto missing = readRegularFile(dir_ / "missing", 16);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(isNotExist(missing.error()));
}

TEST_F(FsTest, StatTellsDirectoriesAndSizes) {
  put(dir_ / "f", "12345");
  auto f = stat(dir_ / "f");
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->isDirectory);
  EXPECT_EQ(f->size, 5u);
  auto d = stat(dir_);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isDirectory);
}

TEST_F(FsTest, StatGivesTheModificationTime) {
  put(dir_ / "f", "x");
  // Fifty hours back, so the time of the file's creation moments ago cannot pass for the one set
  // here.
  const auto when = stdfs::file_time_type::clock::now() - std::chrono::hours(50);
  stdfs::last_write_time(dir_ / "f", when);
  auto f = stat(dir_ / "f");
  ASSERT_TRUE(f);
  // The filesystem clock may count from another epoch than system_clock, so the value is converted
  // before comparing.
  const auto expected = std::chrono::file_clock::to_sys(when);
  // Cut to milliseconds on both sides, so finer digits lost in storing or converting do not
  // matter.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(f->modTime.time_since_epoch()),
            std::chrono::duration_cast<std::chrono::milliseconds>(expected.time_since_epoch()));
}

TEST_F(FsTest, WriteFileAtomicReplacesWholeAndLeavesNoTempFile) {
  const auto p = dir_ / "data";
  ASSERT_TRUE(writeFileAtomic(p, "first"));
  EXPECT_EQ(mode(p), 0644u);
  // The second write changes the mode as well as the content: the new file takes 0600 and does not
  // inherit 0644 from the one it replaces.
  ASSERT_TRUE(writeFileAtomic(p, "second, longer", {.mode = 0600}));
  EXPECT_EQ(*readFile(p), "second, longer");
  EXPECT_EQ(mode(p), 0600u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FsTest, WriteFileAtomicWithoutReplaceKeepsTheFirstFile) {
  const auto p = dir_ / "key";
  ASSERT_TRUE(writeFileAtomic(p, "mine", {.mode = 0600, .replace = false}));
  // The failing step is link, which refuses an existing name. The first content therefore stays,
  // and the count of 1 shows that the loser's temporary file is gone.
  auto again = writeFileAtomic(p, "theirs", {.mode = 0600, .replace = false});
  ASSERT_FALSE(again);
  EXPECT_TRUE(isExist(again.error()));
  EXPECT_EQ(again.error().message(), "link " + p.string() + ": file exists");
  EXPECT_EQ(*readFile(p), "mine");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FsTest, WriteFileAtomicIntoAMissingDirectoryNamesTheTempFile) {
  const auto p = dir_ / "no" / "file";
  auto r = writeFileAtomic(p, "x");
  ASSERT_FALSE(r);
  const std::string& m = r.error().message();
  // The temporary name is the target's path plus .tmp- and a varying end, so only the two ends of
  // the message can be compared.
  EXPECT_TRUE(m.starts_with("create " + p.string() + ".tmp-")) << m;
  EXPECT_TRUE(m.ends_with(": no such file or directory")) << m;
  EXPECT_TRUE(isNotExist(r.error()));
}

TEST_F(FsTest, MakeDirsCreatesParentsAndGivesTheLeafItsMode) {
  const auto leaf = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(makeDirs(leaf, 0700));
  // Parents get the default 0755 while only the leaf gets 0700.
  EXPECT_EQ(mode(dir_ / "a"), 0755u);
  EXPECT_EQ(mode(dir_ / "a" / "b"), 0755u);
  EXPECT_EQ(mode(leaf), 0700u);
  EXPECT_TRUE(makeDirs(leaf, 0700));  // already there
  // A trailing slash leaves an empty last component in the path; d must still count as the leaf
  // and get 0700, not a parent's 0755.
  EXPECT_TRUE(makeDirs(dir_ / "a" / "b" / "d/", 0700));
  EXPECT_EQ(mode(dir_ / "a" / "b" / "d"), 0700u);
}

TEST_F(FsTest, MakeDirsRefusesAFileInTheWay) {
  put(dir_ / "file", "x");
  const struct {
    stdfs::path dir;
    stdfs::path named;
  } cases[] = {{dir_ / "file", dir_ / "file"}, {dir_ / "file" / "sub", dir_ / "file"}};
  // Whether the file is the target itself or a parent of it, the message names the file in the
  // way.
  for (const auto& c : cases) {
    auto r = makeDirs(c.dir);
    ASSERT_FALSE(r) << c.dir;
    EXPECT_EQ(r.error().message(), "mkdir " + c.named.string() + ": not a directory");
  }
}

TEST_F(FsTest, ReadDirListsEntriesByNameWithoutFollowingLinks) {
  put(dir_ / "b.txt", "x");
  put(dir_ / "B.txt", "x");
  stdfs::create_directory(dir_ / "a-dir");
  stdfs::create_directory_symlink(dir_ / "a-dir", dir_ / "c-link");
  auto entries = readDir(dir_);
  ASSERT_TRUE(entries) << entries.error().message();
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& e : *entries) got.emplace_back(e.name, e.isDirectory);
  // Upper case sorts first in byte order. c-link leads to a directory but is listed as a
  // non-directory, since the entry is described and not its target.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"B.txt", false}, {"a-dir", true}, {"b.txt", false}, {"c-link", false}}));

  const auto missing = readDir(dir_ / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + (dir_ / "none").string() + ": no such file or directory");
  EXPECT_TRUE(isNotExist(missing.error()));
  const auto file = readDir(dir_ / "b.txt");
  ASSERT_FALSE(file);
  // A file in place of a directory fails as readdirent, whereas a missing one fails earlier as
  // open.
  EXPECT_EQ(file.error().message(), "readdirent " + (dir_ / "b.txt").string() + ": not a directory");
  EXPECT_FALSE(isNotExist(file.error()));
}

TEST_F(FsTest, LstatDescribesALinkWhereStatFollowsIt) {
  put(dir_ / "f", "four");
  ::chmod((dir_ / "f").c_str(), 0640);
  stdfs::create_symlink(dir_ / "f", dir_ / "link");
  const auto followed = stat(dir_ / "link");
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_FALSE(followed->isSymlink);
  EXPECT_EQ(followed->size, 4u);
  EXPECT_EQ(followed->mode, 0640u);
  const auto itself = lstat(dir_ / "link");
  ASSERT_TRUE(itself) << itself.error().message();
  EXPECT_TRUE(itself->isSymlink);
  EXPECT_FALSE(itself->isDirectory);
  // The size of a link is the length of the path it stores, not the 4 bytes of the file behind it.
  EXPECT_EQ(itself->size, (dir_ / "f").string().size());
  const auto missing = lstat(dir_ / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "lstat " + (dir_ / "none").string() + ": no such file or directory");
}

TEST_F(FsTest, MakeDirsGivesParentsTheirOwnMode) {
  ::umask(0);
  // The mask is 0 here, so both modes land exactly as passed, and 0750 on p can only come from the
  // third argument.
  ASSERT_TRUE(makeDirs(dir_ / "p" / "q", 0700, 0750));
  EXPECT_EQ(mode(dir_ / "p"), 0750u);
  EXPECT_EQ(mode(dir_ / "p" / "q"), 0700u);
}

// The walk lists a directory before its entries, names in byte order, links
// as themselves (a linked directory is not entered), and goes on past a
// directory it cannot list.
TEST_F(FsTest, WalkGoesDepthFirstInByteOrderWithoutFollowingLinks) {
  stdfs::create_directories(dir_ / "b" / "inner");
  put(dir_ / "b" / "inner" / "z", "z");
  put(dir_ / "B", "B");
  put(dir_ / "a.txt", "a");
  stdfs::create_directory_symlink(dir_ / "b", dir_ / "c-link");
  stdfs::create_directory(dir_ / "closed");
  // Written before the permissions are taken away, as an ordinary user could not create it
  // afterwards.
  put(dir_ / "closed" / "hidden", "h");
  ::chmod((dir_ / "closed").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root lists any directory

  std::vector<std::string> got;
  // The permissions of closed come back right after this walk, so that TearDown() can remove what
  // is inside.
  walk(dir_, [&](const stdfs::path& p, const Result<FileInfo>& info) {
    const std::string rel = p == dir_ ? "." : p.lexically_relative(dir_).string();
    // One suffix per entry records its kind or its failure, and the list comparison then covers
    // order and kind together.
    got.push_back(rel + (info ? (info->isSymlink ? " link" : info->isDirectory ? " dir" : "") : " error"));
  });
  ::chmod((dir_ / "closed").c_str(), 0700);
  // c-link comes before closed because the hyphen (0x2D) sorts below l (0x6C). The linked b is not
  // walked a second time.
  std::vector<std::string> want = {". dir", "B", "a.txt", "b dir", "b/inner dir", "b/inner/z", "c-link link"};
  if (root) {
    want.insert(want.end(), {"closed dir", "closed/hidden"});
  } else {
    want.push_back("closed error");
  }
  EXPECT_EQ(got, want);

  std::vector<std::string> single;
  // A root that is a plain file is visited once as itself, and a missing root once with its lstat
  // error, as walk() has no return value to report it through.
  walk(dir_ / "a.txt", [&](const stdfs::path& p, const Result<FileInfo>& info) {
    single.push_back(p.string() + (info ? "" : " " + info.error().message()));
  });
  walk(dir_ / "none", [&](const stdfs::path& p, const Result<FileInfo>& info) {
    single.push_back(p.string() + (info ? "" : " " + info.error().message()));
  });
  const std::string none = (dir_ / "none").string();
  EXPECT_EQ(single, (std::vector<std::string>{(dir_ / "a.txt").string(),
                                              none + " lstat " + none + ": no such file or directory"}));
}

TEST_F(FsTest, MakeUniqueDirGivesEachCallItsOwnPrivateDirectoryAndRemoveAllTakesItAway) {
  auto first = makeUniqueDir(dir_, "run-");
  auto second = makeUniqueDir(dir_, "run-");
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(second) << second.error().message();
  // The prefix is the same for both calls, so the difference must come from the generated ending.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), dir_);
  EXPECT_TRUE(first->filename().string().starts_with("run-"));
  EXPECT_EQ(mode(*first), 0700u);

  // A file and a subdirectory make the tree non-empty, which a plain directory removal would
  // refuse.
  put(*first / "code.py", "x");
  stdfs::create_directory(*first / "sub");
  ASSERT_TRUE(removeAll(*first));
  EXPECT_FALSE(stdfs::exists(*first));
  EXPECT_TRUE(removeAll(*first)) << "a missing directory is no error";

  const auto missingParent = makeUniqueDir(dir_ / "none", "run-");
  ASSERT_FALSE(missingParent);
  // When creation fails no name was chosen, so the message shows the template with its X
  // characters.
  EXPECT_EQ(missingParent.error().message(),
            "mkdir " + (dir_ / "none" / "run-XXXXXX").string() + ": no such file or directory");
}

TEST(Executable, PathIsThisTestBinary) {
  auto p = executablePath();
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_TRUE(p->is_absolute());
  // The name is that of the built test program, so renaming the build target means changing it
  // here too.
  EXPECT_EQ(p->filename(), "orbilune_platform_fs_test");
  EXPECT_TRUE(stdfs::exists(*p));
  auto d = executableDir();
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, p->parent_path());
}

}  // namespace
}  // namespace orbilune::platform::fs
