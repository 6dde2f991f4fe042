/*
 * Runs Beneath against real files: each test lays out files, links and FIFOs under a fresh
 * temporary root, opens that root and compares what reads, writes, directory creation and walks
 * give back. The sibling directory out holds a file that paths and links try to reach, which
 * separates an Escape from an ordinary failure. Expected messages are built from root_, so most
 * tests check the reported path together with the outcome.
 */
#include "pkg/platform/fs/beneath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pkg/platform/os_error.h"

namespace orbilune::platform::fs {
namespace {

namespace stdfs = std::filesystem;

// top/root is the directory walked beneath; top/out lies beside it.
class BeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "beneath-test-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X characters in place, which is why the template
    // is a mutable string.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // Resolved because the tests compare root_ with real paths; a temporary directory that is
    // itself reached through a link would make those comparisons fail.
    top_ = stdfs::canonical(tmpl);
    root_ = top_ / "root";
    // The mask belongs to the whole process, so it is pinned for predictable modes here and put
    // back in TearDown().
    oldMask_ = ::umask(022);
    put("root/a/file.txt", "inside");
    put("out/secret.txt", "secret");
  }
  void TearDown() override {
    ::umask(oldMask_);
    stdfs::remove_all(top_);
  }

  // Makes missing parents first, so a test can name a nested file directly. The stream is a
  // temporary: it is flushed and closed when the statement ends.
  void put(const std::string& rel, const std::string& bytes) {
    stdfs::create_directories((top_ / rel).parent_path());
    std::ofstream(top_ / rel, std::ios::binary) << bytes;
  }
  std::string text(const stdfs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Beneath root() const {
    auto opened = Beneath::open(root_);
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(opened) << opened.error().message();
    return std::move(*opened);
  }
  static unsigned mode(const stdfs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }

  stdfs::path top_, root_;
  mode_t oldMask_ = 022;
};

// A read of a file someone else names takes only a regular file within
// the cap, judged by what was opened; a link keeps to the root as ever.
TEST_F(BeneathTest, ReadRegularFileTakesOnlyARegularFileWithinTheCap) {
  // With the cap at 4, four.txt fits exactly and five.txt is one byte over, which pins the limit
  // as inclusive.
  put("root/four.txt", "1234");
  put("root/five.txt", "12345");
  // No writer ever opens this FIFO, so an ordinary blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  stdfs::create_symlink("four.txt", root_ / "to-four");
  // The absolute target lies outside the root, so the expected failure is an Escape and not the
  // "not a regular file" that a device would otherwise earn.
  stdfs::create_symlink("/dev/zero", root_ / "zero");
  const Beneath b = root();
  const struct {
    std::string rel;
    std::string want;  // the content, or the error's text
  } cases[] = {
      {"four.txt", "1234"},
      {"to-four", "1234"},
      {"five.txt", "read " + (root_ / "five.txt").string() + ": file too large"},
      {"a", "read " + (root_ / "a").string() + ": not a regular file"},
      {"", "read " + root_.string() + ": not a regular file"},
      {"fifo", "read " + (root_ / "fifo").string() + ": not a regular file"},
  };
  for (const auto& c : cases) {
    const auto got = b.readRegularFile(c.rel, 4);
    // One column serves both outcomes. The empty name stands for the root itself, so its message
    // carries the root's path with nothing appended.
    EXPECT_EQ(got ? *got : got.error().message(), c.want) << c.rel;
  }
  EXPECT_NE(as<Escape>(b.readRegularFile("zero", 4).error()), nullptr);
  EXPECT_TRUE(isNotExist(b.readRegularFile("none.txt", 4).error()));
}

// Links that stay below the root work, whether their target is relative,
// absolute, a chain or a climb that comes back in; every other way out is
// an Escape, and a loop ends at the hop limit.
TEST_F(BeneathTest, LinksAreFollowedOnlyWhileTheyStayBelow) {
  stdfs::create_symlink("a/file.txt", root_ / "rel");
  stdfs::create_symlink(root_ / "a" / "file.txt", root_ / "abs");
  stdfs::create_directory_symlink("a", root_ / "dir-rel");
  stdfs::create_directory_symlink(root_ / "a", root_ / "dir-abs");
  stdfs::create_symlink("rel", root_ / "chain");
  // Leaves root for top and comes straight back in, so the end point counts and not the step
  // outside.
  stdfs::create_symlink("../root/a/file.txt", root_ / "climb-back");
  // Relative targets start at the directory holding the link: from root/a, ../file.txt is
  // root/file.txt. That file gets its own text, "top file", so a wrong starting point cannot pass
  // unnoticed.
  stdfs::create_symlink("../file.txt", root_ / "a" / "up-one");
  stdfs::create_symlink(top_ / "out" / "secret.txt", root_ / "abs-out");
  stdfs::create_symlink("../out/secret.txt", root_ / "rel-out");
  stdfs::create_directory_symlink(top_ / "out", root_ / "dir-out");
  stdfs::create_symlink("/", root_ / "slash");
  // The two links point at each other, so following them never reaches a file.
  stdfs::create_symlink("loop-b", root_ / "loop-a");
  stdfs::create_symlink("loop-a", root_ / "loop-b");
  put("root/file.txt", "top file");
  const Beneath b = root();
  const struct {
    std::string rel;
    std::string want;  // the content, or "escape" / "loop"
  } cases[] = {
      {"a/file.txt", "inside"},         {"./a//file.txt", "inside"},      {"rel", "inside"},
      {"abs", "inside"},                {"dir-rel/file.txt", "inside"},   {"dir-abs/file.txt", "inside"},
      {"chain", "inside"},              {"climb-back", "inside"},         {"a/up-one", "top file"},
      {"a/../a/file.txt", "inside"},    {"abs-out", "escape"},            {"rel-out", "escape"},
      {"dir-out/secret.txt", "escape"}, {"slash", "escape"},              {"../out/secret.txt", "escape"},
      {"a/../../out/secret.txt", "escape"}, {"loop-a", "loop"},
  };
  for (const auto& c : cases) {
    const auto got = b.readFile(c.rel);
    if (c.want == "escape") {
      ASSERT_FALSE(got) << c.rel;
      EXPECT_NE(as<Escape>(got.error()), nullptr) << c.rel << ": " << got.error().message();
    } else if (c.want == "loop") {
      ASSERT_FALSE(got) << c.rel;
      // The message names loop-a, the link that was asked for, although the chain also passes
      // through loop-b.
      EXPECT_EQ(got.error().message(), "open " + (root_ / "loop-a").string() + ": too many levels of symbolic links");
    } else {
      ASSERT_TRUE(got) << c.rel << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.rel;
    }
  }
  // The Escape records the link that led out, dir-out, rather than the whole requested path, and
  // where that link pointed.
  EXPECT_EQ(as<Escape>(b.readFile("dir-out/secret.txt").error())->path, (root_ / "dir-out").string());
  EXPECT_EQ(as<Escape>(b.readFile("dir-out/secret.txt").error())->target, (top_ / "out").string());
}

// Failures name the real path as far as it was walked and the rest as given.
TEST_F(BeneathTest, ReadFailuresNameTheRealPath) {
  stdfs::create_directory_symlink("a", root_ / "to-a");
  const Beneath b = root();
  // In to-a/none/x the link has been walked and shows as a, while none/x was not reached and stays
  // as written.
  const struct {
    std::string rel;
    std::string message;
  } cases[] = {
      {"none.txt", "open " + (root_ / "none.txt").string() + ": no such file or directory"},
      {"to-a/none/x", "open " + (root_ / "a/none/x").string() + ": no such file or directory"},
      {"a", "read " + (root_ / "a").string() + ": is a directory"},
      {"a/file.txt/x", "open " + (root_ / "a/file.txt/x").string() + ": not a directory"},
  };
  for (const auto& c : cases) {
    const auto got = b.readFile(c.rel);
    ASSERT_FALSE(got) << c.rel;
    EXPECT_EQ(got.error().message(), c.message);
  }
  EXPECT_TRUE(isNotExist(b.readFile("none.txt").error()));
  // A plain file is refused with the listing operation's name, readdirent, not with open.
  EXPECT_EQ(b.openDir("a/file.txt").error().message(), "readdirent " + (root_ / "a/file.txt").string() + ": not a directory");
  // A directory reached through a link keeps to itself.
  auto a = b.openDir("to-a");
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(a->realPath(), root_ / "a");
  // The climb from a would still end inside root_, yet it is an Escape, because the directory
  // opened through to-a is now the limit.
  EXPECT_NE(as<Escape>(a->readFile("../file.txt").error()), nullptr);
}

TEST_F(BeneathTest, AFifoIsReadWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0644), 0);
  // A read end opened without waiting sees end of file at once when nobody writes, hence success
  // with empty content.
  const auto got = root().readFile("fifo");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "");
}

TEST_F(BeneathTest, WritesMakeParentsKeepModesAndTreatLinksByWhereTheyLead) {
  const Beneath b = root();
  // The 022 mask takes nothing from 0750, so the new parents show exactly the mode asked for.
  ASSERT_TRUE(b.writeFile("new/deeper/n.txt", "n", {.makeParents = 0750u}));
  EXPECT_EQ(text(root_ / "new/deeper/n.txt"), "n");
  EXPECT_EQ(mode(root_ / "new"), 0750u);
  EXPECT_EQ(mode(root_ / "new/deeper/n.txt"), 0644u);
  // Without makeParents the missing directory is an error and is not created silently.
  const auto noParents = b.writeFile("other/n.txt", "n", {});
  ASSERT_FALSE(noParents);
  EXPECT_TRUE(isNotExist(noParents.error())) << noParents.error().message();

  // 0600 differs from the 0644 of a new file, so the two writes below can tell a kept mode from a
  // reset one.
  stdfs::permissions(root_ / "a/file.txt", stdfs::perms(0600));
  ASSERT_TRUE(b.writeFile("a/file.txt", "kept", {}));
  EXPECT_EQ(mode(root_ / "a/file.txt"), 0600u);
  ASSERT_TRUE(b.writeFile("a/file.txt", "reset", {.keepMode = false}));
  EXPECT_EQ(mode(root_ / "a/file.txt"), 0644u);

  // A link to a file below is written through; a dangling one (below or
  // outside) is replaced; one to a file outside is refused and the file kept.
  stdfs::create_symlink(root_ / "a/file.txt", root_ / "to-file");
  stdfs::create_symlink("a/missing", root_ / "dangling-in");
  stdfs::create_symlink(top_ / "out" / "planted", root_ / "dangling-out");
  stdfs::create_symlink(top_ / "out" / "secret.txt", root_ / "to-secret");
  ASSERT_TRUE(b.writeFile("to-file", "through", {}));
  EXPECT_EQ(text(root_ / "a/file.txt"), "through");
  EXPECT_TRUE(stdfs::is_symlink(root_ / "to-file"));
  for (const char* name : {"dangling-in", "dangling-out"}) {
    ASSERT_TRUE(b.writeFile(name, "own", {})) << name;
    EXPECT_FALSE(stdfs::is_symlink(root_ / name)) << name;
    EXPECT_EQ(text(root_ / name), "own") << name;
  }
  // Replacing a dangling link must not create the file it pointed to, neither below the root nor
  // outside.
  EXPECT_FALSE(stdfs::exists(root_ / "a/missing"));
  EXPECT_FALSE(stdfs::exists(top_ / "out/planted"));
  const auto out = b.writeFile("to-secret", "x", {});
  ASSERT_FALSE(out);
  EXPECT_NE(as<Escape>(out.error()), nullptr);
  EXPECT_EQ(text(top_ / "out/secret.txt"), "secret");

  // The temporary file never stays behind, even when the move fails.
  const auto onDir = b.writeFile("a", "x", {});
  ASSERT_FALSE(onDir);
  // Only the start is compared, leaving the system's reason for refusing to rename over a
  // directory open.
  EXPECT_TRUE(onDir.error().message().starts_with("rename " + (root_ / "a").string() + ": ")) << onDir.error().message();
  for (const auto& e : stdfs::directory_iterator(root_)) EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
}

TEST_F(BeneathTest, MakeDirsRefusesALinkAnywhereWhenAskedTo) {
  stdfs::create_directory_symlink(top_ / "out", root_ / "linked");
  stdfs::create_directory_symlink("a", root_ / "inner");
  const Beneath b = root();
  // inner leads to a directory below the root and is refused just like linked: under Links::Refuse
  // the link itself counts, not its destination. Each is tried as the last component and as a
  // parent.
  for (const char* rel : {"linked", "linked/sub", "inner", "inner/sub"}) {
    const auto got = b.makeDirs(rel, 0755, Links::Refuse);
    ASSERT_FALSE(got) << rel;
    const LinkMet* met = as<LinkMet>(got.error());
    ASSERT_NE(met, nullptr) << rel << ": " << got.error().message();
    EXPECT_EQ(got.error().message(), met->path + " is a symbolic link");
  }
  // The refusal has to come before anything is made behind the link, in either target.
  EXPECT_FALSE(stdfs::exists(top_ / "out" / "sub"));
  EXPECT_FALSE(stdfs::exists(root_ / "a" / "sub"));
  auto made = b.makeDirs("x/y", 0755, Links::Refuse);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->realPath(), root_ / "x/y");
  EXPECT_TRUE(stdfs::is_directory(root_ / "x/y"));
  // The error names the file that blocks the way, not the z that was asked for.
  EXPECT_EQ(b.makeDirs("a/file.txt/z", 0755).error().message(),
            "mkdir " + (root_ / "a/file.txt").string() + ": not a directory");
}

TEST_F(BeneathTest, WalkVisitsInByteOrderAndNeverEntersALink) {
  put("root/B.txt", "b");
  put("root/a/z/deep.txt", "d");
  stdfs::create_directory_symlink(top_ / "out", root_ / "c-out");
  stdfs::create_symlink(top_ / "out" / "secret.txt", root_ / "d-secret");
  std::vector<std::string> seen;
  std::string linkRead;
  root().walk([&](const WalkEntry& e) {
    // A fatal assertion inside the lambda leaves only this callback; the walk and the test go on.
    ASSERT_TRUE(e.info()) << e.rel();
    // Directories are marked with a slash and links with @, so the one list checks order and kind
    // together.
    seen.push_back(e.rel() + (e.info()->isDirectory ? "/" : e.info()->isSymlink ? "@" : ""));
    if (e.name() == "deep.txt") {
      EXPECT_EQ(e.read().value_or("?"), "d");
    }
    if (e.name() == "d-secret") linkRead = e.read().error().message();
  });
  // Byte order puts B (0x42) before a (0x61). The root itself is not visited, and nothing below
  // c-out appears because a link is not entered.
  EXPECT_EQ(seen, (std::vector<std::string>{"B.txt", "a/", "a/file.txt", "a/z/", "a/z/deep.txt", "c-out@", "d-secret@"}));
  // Reading a link entry fails instead of following it, with the same system text that a loop
  // gives.
  EXPECT_EQ(linkRead, "open " + (root_ / "d-secret").string() + ": too many levels of symbolic links");
}

}  // namespace
}  // namespace orbilune::platform::fs
