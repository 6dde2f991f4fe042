/*
 * Exercises EditFileTool on real files in a temporary directory: edits by line number or by text,
 * the order of its checks, confinement to a root, and file permissions. The fixture creates a root
 * inside the temporary directory, which leaves room beside it for files that the tool must not
 * touch. Each call passes that root next to the parameters, and the answer is a result map for
 * successes and failures alike. The tests compare the map and then read the file again, because a
 * right answer alone does not prove a right write.
 */
#include "internal/service/skill/tools/edit_file_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"

namespace orbilune::service::skill::tools {
namespace {

namespace fs = std::filesystem;
using platform::Value;
using service::testing::TempDir;

class EditFileTest : public ::testing::Test {
 protected:
  // The temporary path is resolved first, so that messages expected from root_, such as the one
  // for a missing file, contain no symbolic link.
  void SetUp() override {
    top_ = fs::canonical(tmp_.path());
    root_ = top_ / "root";
    fs::create_directories(root_);
  }
  // The parameters of a call rooted at root_ (run hands the root beside them).
  static Value::Map in(Value::Map params) { return params; }
  // The default tool has no confinement directory of its own, so only root_ limits it. An error
  // value fails the test and is replaced by null.
  Value run(const Value::Map& params, const EditFileTool& tool = EditFileTool(thisProcess())) const {
    const auto got = tool.Execute(bg(), root_, params);
    EXPECT_TRUE(got) << "edit_file answers no error value";
    return got ? *got : Value();
  }
  // Builds the complete failure answer, so a comparison also fails if the tool adds other keys.
  static Value failed(std::string message) {
    return Value(Value::Map{{"success", false}, {"error", std::move(message)}});
  }

  TempDir tmp_;
  fs::path top_, root_;
};

// Each edit on a fresh file: the new text, lines_modified, and the file as
// written. line_number given as a double counts as absent.
TEST_F(EditFileTest, EditsReplaceDeleteAndInsertByLinesAndText) {
  const struct {
    const char* what;
    std::string before;
    Value::Map params;
    std::string after;
    // Edits by text count the occurrences, so removing "x" from "xaxbx" gives 3, and a text that
    // is not found gives 0. Edits by line give 1.
    int64_t modified;
  } cases[] = {
      {"delete line 3 keeps the final line feed", "a\nb\nc\n", {{"edit_type", "delete"}, {"line_number", int64_t{3}}},
       "a\nb\n", 1},
      {"delete line 4, the empty last one", "a\nb\nc\n", {{"edit_type", "delete"}, {"line_number", int64_t{4}}},
       "a\nb\nc", 1},
      {"a line number wins over the text", "a\nb\n",
       {{"edit_type", "delete"}, {"line_number", int64_t{1}}, {"target_content", "b"}}, "b\n", 1},
      {"delete every occurrence of a text", "xaxbx", {{"edit_type", "delete"}, {"target_content", "x"}}, "ab", 3},
      {"a double line number counts as absent", "a3b3",
       {{"edit_type", "delete"}, {"line_number", 3.0}, {"target_content", "3"}}, "ab", 2},
      {"replace counts non-overlapping occurrences", "aaaa", {{"target_content", "aa"}, {"replace_content", "b"}},
       "bb", 2},
      {"replace without replace_content removes", "a-b-c", {{"edit_type", "replace"}, {"target_content", "-"}}, "abc",
       2},
      {"replace with no occurrence writes the file unchanged", "abc",
       {{"target_content", "zz"}, {"replace_content", "y"}}, "abc", 0},
      {"insert as line 1", "a\nb", {{"edit_type", "insert"}, {"line_number", int64_t{1}}, {"replace_content", "new"}},
       "new\na\nb", 1},
      {"insert as line 2", "a\nb", {{"edit_type", "insert"}, {"line_number", int64_t{2}}, {"replace_content", "new"}},
       "a\nnew\nb", 1},
      {"insert at 0 appends after the empty last line", "a\nb\n",
       {{"edit_type", "insert"}, {"line_number", int64_t{0}}, {"replace_content", "new"}}, "a\nb\n\nnew", 1},
      {"insert at 99 appends", "a", {{"edit_type", "insert"}, {"line_number", int64_t{99}}, {"replace_content", "z"}},
       "a\nz", 1},
      {"insert with a double line number appends", "a\nb",
       {{"edit_type", "insert"}, {"line_number", 1.0}, {"replace_content", "z"}}, "a\nb\nz", 1},
      {"a carriage return stays part of its line", "a\r\nb\r\n",
       {{"edit_type", "delete"}, {"line_number", int64_t{1}}}, "b\r\n", 1},
  };
  for (const auto& c : cases) {
    const fs::path file = tmp_.write("root/f.txt", c.before);
    Value::Map params = in(c.params);
    // Added here because it is the same for every case; emplace would not replace a file_path that
    // a case had set itself.
    params.emplace("file_path", "f.txt");
    // The answer names the full path although the call gave a relative one. Cases without an
    // edit_type show that replace is the default.
    EXPECT_EQ(run(params), Value(Value::Map{{"success", true},
                                            {"file_path", file.string()},
                                            {"old_content", c.before},
                                            {"new_content", c.after},
                                            {"lines_modified", c.modified}}))
        << c.what;
    EXPECT_EQ(readAll(file), c.after) << c.what;
  }
}

TEST_F(EditFileTest, FailuresAnswerSuccessFalseInTheOrderTheChecksRun) {
  tmp_.write("root/abc.txt", "a\nb\nc\n");
  const std::string missing = (root_ / "none.txt").string();
  const struct {
    Value::Map params;
    Value want;
  } cases[] = {
      {in({}), failed("缺少file_path参数")},
      {in({{"file_path", 3.0}}), failed("缺少file_path参数")},
      {in({{"file_path", "abc.txt"}, {"edit_type", "delete"}, {"line_number", int64_t{5}}}), failed("行号5超出范围")},
      {in({{"file_path", "abc.txt"}, {"edit_type", "delete"}, {"line_number", 3.0}}),
       failed("delete模式需要target_content或line_number参数")},
      {in({{"file_path", "abc.txt"}}), failed("replace模式需要target_content参数")},
      {in({{"file_path", "abc.txt"}, {"edit_type", "append"}}), failed("不支持的编辑类型: append")},
      // The edit type is looked at only after the read.
      {in({{"file_path", "none.txt"}, {"edit_type", "append"}}),
       failed("读取文件失败: open " + missing + ": no such file or directory")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.params), c.want);
  }
  // One file serves all the cases, so this shows that no refused edit wrote to it.
  EXPECT_EQ(readAll(root_ / "abc.txt"), "a\nb\nc\n");
}

// The file is confined to its root: an absolute path elsewhere, a climb out
// and a link inside that leads out are refused, and the file keeps its bytes.
TEST_F(EditFileTest, TargetsOutsideTheRootAreRefused) {
  const fs::path outside = tmp_.write("outside/victim.txt", "keep me");
  fs::create_symlink(outside, root_ / "link");
  tmp_.write("rootX/f", "keep me");
  // The last path leads to a sibling whose name begins with the root's name. Comparing the paths
  // as plain strings would accept "rootX" as lying under "root", so the check has to respect whole
  // path components.
  const std::vector<std::string> paths = {outside.string(), "../outside/victim.txt", "link", "../rootX/f"};
  for (const std::string& path : paths) {
    EXPECT_EQ(run(in({{"file_path", path}, {"target_content", "keep"}, {"replace_content", "lost"}})),
              failed("访问被拒绝：路径超出允许目录"))
        << path;
  }
  // The refusal alone does not show that nothing was written, so the bytes are compared as well;
  // this also covers the attempt through the link.
  EXPECT_EQ(readAll(outside), "keep me");
  EXPECT_EQ(readAll(top_ / "rootX" / "f"), "keep me");

  // A tool built with a confinement directory also keeps to that one.
  tmp_.write("root/sub/f", "x");
  tmp_.write("root/other", "x");
  // The confinement directory narrows the root without replacing it as the base for relative
  // paths: "sub/f" is resolved from root_ and allowed, while "other" lies in the root but outside
  // sub.
  const EditFileTool confined(root_ / "sub", thisProcess());
  EXPECT_EQ(run(in({{"file_path", "other"}, {"target_content", "x"}}), confined), failed("访问被拒绝：路径超出允许目录"));
  EXPECT_EQ(*run(in({{"file_path", "sub/f"}, {"target_content", "x"}}), confined).find("success"), Value(true));
}

TEST_F(EditFileTest, AnEditedFileKeepsItsPermissions) {
  const fs::path script = tmp_.write("root/run.sh", "echo a\n");
  // The mode is set explicitly to one with execute bits, which a newly created file would not
  // normally have, so a write that replaced the file without copying its mode would show up.
  fs::permissions(script, fs::perms(0750));
  EXPECT_EQ(*run(in({{"file_path", "run.sh"}, {"target_content", "a"}, {"replace_content", "b"}})).find("success"),
            Value(true));
  EXPECT_EQ(readAll(script), "echo b\n");
  EXPECT_EQ(static_cast<unsigned>(fs::status(script).permissions()), 0750u);
}

}  // namespace
}  // namespace orbilune::service::skill::tools
