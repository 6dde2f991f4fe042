#pragma once
// The built-in tool shell_command: runs one command line through the
// platform's command interpreter when the allow-list admits its start and
// it is no compound line, subshell, redirection or background run. The
// batch tool and the SKILL.md script handler run their commands through it.

#include <string_view>
#include <utility>

#include "internal/service/skill/tools/child_environment.h"

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class ShellCommandSkill final {
 public:
  // Its children start through children, with its environment.
  explicit ShellCommandSkill(ChildEnvironment children) : children_(std::move(children)) {}

  // params["command"] (text, required); args (texts) and cwd (text)
  // optional. Without args the command is the interpreter's line. With
  // args, a known interpreter (python, python3, node) runs from the argv
  // command + args without any shell; any other program gets its args
  // quoted onto the line, and every test below applies to that whole line.
  // Answers success, output, error and exitCode (the real status: 1 when
  // the program did not start, -1 when a signal ended it); a refusal
  // answers success false, output empty and the reason in error. A missing
  // command is an error value.
  platform::Result<platform::Value> Run(const platform::Context& ctx, const platform::Value::Map& params) const;

  // Whether the allow-list admits the command line (trimmed): it is one of
  // the patterns or begins with one and a blank, or its first word is a
  // base command. Case matters.
  bool isAllowed(std::string_view command) const;

 private:
  ChildEnvironment children_;
};

// The tool as dispatch makes it for every call.
inline ShellCommandSkill NewShellCommandSkill(ChildEnvironment children) {
  return ShellCommandSkill(std::move(children));
}

}  // namespace orbilune::service::skill::tools
