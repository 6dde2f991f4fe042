/*
 * Drives the logger from its chained field calls to the bytes that reach a temporary stream and,
 * when opened, a log file. Loggers share one LogSink, which owns the level filter, the optional
 * file and the optional writer thread; a line is written when msg() or send() ends the chain. Most
 * tests read the text back and match it directly or parse it as JSON. With the writer thread
 * running, the file must be closed and the sink flushed before the outputs are read.
 */
#include "pkg/platform/logger.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pkg/platform/tests/file_text.h"

namespace orbilune::platform {
namespace {

namespace fs = std::filesystem;

using testing::readAll;

// Opens the file afresh by its path and reads it in binary, so the bytes can be compared with
// those of the console stream.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each test its own directory, console stream and sink. The test owns the stream: the sink
// gets the raw FILE* and TearDown closes it.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "orbilune-logger-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and tmpl
    // holds the real path only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    sink_ = std::make_shared<LogSink>(out_);
  }
  void TearDown() override {
    // The sink goes before its stream is closed, so it cannot be left holding a closed FILE*.
    sink_.reset();
    // SetUp may have stopped before the stream was made, and fclose must not be given null.
    if (out_) std::fclose(out_);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::FILE* out_ = nullptr;
  std::shared_ptr<LogSink> sink_;
};

TEST_F(LoggerTest, FieldOrderIsLevelContextEventTimeMessage) {
  Logger log = Logger(sink_).with("component", "skill_loader").with("run", "7");
  // 18446744073709551615 is the largest 64-bit unsigned value; a detour through a signed integer
  // or a double would change its digits.
  log.info().str("addr", "127.0.0.1:8080").i64("port", -3).u64("n", 18446744073709551615u)
      .boolean("ok", true).f64("ratio", 0.5).err(Error("boom")).strs("tags", {"a", "b"})
      .rawJson("raw", R"({"x":[1,2]})").msg("server listening");
  const std::string text = readAll(out_);
  // The pattern spans the whole line, final newline included. The time varies from run to run, so
  // just its shape is fixed: whole seconds, then Z or a numeric offset.
  const std::regex line(
      R"re(\{"level":"info","component":"skill_loader","run":"7","addr":"127.0.0.1:8080","port":-3,)re"
      R"re("n":18446744073709551615,"ok":true,"ratio":0.5,"error":"boom","tags":\["a","b"\],"raw":\{"x":\[1,2\]\},)re"
      R"re("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)","message":"server listening"\}\n)re");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LoggerTest, SendWithoutMessageOmitsTheField) {
  Logger(sink_).warn().str("k", "v").send();
  // parse rejects anything after the first JSON value, so this also shows that a single line was
  // written.
  const auto j = nlohmann::json::parse(readAll(out_));
  EXPECT_EQ(j["level"], "warn");
  EXPECT_FALSE(j.contains("message"));
  EXPECT_TRUE(j.contains("time"));
}

TEST_F(LoggerTest, EscapesAndSurvivesInvalidUtf8) {
  // The NUL is added as a char because the literal would end at it. \xFF can never occur in UTF-8,
  // and \xC3 opens a two-byte character but is followed by a space, so two bytes are bad.
  const std::string nasty = std::string("q\"b\\n\n\t\x01 \xC3\xA9 bad:\xFF\xC3 end") + '\0' + "z";
  Logger(sink_).info().str("v", nasty).str("k\"ey", "x").msg("\xE6\x97\xA5\xE5\xBF\x97");
  const std::string text = readAll(out_);
  // The middle literal is not raw: it spells the UTF-8 bytes of U+FFFD twice, one for each bad
  // byte.
  EXPECT_NE(text.find(R"("v":"q\"b\\n\n\t\u0001 é bad:)" "\xEF\xBF\xBD\xEF\xBF\xBD" R"( end\u0000z")"),
            std::string::npos)
      << text;
  const auto j = nlohmann::json::parse(text);  // valid JSON despite the bad bytes
  EXPECT_EQ(j["k\"ey"], "x");
  EXPECT_EQ(j["message"], "日志");
}

TEST_F(LoggerTest, NonFiniteFloatsAreWrittenAsText) {
  // JSON has no NaN, hence the quoted text. The finite values show the number form: 1e-7 has no
  // padded exponent, and 3 has no decimal point.
  Logger(sink_).info().f64("a", 1e21).f64("b", 1e-7).f64("c", std::nan("")).f64("d", 3).msg("m");
  const std::string text = readAll(out_);
  EXPECT_NE(text.find(R"("a":1e+21,"b":1e-7,"c":"NaN","d":3,)"), std::string::npos) << text;
}

TEST_F(LoggerTest, LevelFilter) {
  struct Case {
    const char* configured;
    bool traceShown;
  };
  // Just the exact text "debug" hides trace lines; the empty string, "DEBUG" and even "warn" let
  // all three lines through.
  for (const Case c : {Case{"debug", false}, Case{"info", true}, Case{"", true}, Case{"DEBUG", true},
                       Case{"warn", true}}) {
    SCOPED_TRACE(c.configured);
    // A fresh stream per case keeps the lines of an earlier case out of the search.
    std::FILE* out = std::tmpfile();
    Logger log(std::make_shared<LogSink>(out, minLevelFor(c.configured)));
    log.trace().msg("t");
    log.debug().msg("d");
    log.error().msg("e");
    const std::string text = readAll(out);
    std::fclose(out);
    EXPECT_EQ(text.find(R"("message":"t")") != std::string::npos, c.traceShown) << text;
    EXPECT_NE(text.find(R"("message":"d")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("message":"e")"), std::string::npos) << text;
  }
}

TEST_F(LoggerTest, FileGetsTheSameBytesAndIsAppendedWithMode0644) {
  const fs::path file = dir_ / "orbilune.log";
  // With the umask cleared, the mode seen is the one the sink asked for. Under a umask of 022 a
  // file created with 0666 would also show 0644 and pass.
  const mode_t old = ::umask(0);
  ASSERT_TRUE(sink_->openFile(file.string()).has_value());
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  Logger log(sink_);
  log.info().str("a", "1").msg("first");
  log.with("component", "x").error().err(Error("e")).msg("second");
  sink_->closeFile();
  log.info().msg("after close");  // stdout only now

  const std::string console = readAll(out_);
  const std::string inFile = readFile(file);
  // The console has a third line, written after the file was closed, so the file must equal the
  // start of the console text and not all of it.
  EXPECT_EQ(console.substr(0, inFile.size()), inFile);
  EXPECT_EQ(std::count(inFile.begin(), inFile.end(), '\n'), 2);
  EXPECT_EQ(inFile.find("after close"), std::string::npos);

  // Reopening appends rather than truncating.
  ASSERT_TRUE(sink_->openFile(file.string()).has_value());
  log.info().msg("third");
  sink_->closeFile();
  // rfind with position 0 tests for a prefix: the two earlier lines must still open the file.
  EXPECT_EQ(readFile(file).rfind(inFile, 0), 0u);
  EXPECT_NE(readFile(file).find("third"), std::string::npos);
}

TEST_F(LoggerTest, OpenFileInMissingDirectoryFails) {
  // The "logs" directory was not created, so the open has to fail rather than make it.
  const auto r = sink_->openFile((dir_ / "logs" / "orbilune.log").string());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "open " + (dir_ / "logs" / "orbilune.log").string() + ": no such file or directory");
}

TEST_F(LoggerTest, FatalWritesFlushesAndExitsWithOne) {
  const fs::path file = dir_ / "fatal.log";
  ASSERT_TRUE(sink_->openFile(file.string()).has_value());
  Logger log(sink_);
  // EXPECT_EXIT runs the statement in a child process, so the parent lives on and reads through
  // the path what the child wrote.
  EXPECT_EXIT(log.fatal().str("k", "v").msg("dying"), ::testing::ExitedWithCode(1), "");
  const auto j = nlohmann::json::parse(readFile(file));
  EXPECT_EQ(j["level"], "fatal");
  EXPECT_EQ(j["message"], "dying");
}

// With the writer thread, lines of many threads reach both outputs whole and
// each thread's in its order; closing the file and flushing write what is
// queued first.
TEST_F(LoggerTest, WriterThreadKeepsEveryLineWholeAndInOrder) {
  const fs::path file = dir_ / "orbilune.log";
  ASSERT_TRUE(sink_->openFile(file.string()).has_value());
  sink_->startWriter();
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  {
    // The jthreads join when this block ends, so all 3200 lines have been logged before the file
    // is closed.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Logger log = Logger(sink_).with("thread", std::to_string(t));
        for (int i = 0; i < kLines; ++i) log.debug().i64("n", i).str("pad", std::string(100, 'x')).msg("line");
      });
    }
  }
  // Closing writes the queued lines to the file first; the flush then covers the console stream,
  // so both can be read and compared.
  sink_->closeFile();
  sink_->flush();
  const std::string inFile = readFile(file);
  EXPECT_EQ(readAll(out_), inFile);
  std::vector<int> next(kThreads, 0);
  std::istringstream lines(inFile);
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line);
    const int t = std::stoi(j["thread"].get<std::string>());
    // next[t] is the number expected in thread t's next line. A lost, repeated or swapped line
    // breaks the match, and the final count of 400 catches lines missing at the end.
    EXPECT_EQ(j["n"], next[static_cast<std::size_t>(t)]++) << line;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[static_cast<std::size_t>(t)], kLines) << "thread " << t;
}

TEST_F(LoggerTest, FatalLineLeavesThroughTheWriterBeforeTheExit) {
  const fs::path fatal = dir_ / "fatal.log";
  ASSERT_TRUE(sink_->openFile(fatal.string()).has_value());
  EXPECT_EXIT(
      {
        sink_->startWriter();  // in the child: a fork copies no thread
        Logger(sink_).fatal().msg("dying");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(nlohmann::json::parse(readFile(fatal))["message"], "dying");
}

}  // namespace
}  // namespace orbilune::platform
