/*
 * Checks CodeExecutorSkill from language detection and refusals to real runs, cancellation and
 * syntax checks. Execute is given code and perhaps a language, and its answer map is compared with
 * the expected output, error and exit code. Fake programs stand in for interpreters and compilers
 * where the command line matters; those tests set them up before they build the tool over the
 * process's environment. Tests that give the tool a work directory of their own also check that
 * nothing is left in it.
 */
#include "internal/service/skill/tools/code_executor_skill.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "internal/service/skill/tools/tests/command_fixture.h"
#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "pkg/platform/format.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using testing::FakeBin;
using testing::ScopedEnv;
using testing::TempDir;
using testing::textAt;

TEST(CodeExecutor, DetectsTheLanguageByTheFirstRuleThatHolds) {
  struct Case {
    const char* code;
    const char* language;
  };
  // Many rows fit more than one rule and so fix the order: a function holding const is typescript,
  // while one without const or let is javascript, and a doctype wins over the script inside it.
  const Case cases[] = {
      {"function f() { const x = 1; }", "typescript"},
      {"function f() { let x: string; }", "typescript"},
      {"FUNCTION f() {}", "javascript"},
      {"<script>alert(1)</script>", "javascript"},
      {"<!DOCTYPE html><script>const a = 1</script>", "html"},
      {"\n\npackage main\nfunc main() {}", "go"},
      {"x := 1\nfunc main() {}", "go"},
      {"  import sys", "python"},
      {"DEF f(): pass", "python"},
      {"def f() pass", "python"},  // no colon: not the def rule, and nothing else holds
      {"print('hi')", "python"},
      {"package main\nfunction f() {}", "javascript"},  // the function rule comes before the package rule
  };
  for (const auto& c : cases) EXPECT_EQ(detectLanguage(c.code), c.language) << c.code;
}

TEST(CodeExecutor, ABlockedPatternInAnyCaseIsRefusedWithoutWritingAFile) {
  TempDir work;
  // The 0 is the number of seconds that the time-out message names. Runs built with it still
  // finish, so it does not end them at once.
  const CodeExecutorSkill tool(work.str(), 0, processChildren());
  struct Case {
    const char* code;
    const char* pattern;
  };
  // The answer names the pattern in its listed spelling, whatever the case of the code: EVAL( is
  // reported as eval(. Where several patterns fit, the first listed is reported.
  const Case cases[] = {
      {"x = EVAL('1')", "eval("},
      {"import os; os.system('ls')", "import os; os.system"},  // listed before system(
      {"RM -RF /tmp", "rm -rf /"},
      {"require('child_process')", "require('child_process')"},
      {"p = os.POPEN('ls')", "popen"},
  };
  for (const auto& c : cases) {
    auto got = tool.Execute(bg(), {{"code", c.code}, {"language", "python"}});
    ASSERT_TRUE(got) << got.error().message();
    // A refusal is an answer map, not an error value, and has exit_code 1 although no child ran.
    EXPECT_EQ(*got, Value(Value::Map{{"success", false},
                                     {"language", "python"},
                                     {"output", ""},
                                     {"error", platform::sprintf("code contains blocked pattern: %s", c.pattern)},
                                     {"exit_code", 1}}))
        << c.code;
  }
  EXPECT_TRUE(work.entries().empty());
}

TEST(CodeExecutor, MissingCodeIsAnErrorValue) {
  const CodeExecutorSkill tool(processChildren());
  // Code that is absent, empty or not text is treated alike.
  for (const Value::Map& params : {Value::Map{}, Value::Map{{"code", ""}}, Value::Map{{"code", 1.0}}}) {
    // Both methods share one signature, so a pointer to each lets the same checks run on both.
    for (auto run : {&CodeExecutorSkill::Execute, &CodeExecutorSkill::Validate}) {
      auto got = (tool.*run)(bg(), params);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), "missing 'code' parameter");
    }
  }
}

TEST(CodeExecutor, StandardErrorStandsInForAnEmptyOutputAndTheRealExitCodeComesBack) {
  TempDir work;
  const CodeExecutorSkill tool(work.str(), 0, processChildren());
  // Nothing goes to standard output, so the text from standard error fills output as well as
  // error.
  auto failed = tool.Execute(bg(), {{"code", "echo oops >&2\nexit 2\n"}, {"language", "bash"}});
  ASSERT_TRUE(failed) << failed.error().message();
  EXPECT_EQ(*failed, Value(Value::Map{{"success", false},
                                      {"language", "bash"},
                                      {"output", "oops\n"},
                                      {"error", "oops\n"},
                                      {"exit_code", 2}}));

  // With text on standard output, output keeps that alone; text on standard error does not make
  // the run a failure.
  auto both = tool.Execute(bg(), {{"code", "echo out\necho err >&2\n"}, {"language", "sh"}});
  ASSERT_TRUE(both);
  EXPECT_EQ(at(*both, "success"), Value(true));
  EXPECT_EQ(at(*both, "output"), Value("out\n"));
  EXPECT_EQ(at(*both, "error"), Value("err\n"));
  EXPECT_EQ(at(*both, "exit_code"), Value(0));
  EXPECT_TRUE(work.entries().empty()) << "the run's directory is removed";
}

TEST(CodeExecutor, AProgramThatDoesNotStartAnswersExitCodeOneWithEmptyTexts) {
  TempDir work;
  // Leaves no python3 to be found, so the child cannot start.
  const FakeBin nothing(FakeBin::Alone{});
  auto got = CodeExecutorSkill(work.str(), 0, processChildren()).Execute(bg(), {{"code", "print(1)"}});
  ASSERT_TRUE(got) << got.error().message();
  // The language was detected, as none was given. The answer does not say that the program is
  // missing: both texts are empty and only success and exit_code show it.
  EXPECT_EQ(*got, Value(Value::Map{
                      {"success", false}, {"language", "python"}, {"output", ""}, {"error", ""}, {"exit_code", 1}}));
  EXPECT_TRUE(work.entries().empty());
}

TEST(CodeExecutor, UnsupportedAndNonExecutingLanguages) {
  TempDir work;
  const CodeExecutorSkill tool(work.str(), 0, processChildren());
  // Language names are matched by case, and the refused name comes back as it was given.
  auto capital = tool.Execute(bg(), {{"code", "print(1)"}, {"language", "Python"}});
  ASSERT_TRUE(capital);
  EXPECT_EQ(*capital, Value(Value::Map{{"success", false},
                                       {"language", "Python"},
                                       {"output", ""},
                                       {"error", "unsupported language: Python"},
                                       {"exit_code", 1}}));
  for (const char* language : {"html", "css", "sql"}) {
    // A shell would print to standard error and exit with 3 here, so success with an empty output
    // shows that the code was not run.
    auto got = tool.Execute(bg(), {{"code", "echo never >&2; exit 3"}, {"language", language}});
    ASSERT_TRUE(got) << language;
    EXPECT_EQ(at(*got, "success"), Value(true)) << language;
    EXPECT_EQ(at(*got, "output"), Value("")) << language;
  }
  EXPECT_TRUE(work.entries().empty());
}

// Each language's children, seen through fake programs that print their
// arguments; compilers' outcomes do not count, and the fake rustc makes
// the program the rust row then runs.
TEST(CodeExecutor, EachLanguageRunsItsChildrenWithTheRunsOwnFiles) {
  TempDir work;
  const FakeBin bin;
  for (const char* name : {"python3", "node", "go", "ruby", "java"}) {
    bin.add(name, platform::sprintf("echo %s \"$@\"\n", name));
  }
  // Both compilers fail on purpose, yet the java and typescript rows below still expect success:
  // only the last child's outcome counts.
  const auto javac = bin.add("javac", "echo javac \"$@\"; exit 1\n");
  const auto npx = bin.add("npx", "exit 2\n");
  // The third argument is the path of the program to build. The fake writes a small shell script
  // there and makes it executable, so the run that follows has something to start.
  bin.add("rustc", "printf '#!/bin/sh\\necho built program\\n' > \"$3\"; chmod +x \"$3\"\n");
  const CodeExecutorSkill tool(work.str(), 0, processChildren());
  // The tool puts this process's id into its file names, so the expected names are built from it.
  const std::string pid = std::to_string(::getpid());

  struct Case {
    const char* language;
    const char* code;
    std::string output;  // with F for the code file, D for the run's directory, S for the file's stem
  };
  // java is started with the name of the public class, or with Main when no class is public, even
  // if the code names another one, as in the second java row.
  const Case cases[] = {
      {"python", "print(1)", "python3 F.py"},
      {"python3", "print(1)", "python3 F.py"},
      {"js", "console.log(1)", "node F.js"},
      {"typescript", "let a: string", "node F.js"},
      {"go", "package main", "go run F.go"},
      {"ruby", "puts 1", "ruby F.rb"},
      {"java", "public class Hello {}", "java -cp D Hello"},
      {"java", "class Hello {}", "java -cp D Main"},
      {"rust", "fn main() {}", "built program"},
  };
  for (const auto& c : cases) {
    auto got = tool.Execute(bg(), {{"code", c.code}, {"language", c.language}});
    ASSERT_TRUE(got) << c.language;
    EXPECT_EQ(at(*got, "success"), Value(true)) << c.language << ": " << textAt(*got, "error");
    // The run directory's name is random: put the placeholders in.
    std::string output = textAt(*got, "output");
    const std::string prefix = work.str() + "/run-";
    const auto pos = output.find(prefix);
    if (pos != std::string::npos) {
      // The directory's name is "run-" and six random characters, hence prefix.size() + 6.
      const std::string dir = output.substr(pos, prefix.size() + 6);
      // The file's path goes first because it contains the directory's: replacing the directory
      // first would leave D/code_ and the id. The 6 here is the length of "/code_", so with id 77
      // the text DIR/code_77.py becomes F.py.
      for (std::size_t p; (p = output.find(dir + "/code_" + pid)) != std::string::npos;) {
        output.replace(p, dir.size() + 6 + pid.size(), "F");
      }
      for (std::size_t p; (p = output.find(dir)) != std::string::npos;) output.replace(p, dir.size(), "D");
    }
    EXPECT_EQ(output, c.output + "\n") << c.language;
  }
  // One call for each of the two java rows, although the fake javac failed both times.
  ASSERT_EQ(javac.calls().size(), 2u);
  EXPECT_TRUE(javac.calls()[0].args[0].ends_with("/code_" + pid + ".java"));
  // tsc writes into the run's own directory.
  ASSERT_EQ(npx.calls().size(), 1u);
  const auto tsc = npx.calls()[0].args;
  // The four arguments are tsc, the source file, --outDir and the directory.
  ASSERT_EQ(tsc.size(), 4u);
  EXPECT_EQ(tsc[0], "tsc");
  EXPECT_EQ(tsc[2], "--outDir");
  EXPECT_EQ(std::filesystem::path(tsc[1]).parent_path(), std::filesystem::path(tsc[3]));
  EXPECT_TRUE(tsc[1].ends_with("/code_" + pid + ".ts"));
  EXPECT_TRUE(work.entries().empty());
}

// Runs at once each get their own file, so none runs another's code.
TEST(CodeExecutor, ConcurrentRunsOfOneLanguageKeepTheirFilesApart) {
  TempDir work;
  const FakeBin bin;
  // The wait lets the runs overlap before each prints its file; with a shared file, a run would
  // print code that another had written.
  bin.add("python3", "sleep 0.2; cat \"$1\"\n");
  const CodeExecutorSkill tool(work.str(), 0, processChildren());
  // Declared after tool, so on an early return these futures, which wait for their threads when
  // destroyed, go before the tool those threads use.
  std::vector<std::future<platform::Result<Value>>> runs;
  for (int i = 0; i < 6; ++i) {
    // i is copied because the loop changes it; the tool is shared, so six calls run on one object
    // at once.
    runs.push_back(std::async(std::launch::async, [&tool, i] {
      return tool.Execute(bg(), {{"code", platform::sprintf("print(%d)", i)}, {"language", "python"}});
    }));
  }
  for (int i = 0; i < 6; ++i) {
    auto got = orbilune::testing::awaitAsync(runs[i], "run " + std::to_string(i) + "'s answer");
    ASSERT_TRUE(got);
    EXPECT_EQ(at(*got, "output"), Value(platform::sprintf("print(%d)", i)));
  }
  EXPECT_TRUE(work.entries().empty());
}

TEST(CodeExecutor, AnEndedContextKillsTheChildAndAnswersTheTimeOut) {
  TempDir work;
  const std::string pidFile = work.str() + "/child.pid";
  auto [ctx, cancel] = platform::WithCancel(bg());
  const CodeExecutorSkill tool(work.str(), 0, processChildren());
  // ctx is a structured binding, so the lambda takes its own copy by name.
  auto run = std::async(std::launch::async, [&, ctx = ctx] {
    // The shell writes its own process id to the file, then sleeps far longer than the test waits.
    return tool.Execute(ctx, {{"code", "echo $$ > " + pidFile + "\nsleep 30\n"}, {"language", "sh"}});
  });
  int pid = 0;
  // A file that is missing or still empty leaves pid at 0 and the loop tries again, for about 5
  // seconds at most (500 times 10 ms). Cancelling only after this makes sure that a child was
  // running.
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(pidFile) >> pid;
  }
  ASSERT_NE(pid, 0);
  cancel();
  auto got = orbilune::testing::awaitAsync(run, "the cancelled run's answer");
  ASSERT_FALSE(got);
  // A cancelled context gets the time-out text too, with the tool's configured seconds and not the
  // time that passed.
  EXPECT_EQ(got.error().message(), "execution timed out after 0 seconds");
  // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it is gone and
  // has been waited for, since a zombie would still be found.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);

  // A context that ended before the call gives the same error, here with the 45 seconds this tool
  // was built with.
  auto [ended, endedCancel] = platform::WithCancel(bg());
  endedCancel();
  auto late =
      CodeExecutorSkill(work.str(), 45, processChildren()).Execute(ended, {{"code", "true"}, {"language", "sh"}});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "execution timed out after 45 seconds");
}

TEST(CodeExecutor, ValidateChecksPythonJavaScriptAndGoOnly) {
  TempDir work;
  // The fake checkers need grep, so it stays reachable; go does not, which the go row below relies
  // on.
  const FakeBin bin(FakeBin::Alone{{"grep"}});
  // Succeeds only when called as -m py_compile with a file that contains ok; otherwise it exits
  // with 1, the status the expected message shows.
  const auto python = bin.add("python3", "test \"$1 $2\" = '-m py_compile' && grep -q ok \"$3\"\n");
  bin.add("node", "test \"$1\" = --check && grep -q ok \"$2\"\n");
  const CodeExecutorSkill tool(work.str(), 0, processChildren());
  struct Case {
    const char* language;
    const char* code;
    std::optional<std::string> problem;
  };
  // A checker that cannot start counts as a syntax problem, as the go row shows. Languages without
  // a check are valid whatever the code, so python3 passes with "bad" where python does not.
  const Case cases[] = {
      {"python", "ok", std::nullopt},
      {"python", "bad", "Python syntax error: exit status 1"},
      {"js", "ok", std::nullopt},
      {"javascript", "bad", "JavaScript syntax error: exit status 1"},
      {"go", "package main", "Go syntax/error: exec: \"go\": executable file not found in $PATH"},
      {"python3", "bad", std::nullopt},  // no check
      {"ruby", "bad", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = tool.Validate(bg(), {{"code", c.code}, {"language", c.language}});
    ASSERT_TRUE(got) << c.language;
    Value::Map want{{"valid", !c.problem}, {"language", c.language}, {"error_count", c.problem ? 1 : 0}};
    // The errors entry exists only when there is a problem; the whole-map comparison fails if a
    // valid answer carries one.
    if (c.problem) want["errors"] = Value(Value::List{*c.problem});
    EXPECT_EQ(*got, Value(want)) << c.language << " " << c.code;
  }
  ASSERT_FALSE(python.calls().empty());
  // The file to check is the third argument, and its name starts with check_ where Execute's files
  // start with code_.
  EXPECT_TRUE(python.calls()[0].args[2].ends_with("/check_" + std::to_string(::getpid()) + ".py"));
  EXPECT_TRUE(work.entries().empty()) << "check files are removed";

  // With no language given, def with a colon is detected as python, and the ok in the code
  // satisfies the fake checker.
  auto detected = tool.Validate(bg(), {{"code", "def f(): ok"}});
  ASSERT_TRUE(detected);
  EXPECT_EQ(at(*detected, "language"), Value("python"));
  EXPECT_EQ(at(*detected, "valid"), Value(true));
}

}  // namespace
}  // namespace orbilune::service::skill::tools
