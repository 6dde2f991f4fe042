#pragma once
// The built-in tool code_executor: writes a piece of code to a file, runs
// the language's interpreter or compiler on it as a child process and
// answers what it printed, or checks the code's syntax. Apart from a short
// list of blocked text patterns the code may do anything the server's user
// may: this is no sandbox.
//
// Every run and every syntax check gets a directory of its own inside
// workDir, so runs at once never execute or check each other's files; the
// directory, with whatever a compiler left in it, is removed at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class CodeExecutorSkill final {
 public:
  // workDir empty: the server's working directory, with relative file
  // names. timeout (seconds) only words the time-out error.
  // Its children start through children, with its environment.
  explicit CodeExecutorSkill(ChildEnvironment children) : children_(std::move(children)) {}
  CodeExecutorSkill(std::string workDir, int64_t timeout, ChildEnvironment children)
      : workDir_(std::move(workDir)), timeout_(timeout), children_(std::move(children)) {}

  // params["code"] (a non-empty text; else an error value); language
  // optional, detected from the code when absent. Answers success,
  // language, output (stdout, or stderr when stdout is empty), error
  // (stderr) and exit_code (1 when the program did not start, -1 when a
  // signal ended it). A blocked pattern or an unknown language answers
  // success false without running anything; the caller's context ending
  // first kills the child and answers "execution timed out after %d
  // seconds" as an error value.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

  // Syntax check of python, javascript/js and go code; every other language
  // is valid unchecked. Answers valid, language, error_count and, when not
  // valid, errors (one text naming the checker's exit status).
  platform::Result<platform::Value> Validate(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  std::string workDir_;
  int64_t timeout_ = 0;
  ChildEnvironment children_;
};

// The language the code looks like; "python" when nothing else fits.
std::string detectLanguage(std::string_view code);

// The first blocked pattern in the lower-cased code, or none.
std::optional<std::string_view> blockedPattern(std::string_view code);

}  // namespace orbilune::service::skill::tools
