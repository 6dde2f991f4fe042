/*
 * Runs or checks a piece of code by writing it into a fresh directory and starting command-line
 * tools on that file. Execute settles the language, refuses blocked text, writes the file, lets
 * buildCommand choose the argument lists, then runs the compile steps and the program one after
 * the other. Validate goes a similar way with a single checker command and reports only whether it
 * passed. Both hold the directory in a RunDir local, so it is removed on every return after its
 * creation.
 */
#include "internal/service/skill/tools/code_executor_skill.h"

#include <re2/re2.h>

#include <filesystem>
#include <vector>

#include "internal/service/skill/tools/child_environment.h"
#include "internal/service/skill/tools/tool_params.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/process/process.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;
namespace process = platform::process;

// Entries must be lower case: blockedPattern compares them with lower-cased code, so one with a
// capital letter would never match.
constexpr std::string_view kBlockedPatterns[] = {
    "rm -rf /", "mkfs",     "dd if=",   ":(){ :|:& };:",          "import os; os.system", "subprocess.call",
    "exec(",    "eval(",    "__import__", "require('child_process')", "system(",             "popen",
};

// 16 << 20 is 16777216 bytes (16 MiB), applied to stdout and stderr separately.
constexpr std::size_t kStreamCap = std::size_t{16} << 20;

std::string_view extensionFor(std::string_view language) {
  if (language == "python" || language == "python3") return "py";
  if (language == "javascript" || language == "js") return "js";
  if (language == "typescript" || language == "ts") return "ts";
  if (language == "go") return "go";
  if (language == "bash" || language == "sh") return "sh";
  if (language == "java") return "java";
  if (language == "ruby") return "rb";
  if (language == "rust") return "rs";
  if (language == "html" || language == "css" || language == "sql") return language;
  return "txt";
}

// The children of one run: compile steps whose outcome does not count,
// then the program.
struct Plan {
  std::vector<std::vector<std::string>> compileSteps;
  std::vector<std::string> program;
};

// The path without ".ts" or ".rs".
std::string stemOf(const std::string& file) {
  if (file.ends_with(".ts") || file.ends_with(".rs")) return file.substr(0, file.size() - 3);
  return file;
}

// Java is started by class name rather than by file, so the name is taken from the first "public
// class X" in the text; code without one gets Main.
std::string javaClassName(std::string_view code) {
  static const RE2 pattern(R"(public class (\w+))");
  std::string name;
  if (RE2::PartialMatch(code, pattern, &name)) return name;
  return "Main";
}

// None for an unsupported language. dir is the run's own directory.
std::optional<Plan> buildCommand(std::string_view language, const std::string& file, const std::string& dir,
                                 std::string_view code) {
  if (language == "python" || language == "python3") return Plan{{}, {"python3", file}};
  if (language == "javascript" || language == "js") return Plan{{}, {"node", file}};
  if (language == "typescript" || language == "ts") {
    // tsc writes its output into dir under the source's stem, so code_12.ts becomes code_12.js
    // beside it and node is pointed there. By default tsc emits that file despite type errors,
    // which is why such code still runs.
    return Plan{{{"npx", "tsc", file, "--outDir", dir}}, {"node", stemOf(file) + ".js"}};
  }
  if (language == "go") return Plan{{}, {"go", "run", file}};
  // The file is a script for the interpreter, not a command line of its own.
  if (language == "bash" || language == "sh") return Plan{{}, {"/bin/sh", file}};
  if (language == "java") return Plan{{{"javac", file}}, {"java", "-cp", dir, javaClassName(code)}};
  if (language == "ruby") return Plan{{}, {"ruby", file}};
  // The stem is both rustc's output and the program to start; after a failed compile it does not
  // exist, so the start fails too.
  if (language == "rust") return Plan{{{"rustc", file, "-o", stemOf(file)}}, {stemOf(file)}};
  // Nothing to execute here: the command true exits 0 without output, so the run counts as a
  // success.
  if (language == "html" || language == "css" || language == "sql") return Plan{{}, {"true"}};
  return std::nullopt;
}

process::Command childCommand(std::vector<std::string> argv, const std::string& cwd) {
  process::Command command;
  command.argv = std::move(argv);
  command.cwd = cwd;
  command.stdoutCap = kStreamCap;
  command.stderrCap = kStreamCap;
  return command;
}

// The run directory's parent: workDir made absolute, since the child starts
// inside workDir and must still find the files; empty stays empty, so the
// names stay relative to the server's working directory.
std::filesystem::path runParent(const std::string& workDir) {
  // With workDir "work" the child's directory is already work, so a relative
  // "work/run-1/code_5.py" would be looked up as work/work/run-1/code_5.py.
  if (workDir.empty()) return {};
  std::error_code ec;
  auto absolute = std::filesystem::absolute(workDir, ec);
  return ec ? std::filesystem::path(workDir) : absolute;
}

// Removes the run's directory when the call ends, whatever the outcome.
struct RunDir {
  // Must be a named local that outlives the children: a temporary or a copy would delete the
  // directory as soon as it went out of scope, while the code file is still needed.
  std::filesystem::path path;
  ~RunDir() { (void)platform::fs::removeAll(path); }
};

// Why a check did not pass: the start error, "signal: <name>" or "exit status <code>".
std::string runFailure(const platform::Result<process::Outcome>& outcome) {
  // The order matters: a failed start has no outcome to read, and a signal is named before the
  // exit code is considered. The checker's own output is not included.
  if (!outcome) return outcome.error().message();
  if (outcome->signal != 0) {
    switch (outcome->signal) {
      case 9: return "signal: killed";
      case 15: return "signal: terminated";
      case 6: return "signal: aborted";
      case 11: return "signal: segmentation fault";
      default: return platform::sprintf("signal: signal %d", outcome->signal);
    }
  }
  return platform::sprintf("exit status %d", outcome->exitCode);
}

bool succeeded(const platform::Result<process::Outcome>& outcome) {
  // An exit code of 0 is not enough, since a child ended by a signal, a time-out or a cancellation
  // did not finish its work.
  return outcome && outcome->exitCode == 0 && outcome->signal == 0 && !outcome->timedOut && !outcome->cancelled;
}

// The language parameter when given, else the detected one.
std::string languageOf(const Value::Map& params, std::string_view code) {
  std::string language = textParam(params, "language");
  return language.empty() ? detectLanguage(code) : language;
}

Value failure(const std::string& language, std::string error) {
  return Value(Value::Map{
      {"success", false}, {"language", language}, {"output", ""}, {"error", std::move(error)}, {"exit_code", 1}});
}

}  // namespace

std::string detectLanguage(std::string_view code) {
  const std::string lower = platform::toLowerUnicode(code);
  const std::string_view trimmed = platform::trimSpace(code);
  // The first matching test wins. HTML comes before the script test because a page may hold script
  // tags, which would otherwise make it JavaScript.
  if (lower.contains("<!doctype html") || lower.contains("<html")) return "html";
  if (lower.contains("<script") || lower.contains("function")) {
    // "let f = function() {}" holds both "function" and "let ", so it is taken for TypeScript;
    // without "const ", "let " or ": string" it would be JavaScript.
    if (lower.contains("const ") || lower.contains("let ") || lower.contains(": string")) return "typescript";
    return "javascript";
  }
  // These two look only at the start of the trimmed text and keep its case, so "package main"
  // gives go and "import os" gives python before the looser searches below are tried.
  if (trimmed.starts_with("package ")) return "go";
  if (trimmed.starts_with("import ")) return "python";
  if (lower.contains("def ") && code.contains(":")) return "python";
  if (lower.contains("func ")) return "go";
  return "python";
}

std::optional<std::string_view> blockedPattern(std::string_view code) {
  const std::string lower = platform::toLowerUnicode(code);
  for (const std::string_view pattern : kBlockedPatterns) {
    // A plain substring search, so "exec(" is also found inside "pattern.exec(". With several
    // matches the one listed first in kBlockedPatterns is answered, not the one first in the code.
    // The view points into that constant array and stays valid after code is gone.
    if (lower.contains(pattern)) return pattern;
  }
  return std::nullopt;
}

platform::Result<Value> CodeExecutorSkill::Execute(const platform::Context& ctx, const Value::Map& params) const {
  const std::string code = textParam(params, "code");
  if (code.empty()) return platform::fail("missing 'code' parameter");
  const std::string language = languageOf(params, code);
  // Tested before anything is written, so refused code never reaches the disk.
  if (const auto pattern = blockedPattern(code)) {
    return failure(language, platform::sprintf("code contains blocked pattern: %s", *pattern));
  }

  auto made = platform::fs::makeUniqueDir(runParent(workDir_), "run-");
  if (!made) return platform::fail(platform::errorf("failed to write code file: %w", made.error()));
  const RunDir dir{*made};
  // The process id is the same for every run of this server; what keeps simultaneous runs apart is
  // the unique directory, not the file name.
  const std::string file =
      (dir.path / platform::sprintf("code_%d.%s", process::currentProcessId(), extensionFor(language))).string();
  if (auto written = platform::fs::writeFileAtomic(file, code, {.mode = 0644}); !written) {
    return platform::fail(platform::errorf("failed to write code file: %w", written.error()));
  }

  const auto plan = buildCommand(language, file, dir.path.string(), code);
  // By now the file exists, with the extension txt; dir removes it on this return.
  if (!plan) return failure(language, platform::sprintf("unsupported language: %s", language));
  // A compile failure is not looked at here: it shows in the program that follows, which then has
  // nothing to start or load.
  for (const auto& step : plan->compileSteps) (void)children_.run(ctx, childCommand(step, workDir_));
  const auto outcome = children_.run(ctx, childCommand(plan->program, workDir_));
  // Asked before the outcome is read, so that a child killed because the context ended is answered
  // as a time-out and not as a failed program. It covers the compile steps as well, since they
  // share ctx.
  if (ctx.isDone()) return platform::fail(platform::errorf("execution timed out after %d seconds", timeout_));

  // The program could not be started, so there is no output or exit status; failure supplies
  // exit_code 1.
  if (!outcome) return failure(language, "");
  const bool ok = succeeded(outcome);
  // When stdout is empty the stderr text appears twice in the answer, under output and under
  // error.
  const std::string& out = outcome->stdoutText.empty() ? outcome->stderrText : outcome->stdoutText;
  return Value(Value::Map{{"success", ok},
                          {"language", language},
                          {"output", out},
                          {"error", outcome->stderrText},
                          {"exit_code", ok ? 0 : outcome->exitCode}});
}

platform::Result<Value> CodeExecutorSkill::Validate(const platform::Context& ctx, const Value::Map& params) const {
  const std::string code = textParam(params, "code");
  if (code.empty()) return platform::fail("missing 'code' parameter");
  const std::string language = languageOf(params, code);

  struct Check {
    std::string_view extension;
    std::vector<std::string> argv;  // the file goes last
    std::string_view wording;
  };
  std::optional<Check> check;
  if (language == "python") {
    check = Check{"py", {"python3", "-m", "py_compile"}, "Python syntax error: %s"};
  } else if (language == "javascript" || language == "js") {
    check = Check{"js", {"node", "--check"}, "JavaScript syntax error: %s"};
  } else if (language == "go") {
    check = Check{"go", {"go", "vet"}, "Go syntax/error: %s"};
  }
  // Starts out as a pass; the three fields that differ are set at the end only if a problem was
  // found.
  Value answer(Value::Map{{"valid", true}, {"language", language}, {"error_count", 0}});
  if (!check) return answer;

  std::string problem;
  if (auto made = platform::fs::makeUniqueDir(runParent(workDir_), "run-"); !made) {
    // Failing to create the directory is reported like a failed check, through errors, not as an
    // error value.
    problem = made.error().message();
  } else {
    const RunDir dir{*made};
    const std::string file =
        (dir.path / platform::sprintf("check_%d.%s", process::currentProcessId(), check->extension)).string();
    (void)platform::fs::writeFileAtomic(file, code, {.mode = 0644});  // a missing file fails the check anyway
    check->argv.push_back(file);
    const auto outcome = children_.run(ctx, childCommand(check->argv, workDir_));
    if (!succeeded(outcome)) problem = runFailure(outcome);
  }
  if (problem.empty()) return answer;
  answer.set("valid", false);
  answer.set("error_count", 1);
  // If node exits with 1, the text is "JavaScript syntax error: exit status 1".
  answer.set("errors", Value(Value::List{platform::sprintf(check->wording, problem)}));
  return answer;
}

}  // namespace orbilune::service::skill::tools
