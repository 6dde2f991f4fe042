/*
 * Runs a fake command-line tool as a real child process and checks both sides: what the shell saw
 * (exit code, output) and what the fake recorded (arguments, stdin). Each test puts the tool in
 * its own temporary directory, runs a line through runWithPath, then reads calls(), which lists
 * the runs in order.
 */
#include "tests/harness/fake_cli.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pkg/platform/process/process.h"

namespace orbilune::testing {
namespace {

namespace fs = std::filesystem;
namespace process = platform::process;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "orbilune-fakecli-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the writable buffer of t.
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Runs a command line as the server's children find commands: through PATH.
process::Outcome runWithPath(const FakeCli& cli, const std::string& line) {
  process::Command cmd;
  cmd.env = {{"PATH", cli.pathValue()}};
  auto out = process::runInterpreter(platform::Context::Background(), line, cmd);
  EXPECT_TRUE(out) << (out ? "" : out.error().message());
  // After a failed start the caller gets an empty Outcome, so its own checks still run.
  return out ? *out : process::Outcome{};
}

TEST(FakeCli, RecordsArgvAndStdinAndRunsItsScript) {
  TempDir dir;
  const FakeCli cli(dir.path / "bin", "clawhub",
                    "echo \"searched: $*\"\n"
                    "cat\n"
                    "exit 3\n");
  EXPECT_TRUE(cli.pathValue().starts_with((dir.path / "bin").string() + ":"));
  EXPECT_TRUE(cli.calls().empty());

  const auto first = runWithPath(cli, "clawhub search 'two words' '' \"it's\"");
  EXPECT_EQ(first.exitCode, 3);
  // $* joins the arguments with single spaces, so the empty third one shows as two spaces.
  EXPECT_EQ(first.stdoutText, "searched: search two words  it's\n");
  const auto second = runWithPath(cli, "printf 'line 1\\nline 2' | clawhub list --json");
  EXPECT_EQ(second.stdoutText, "searched: list --json\nline 1\nline 2");

  const auto calls = cli.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"search", "two words", "", "it's"}));
  EXPECT_EQ(calls[0].stdinText, "");
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"list", "--json"}));
  EXPECT_EQ(calls[1].stdinText, "line 1\nline 2");
}

TEST(FakeCli, AScriptMayNameItsOwnInterpreter) {
  TempDir dir;
  // With -e the script ends at false with status 1, which shows that its own first line was
  // obeyed.
  const FakeCli cli(dir.path, "tool", "#!/bin/sh -e\nfalse\necho not reached\n");
  const auto out = runWithPath(cli, "tool x");
  EXPECT_EQ(out.exitCode, 1);
  EXPECT_EQ(out.stdoutText, "");
  ASSERT_EQ(cli.calls().size(), 1u);
  EXPECT_EQ(cli.calls()[0].args, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace orbilune::testing
