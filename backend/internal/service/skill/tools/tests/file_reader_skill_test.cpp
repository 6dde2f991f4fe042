/*
 * Checks reading and listing files beneath a root directory, against a real tree in a temporary
 * directory. The fixture lays out files inside the root, next to it and above it, plus a link that
 * leads out, so a refused path points at something that does exist. Successful calls answer a map
 * with the resolved path. Bad parameters, paths outside the root and file system failures come
 * back as error values whose exact text is compared.
 */
#include "internal/service/skill/tools/file_reader_skill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"

namespace orbilune::service::skill::tools {
namespace {

namespace fs = std::filesystem;
using platform::Value;
using service::testing::TempDir;

class FileReaderTest : public ::testing::Test {
 protected:
  // The top is made canonical because answers and error texts contain resolved paths. If the
  // temporary directory were itself reached through a link, the comparisons would fail. The link
  // is created after the writes, since it needs the root directory to exist.
  void SetUp() override {
    top_ = fs::canonical(tmp_.path());
    root_ = top_ / "root";
    tmp_.write("root/notes/a.txt", "hello\n");
    tmp_.write("rootX/secret", "sibling");
    tmp_.write("x", "above");
    fs::create_symlink(top_ / "x", root_ / "link-out");
  }
  // The parameters of a call rooted at root_ (the root goes beside them).
  static Value::Map in(Value::Map params) { return params; }

  TempDir tmp_;
  fs::path top_, root_;
  FileReaderSkill reader_{thisProcess()};
};

TEST_F(FileReaderTest, ReadAnswersTheResolvedPathContentAndSize) {
  // All three spellings have to give one answer. For example ./notes/../notes/a.txt reduces to
  // notes/a.txt, and the path in the answer is the absolute one, not the text that was passed in.
  // The size counts the newline: five letters and one line end make 6.
  const std::vector<std::string> paths = {"notes/a.txt", "./notes/../notes/a.txt", (root_ / "notes/a.txt").string()};
  for (const std::string& path : paths) {
    const auto got = reader_.Read(bg(), root_, in({{"path", path}}));
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, Value(Value::Map{{"path", (root_ / "notes/a.txt").string()},
                                     {"content", "hello\n"},
                                     {"size", int64_t{6}}}))
        << path;
  }
}

// Climbing out, a sibling that merely shares the root's name, an absolute
// path elsewhere and a link inside that leads out are all refused.
TEST_F(FileReaderTest, PathsOutsideTheRootAreRefused) {
  // Each target exists, so a refusal cannot be mistaken for a missing file. For example
  // notes/../../x goes down one level and up two, which lands on the file x above the root. The
  // rootX case would pass a plain text prefix comparison against root.
  const std::string paths[] = {"../x", "../rootX/secret", (top_ / "rootX" / "secret").string(), "link-out",
                               "notes/../../x"};
  for (const auto& path : paths) {
    const auto read = reader_.Read(bg(), root_, in({{"path", path}}));
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().message(), "access denied: path outside workspace") << path;
  }
  // Listing keeps the same boundary as reading and refuses with the same text.
  const auto list = reader_.ListDir(bg(), root_, in({{"dir", "../rootX"}}));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(), "access denied: path outside workspace");
}

TEST_F(FileReaderTest, ReadFailuresAreErrorValues) {
  // An empty path and a path of the wrong type count as missing. The file system failures name the
  // operation that failed: opening for a file that is not there, reading for a directory, which
  // can be opened but not read as a file.
  const struct {
    Value::Map params;
    std::string message;
  } cases[] = {
      {in({}), "missing 'path' parameter"},
      {in({{"path", ""}}), "missing 'path' parameter"},
      {in({{"path", int64_t{1}}}), "missing 'path' parameter"},
      {in({{"path", "none.txt"}}),
       "readFile(\"" + (root_ / "none.txt").string() + "\"): open " + (root_ / "none.txt").string() +
           ": no such file or directory"},
      {in({{"path", "notes"}}),
       "readFile(\"" + (root_ / "notes").string() + "\"): read " + (root_ / "notes").string() + ": is a directory"},
  };
  for (const auto& c : cases) {
    const auto got = reader_.Read(bg(), root_, c.params);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.message);
  }
}

TEST_F(FileReaderTest, ListDirGivesEntriesByNameAndNullForAnEmptyDirectory) {
  // The capital letter puts B.md first, because names sort by byte value and upper case comes
  // before lower case.
  tmp_.write("root/B.md", "12345");
  tmp_.mkdir("root/empty");
  const auto got = reader_.ListDir(bg(), root_, in({}));
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got->find("dir"), Value(root_.string()));
  const auto& entries = *got->find("entries")->asList();
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(*e.find("name")->getString());
  EXPECT_EQ(names, (std::vector<std::string>{"B.md", "empty", "link-out", "notes"}));
  // Only the plain file is compared as a whole map. A directory's size varies between file
  // systems, so for it just the flag is checked.
  EXPECT_EQ(entries[0], Value(Value::Map{{"name", "B.md"}, {"is_dir", false}, {"size", int64_t{5}}}));
  EXPECT_EQ(*entries[1].find("is_dir"), Value(true));
  EXPECT_EQ(*entries[2].find("is_dir"), Value(false)) << "a link is not followed";

  // An empty directory gives a null value for entries, not an empty list, so callers must expect
  // both forms.
  const auto empty = reader_.ListDir(bg(), root_, in({{"dir", "empty"}}));
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(*empty, Value(Value::Map{{"dir", (root_ / "empty").string()}, {"entries", Value()}}));

  const auto missing = reader_.ListDir(bg(), root_, in({{"dir", "gone"}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "readDir(\"" + (root_ / "gone").string() + "\"): open " +
                                           (root_ / "gone").string() + ": no such file or directory");
}

}  // namespace
}  // namespace orbilune::service::skill::tools
