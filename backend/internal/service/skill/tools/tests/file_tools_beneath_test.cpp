// The file tools reach every path by handle beneath their root: links that
// stay inside work, and a directory swapped for a link while the tools run
// leads none of them outside.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "internal/service/skill/tools/edit_file_tool.h"
#include "internal/service/skill/tools/file_reader_skill.h"
#include "internal/service/skill/tools/file_writer_skill.h"
#include "internal/service/skill/tools/search_file_tool.h"
#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill::tools {
namespace {

namespace fs = std::filesystem;
using platform::Value;
using service::testing::TempDir;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Relative and absolute links, to a file or a directory, that resolve
// inside the root serve every file tool as the file itself would.
TEST(FileToolsBeneath, LinksThatStayInsideTheRootStillWork) {
  TempDir tmp;
  const fs::path root = fs::canonical(tmp.path()) / "root";
  tmp.write("root/notes/a.txt", "alpha\n");
  fs::create_symlink("notes/a.txt", root / "rel-file");
  fs::create_symlink(root / "notes" / "a.txt", root / "abs-file");
  fs::create_directory_symlink("notes", root / "rel-dir");
  fs::create_directory_symlink(root / "notes", root / "abs-dir");
  const auto& ctx = bg();

  for (const char* path : {"rel-file", "abs-file", "rel-dir/a.txt", "abs-dir/a.txt"}) {
    const auto read = FileReaderSkill(thisProcess()).Read(ctx, root, {{"path", path}});
    ASSERT_TRUE(read) << path << ": " << read.error().message();
    EXPECT_EQ(*read->find("content"), Value("alpha\n")) << path;
    EXPECT_EQ(*read->find("path"), Value((root / path).string())) << path;
  }
  for (const char* dir : {"rel-dir", "abs-dir"}) {
    const auto listed = FileReaderSkill(thisProcess()).ListDir(ctx, root, {{"dir", dir}});
    ASSERT_TRUE(listed) << dir << ": " << listed.error().message();
    EXPECT_EQ(*listed->find("entries"), Value(Value::List{Value::Map{{"name", "a.txt"}, {"is_dir", false}, {"size", int64_t{6}}}}));
  }

  // Written through the linked directories, edited through the linked files.
  for (const char* dir : {"rel-dir", "abs-dir"}) {
    const auto wrote = FileWriterSkill(thisProcess()).Execute(ctx, root, {{"filename", std::string(dir) + "/w.txt"}, {"content", dir}});
    ASSERT_TRUE(wrote);
    EXPECT_EQ(*wrote->find("success"), Value(true)) << dir << ": " << platform::formatV(*wrote);
    EXPECT_EQ(readAll(root / "notes" / "w.txt"), dir);
  }
  for (const char* link : {"rel-file", "abs-file"}) {
    const auto edited = EditFileTool(thisProcess()).Execute(ctx, root, {{"file_path", link}, {"target_content", "alpha"}, {"replace_content", "alpha"}});
    ASSERT_TRUE(edited);
    EXPECT_EQ(*edited->find("success"), Value(true)) << link << ": " << platform::formatV(*edited);
    EXPECT_TRUE(fs::is_symlink(root / link)) << "the link stays, the file behind it is written";
  }

  const auto found = SearchFileTool(thisProcess()).Execute(ctx, root, {{"search_dir", "."}, {"keyword", "alpha"}});
  ASSERT_TRUE(found);
  std::vector<std::string> files;
  for (const auto& m : *found->find("matches")->asList()) files.push_back(*m.find("file_path")->getString());
  EXPECT_EQ(files, (std::vector<std::string>{(root / "abs-file").string(), (root / "notes/a.txt").string(),
                                             (root / "rel-file").string()}));
  const auto inLinkedDir = SearchFileTool(thisProcess()).Execute(ctx, root, {{"search_dir", "abs-dir"}, {"keyword", "alpha"}});
  ASSERT_TRUE(inLinkedDir);
  EXPECT_EQ(*inLinkedDir->find("total_count"), Value(int64_t{1}));
}

// A peer task swaps a directory of the root with a link to a folder
// outside (RENAME_EXCHANGE, so one name is always the directory and the
// other the link) as fast as it can, while reads, writes, edits and
// searches go through the swapping name. (Checking a path and then opening
// it by name read the outside folder about a quarter of the time.)
TEST(FileToolsBeneath, ADirectorySwappedForALinkNeverLeadsOutside) {
  TempDir tmp;
  const fs::path top = fs::canonical(tmp.path());
  const fs::path root = top / "root";
  const fs::path outside = top / "outside";
  tmp.write("root/d/f.txt", "inside");
  tmp.write("outside/f.txt", "SECRET");
  fs::create_directory_symlink(outside, root / "l");
  const auto& ctx = bg();

  std::atomic<bool> stop = false;
  std::atomic<int64_t> swaps = 0;
  std::thread swapper([&] {
    while (!stop.load()) {
      if (::renameat2(AT_FDCWD, (root / "d").c_str(), AT_FDCWD, (root / "l").c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });

  constexpr int kRounds = 2000;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int rounds = 0, insideReads = 0;
  std::vector<std::string> seen;  // what escaped, for the failure message
  for (; rounds < kRounds && std::chrono::steady_clock::now() < until; ++rounds) {
    if (const auto read = FileReaderSkill(thisProcess()).Read(ctx, root, {{"path", "d/f.txt"}})) {
      const std::string content = *read->find("content")->getString();
      insideReads += content == "inside";
      if (content != "inside") seen.push_back("read " + content);
    }
    (void)FileWriterSkill(thisProcess()).Execute(ctx, root, {{"filename", "d/w.txt"}, {"content", "written"}});
    (void)EditFileTool(thisProcess()).Execute(ctx, root, {{"file_path", "d/f.txt"}, {"target_content", "SECRET"}, {"replace_content", "PWNED"}});
    for (const char* dir : {"d", "."}) {
      // Refused (the name was the link) or nothing found.
      const auto found = SearchFileTool(thisProcess()).Execute(ctx, root, {{"search_dir", dir}, {"keyword", "SECRET"}});
      const Value* total = found ? found->find("total_count") : nullptr;
      if (total && *total != Value(int64_t{0})) seen.push_back(std::string("search ") + dir);
    }
  }
  stop = true;
  swapper.join();

  EXPECT_EQ(seen.size(), 0u) << (seen.empty() ? "" : seen.front());
  EXPECT_EQ(namesIn(outside), std::vector<std::string>{"f.txt"}) << "nothing written outside";
  EXPECT_EQ(readAll(outside / "f.txt"), "SECRET");
  // The race really ran: the name changed under the tools many times, and
  // the reads that met the directory still worked.
  EXPECT_GT(swaps.load(), rounds);
  EXPECT_GT(insideReads, 0);
  EXPECT_GT(rounds, 100);
}

}  // namespace
}  // namespace orbilune::service::skill::tools
