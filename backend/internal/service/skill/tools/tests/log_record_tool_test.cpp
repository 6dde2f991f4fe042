/*
 * Checks a tool that appends records to a log file named after the current local day. The first
 * test rebuilds the expected file text from the answers and compares it with the disk. The others
 * cover missing content, which is an error value and creates nothing, and unsuitable directories
 * or links, which give a normal answer with recorded false. The tests use the real clock, so
 * timestamps are taken from each answer instead of being fixed.
 */
#include "internal/service/skill/tools/log_record_tool.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/text.h"

namespace orbilune::service::skill::tools {
namespace {

namespace fs = std::filesystem;
using platform::Value;

// Owns a private directory for one test and removes it on destruction. mkdtemp writes the final
// name into its argument, which is why the template is kept in a modifiable string.
struct LogTempDir {
  fs::path path;
  LogTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "log_record_XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~LogTempDir() {
    std::error_code ec;
    // Restores the owner's access first, because remove_all cannot clear a directory it may not
    // enter. The error_code overloads keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

// The first ten characters of an RFC 3339 time are the date, as in 2001-02-03. The tool puts the
// same local date into its file name.
std::string today() { return platform::rfc3339Local(std::chrono::system_clock::now()).substr(0, 10); }

TEST(LogRecord, WritesOneLinePerRecordIntoTodaysFile) {
  LogTempDir tmp;
  const fs::path dir = tmp.path / "nested" / "orbilune_logs";
  const LogRecordTool tool(dir, platform::systemClock());
  struct Case {
    Value::Map params;
    std::string line;  // after the timestamp field, or whole when the caller gave one
  };
  const Case cases[] = {
      {{{"content", "text"}}, " [info] [] [] [] text\n"},
      {{{"content", "a\nb"}, {"log_level", "debug"}, {"skill_id", "s"}, {"step_id", "2"}, {"tool_name", "t"}},
       " [debug] [s] [2] [t] a\nb\n"},
      {{{"content", "old"}, {"timestamp", "1999-01-02T03:04:05Z"}, {"log_level", "whatever"}},
       "[1999-01-02T03:04:05Z] [whatever] [] [] [] old\n"},
  };
  std::string expected;
  for (const auto& c : cases) {
    const auto got = tool.Execute(platform::Context::Background(), c.params);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(at(*got, "recorded"), Value(true));
    EXPECT_EQ(at(*got, "log_file"), Value((dir / ("skill_" + today() + ".log")).string()));
    const std::string stamp = at(*got, "timestamp").getString() ? *at(*got, "timestamp").getString() : "";
    // A line that starts with a bracket is already complete. Any other gets the timestamp from the
    // answer in front, so the first case becomes the stamp in brackets followed by [info] [] [] []
    // text.
    expected += c.line.front() == '[' ? c.line : "[" + stamp + "]" + c.line;
  }
  // This fourth record's timestamp is not kept, so only its opening bracket is expected and the
  // file is compared up to that point. The match also shows that records are appended in call
  // order.
  EXPECT_EQ(at(*tool.Execute(platform::Context::Background(), {{"content", "x"}}), "log_level"), Value("info"));
  expected += "[";
  const std::string written = readAll(dir / ("skill_" + today() + ".log"));
  EXPECT_EQ(written.substr(0, expected.size()), expected);

  struct stat st{};
  // lstat looks at the entry itself, so a link in place of the directory would not pass unnoticed.
  // The log directory must be open to its owner alone.
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(LogRecordTool(thisProcess()).logDir(), fs::temp_directory_path() / "orbilune_logs");
}

TEST(LogRecord, MissingContentComesBackInTheMapAndAsTheError) {
  LogTempDir tmp;
  // A number and an empty string count as missing content, just like an absent key.
  for (const Value::Map& params : {Value::Map{}, Value::Map{{"content", 5.0}}, Value::Map{{"content", ""}}}) {
    const auto got = LogRecordTool(tmp.path / "logs", platform::systemClock()).Execute(platform::Context::Background(), params);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "缺少content参数");
    const auto* both = platform::as<ResultWithError>(got.error());
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->result, Value(Value::Map{{"error", "缺少content参数"}}));
  }
  // The content check comes before any directory is created.
  EXPECT_FALSE(fs::exists(tmp.path / "logs"));
}

TEST(LogRecord, RefusesPlantedLinksAndDirectoriesOthersCanWrite) {
  LogTempDir tmp;
  const fs::path target = tmp.path / "elsewhere";
  fs::create_directory(target);
  struct Case {
    const char* name;
    fs::path dir;
    const char* prefix;
  };
  // A directory link planted where the log directory belongs.
  fs::create_directory_symlink(target, tmp.path / "linked");
  // A directory that others may write to.
  fs::create_directory(tmp.path / "open");
  // Permissions are set explicitly because the umask would otherwise remove the write bits this
  // case needs.
  fs::permissions(tmp.path / "open", fs::perms::all);
  // A file link planted where today's log belongs.
  fs::create_directory(tmp.path / "own", tmp.path);
  // The directory must pass the ownership and mode check, so that the planted file link is what
  // gets refused. That is why this case expects the message about opening the file.
  fs::permissions(tmp.path / "own", fs::perms::owner_all);
  fs::create_symlink(target / "victim", tmp.path / "own" / ("skill_" + today() + ".log"));
  // A plain file where the directory belongs.
  std::ofstream(tmp.path / "file") << "x";
  const Case cases[] = {
      {"directory link", tmp.path / "linked", "创建日志目录失败: "},
      {"group or world writable", tmp.path / "open", "创建日志目录失败: "},
      {"not a directory", tmp.path / "file", "创建日志目录失败: "},
      {"file link", tmp.path / "own", "打开日志文件失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = LogRecordTool(c.dir, platform::systemClock()).Execute(platform::Context::Background(), {{"content", "secret"}});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(at(*got, "recorded"), Value(false));
    // The value is held in a named variable because the pointer taken from it is used in the lines
    // below.
    const Value errorValue = at(*got, "error");
    const std::string* error = errorValue.getString();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->starts_with(c.prefix)) << "error: " << *error;
  }
  // Neither link was followed: no log and no victim file appeared in the directory they point to.
  EXPECT_TRUE(fs::is_empty(target));
}

}  // namespace
}  // namespace orbilune::service::skill::tools
