/*
 * Builds a small file tree for each test, runs search_file on it and checks the matches, their
 * order, total_count and the failure answers. The search root is a subdirectory of the temporary
 * directory, so a test can also place files beside it, outside the permitted area. Failures are
 * expected inside the answer map as success false with an error text, so the run helper counts an
 * error value as a test failure. The listed helper turns the absolute paths of an answer back into
 * names relative to the root.
 */
#include "internal/service/skill/tools/search_file_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill::tools {
namespace {

namespace fs = std::filesystem;
using platform::Value;
using service::testing::TempDir;

class SearchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolves links in the temporary path first, because the tests compare paths as text; a
    // temporary directory reached through a link could otherwise differ from the paths in the
    // answers.
    top_ = fs::canonical(tmp_.path());
    root_ = top_ / "root";
    fs::create_directories(root_);
  }
  // The default tool has no root of its own; a test may pass one that does. EXPECT is used since
  // ASSERT cannot return from a function with a result, so after an error value the caller gets a
  // null Value.
  Value run(Value::Map params, const SearchFileTool& tool = SearchFileTool(thisProcess())) const {
    const auto got = tool.Execute(bg(), root_, params);
    EXPECT_TRUE(got) << "search_file answers no error value";
    return got ? *got : Value();
  }
  // The file_path of every match, relative to the root.
  std::vector<std::string> listed(const Value& answer) const {
    std::vector<std::string> out;
    const Value* matches = answer.find("matches");
    // "matches" is null, not an empty list, when nothing was found, and that reads as no names.
    if (matches == nullptr || matches->asList() == nullptr) return out;
    for (const auto& m : *matches->asList()) {
      // lexically_relative works on the text alone and follows no links, so a matched link shows
      // up under its own name, not its target's.
      out.push_back(fs::path(*m.find("file_path")->getString()).lexically_relative(root_).string());
    }
    return out;
  }
  static int64_t total(const Value& answer) { return *answer.find("total_count")->getInt(); }

  TempDir tmp_;
  fs::path top_, root_;
};

TEST_F(SearchFileTest, ListsFiftyByDefaultButCountsEveryMatch) {
  // The zero-padded numbers make byte order equal numeric order, so f000.txt is the first match.
  // other.txt lacks the word and must not raise the count above 120.
  for (int i = 0; i < 120; ++i) tmp_.write(platform::sprintf("root/docs/f%03d.txt", i), "x\nneedle here\n");
  tmp_.write("root/docs/other.txt", "nothing");
  // Zero, a negative number and the float 7.0 fall back to the default of 50; the integer 7 is
  // obeyed, and 500 is bounded only by the 120 files. total_count stays 120 throughout, whatever
  // the limit cuts off.
  const struct {
    Value maxResults;  // null: not given
    size_t listed;
  } cases[] = {{Value(), 50}, {Value(int64_t{0}), 50}, {Value(int64_t{-3}), 50}, {Value(7.0), 50},
               {Value(int64_t{7}), 7}, {Value(int64_t{500}), 120}};
  for (const auto& c : cases) {
    Value::Map params{{"search_dir", "docs"}, {"keyword", "NEEDLE"}};
    if (!c.maxResults.isNull()) params.emplace("max_results", c.maxResults);
    const Value got = run(params);
    EXPECT_EQ(*got.find("success"), Value(true));
    EXPECT_EQ(total(got), 120) << platform::formatV(c.maxResults);
    const auto names = listed(got);
    ASSERT_EQ(names.size(), c.listed) << platform::formatV(c.maxResults);
    EXPECT_EQ(names.front(), "docs/f000.txt");
  }
  const Value first = run({{"search_dir", "docs"}, {"keyword", "needle"}, {"max_results", int64_t{1}}});
  // The line number counts from 1. The size is that of the whole file: "x\n" is 2 bytes and
  // "needle here\n" 12, making 14.
  EXPECT_EQ(*first.find("matches"),
            Value(Value::List{Value::Map{{"file_path", (root_ / "docs" / "f000.txt").string()},
                                         {"file_name", "f000.txt"},
                                         {"line_number", int64_t{2}},
                                         {"match_line", "needle here"},
                                         {"file_size", int64_t{14}}}}));
}

TEST_F(SearchFileTest, ExtensionFilterFoldsCaseAndNeedsItsDot) {
  tmp_.write("root/a.md", "t");
  tmp_.write("root/b.MD", "t");
  tmp_.write("root/c.txt", "t");
  tmp_.write("root/d.tar.md", "t");
  tmp_.write("root/md", "t");
  // Only the last extension counts, so d.tar.md matches ".md". "md" without its dot matches
  // nothing, not even the file named md, and an empty extension means no filter.
  const struct {
    std::string extension;
    std::vector<std::string> want;
  } cases[] = {
      {".MD", {"a.md", "b.MD", "d.tar.md"}},
      {".md", {"a.md", "b.MD", "d.tar.md"}},
      {"md", {}},
      {"", {"a.md", "b.MD", "c.txt", "d.tar.md", "md"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listed(run({{"search_dir", "."}, {"file_extension", c.extension}})), c.want) << c.extension;
  }
}

// The first matching line of each file, with the regex winning over the
// keyword and letter case folded unless asked otherwise.
TEST_F(SearchFileTest, FindsTheFirstMatchingLineByKeywordOrRegex) {
  tmp_.write("root/a.txt", "one\nTwo Words\ntwo words\n");
  // A non-ASCII capital, so that case folding is tested beyond A to Z.
  tmp_.write("root/b.txt", "ÄRGER\n");
  const struct {
    Value::Map params;
    std::vector<std::pair<int64_t, std::string>> want;  // line number and text per listed file
  } cases[] = {
      {{{"keyword", "two"}}, {{2, "Two Words"}}},
      {{{"keyword", "two"}, {"case_sensitive", true}}, {{3, "two words"}}},
      {{{"keyword", "ärger"}}, {{1, "ÄRGER"}}},
      {{{"regex", "^t\\w+ w"}}, {{2, "Two Words"}}},
      {{{"regex", "^t\\w+ w"}, {"case_sensitive", true}}, {{3, "two words"}}},
      {{{"regex", "^one$"}, {"keyword", "nothing like it"}}, {{1, "one"}}},
      {{{"keyword", "absent"}}, {}},
      {{}, {{0, ""}, {0, ""}}},
  };
  for (const auto& c : cases) {
    Value::Map params = c.params;
    params.emplace("search_dir", ".");
    const Value got = run(params);
    std::vector<std::pair<int64_t, std::string>> lines;
    if (const auto* matches = got.find("matches")->asList()) {
      for (const auto& m : *matches) {
        lines.emplace_back(*m.find("line_number")->getInt(), *m.find("match_line")->getString());
      }
    }
    EXPECT_EQ(lines, c.want) << platform::formatV(Value(c.params));
    // The total counts files, not lines: "two" occurs on two lines of a.txt but adds 1.
    EXPECT_EQ(total(got), static_cast<int64_t>(c.want.size()));
  }
}

TEST_F(SearchFileTest, WalksInByteOrderAndSearchesAFileNamedAsTheDirectory) {
  tmp_.write("root/b/z.txt", "k");
  tmp_.write("root/B.txt", "k");
  tmp_.write("root/a.txt", "k");
  // Uppercase "B" is 0x42 and sorts before "a" at 0x61; a case-blind order would put a.txt first.
  EXPECT_EQ(listed(run({{"search_dir", "."}, {"keyword", "k"}})),
            (std::vector<std::string>{"B.txt", "a.txt", "b/z.txt"}));
  EXPECT_EQ(listed(run({{"search_dir", "b/z.txt"}, {"keyword", "k"}})), (std::vector<std::string>{"b/z.txt"}));
}

TEST_F(SearchFileTest, AMissingDirectoryFindsNothing) {
  // A directory that does not exist is a successful search with null matches, as long as it lies
  // inside the root.
  EXPECT_EQ(run({{"search_dir", "gone"}, {"keyword", "x"}}),
            Value(Value::Map{{"success", true}, {"matches", Value()}, {"total_count", int64_t{0}}}));
}

TEST_F(SearchFileTest, FailuresAnswerSuccessFalse) {
  const auto failed = [](std::string message) {
    return Value(Value::Map{{"success", false}, {"error", std::move(message)}});
  };
  EXPECT_EQ(run({}), failed("缺少search_dir参数"));
  // Folding case puts "(?i)" in front of the pattern, and the error quotes the pattern with that
  // prefix.
  EXPECT_EQ(run({{"search_dir", "."}, {"regex", "("}}),
            failed("正则表达式错误: error parsing regexp: missing closing ): `(?i)(`"));
  EXPECT_EQ(run({{"search_dir", "."}, {"regex", "a**"}, {"case_sensitive", true}}),
            failed("正则表达式错误: error parsing regexp: invalid nested repetition operator: `**`"));
}

// The search keeps to its root: a directory outside is refused, a link to a
// file outside is skipped, and a linked directory is never entered.
TEST_F(SearchFileTest, NothingOutsideTheRootIsRead) {
  const fs::path secret = tmp_.write("outside/secret.txt", "token");
  tmp_.write("root/inside.txt", "token");
  fs::create_symlink(secret, root_ / "a-link-out.txt");
  fs::create_symlink(root_ / "inside.txt", root_ / "b-link-in.txt");
  fs::create_directory_symlink(top_ / "outside", root_ / "c-dir-out");
  const auto failed = Value(Value::Map{{"success", false}, {"error", "访问被拒绝：路径超出允许目录"}});

  // The link to a file inside the root is a match of its own, so the same content appears twice.
  EXPECT_EQ(listed(run({{"search_dir", "."}, {"keyword", "token"}})),
            (std::vector<std::string>{"b-link-in.txt", "inside.txt"}));
  // "../rootX" shares its leading text with the root, so a plain comparison of path prefixes would
  // let it in; it also does not exist, yet it is refused instead of finding nothing.
  // a-link-out.txt is skipped during a walk but refused when named directly.
  const std::vector<std::string> dirs = {"../outside", secret.string(), "c-dir-out", "a-link-out.txt", "../rootX"};
  for (const std::string& dir : dirs) {
    EXPECT_EQ(run({{"search_dir", dir}, {"keyword", "token"}}), failed) << dir;
  }
  // This tool has a root of its own, narrower than the one passed to Execute. "." resolves to
  // root_, which lies above "sub", so the narrower root decides.
  const SearchFileTool confined(root_ / "sub", thisProcess());
  EXPECT_EQ(run({{"search_dir", "."}}, confined), failed);
}

}  // namespace
}  // namespace orbilune::service::skill::tools
