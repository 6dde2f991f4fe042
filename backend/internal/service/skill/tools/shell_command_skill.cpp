/*
 * Decides whether a command may run, runs it and turns the outcome into the tool's answer. Run
 * either passes an argv straight to ran or builds one line, which must get through isAllowed and
 * then the mark tests before the interpreter sees it. The order of these tests decides which
 * reason a refused caller reads. Refusals and failed runs are ordinary values with success false;
 * only a missing command is an error value.
 */
#include "internal/service/skill/tools/shell_command_skill.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "internal/service/skill/tools/child_environment.h"
#include "internal/service/skill/tools/shell_allow_list.h"
#include "internal/service/skill/tools/tool_params.h"
#include "pkg/platform/format.h"
#include "pkg/platform/process/process.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools {

namespace {

using platform::Value;

// Chaining, piping, substitution, redirection, hexadecimal literals, nohup.
constexpr std::string_view kCompoundMarks[] = {";", "|", "&&", "||", "`", "$(", "0x", ">", "nohup"};
// Separators the marks above miss once background runs are refused: a bare
// "&" between words (cmd.exe runs both sides), input redirection and line
// breaks (each line is a command of its own).
constexpr std::string_view kOtherSeparators[] = {"&", "<", "\r", "\n"};

// 16 MiB, or 16777216 bytes, for each of the two streams.
constexpr std::size_t kStreamCap = std::size_t{16} << 20;

const char* const kCompound = "compound commands and subshells are not allowed";

// Programs that run a script from their argv, where no interpreter line is
// needed and so none of the line's tests is either.
bool runsScriptFromArgv(std::string_view program) {
  return program == "python" || program == "python3" || program == "node";
}

const std::unordered_set<std::string_view>& baseCommandSet() {
  // Built once, on first use. The views in it point into the constant table, which outlives the
  // set.
  static const std::unordered_set<std::string_view> set(baseCommands().begin(), baseCommands().end());
  return set;
}

// The first white-space separated word of a trimmed text.
std::string_view firstWord(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Goes by whole characters, so white space of several bytes also ends the word; an invalid
    // byte counts as part of it.
    const auto r = platform::decodeRune(s.substr(i));
    if (r.valid && platform::isSpace(r.rune)) break;
    i += r.width;
  }
  return s.substr(0, i);
}

// A single-quoted word for the interpreter.
std::string quoteWord(std::string_view s) {
  std::string out = "'";
  for (const char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Has no exitCode, unlike the answers of ran, since no program was started.
Value refused(std::string reason) {
  return Value(Value::Map{{"success", false}, {"output", ""}, {"error", std::move(reason)}});
}

Value ran(const platform::Context& ctx, std::vector<std::string> argv, std::string cwd,
          const ChildEnvironment& children) {
  platform::process::Command command;
  command.argv = std::move(argv);
  command.cwd = std::move(cwd);
  command.stdoutCap = kStreamCap;
  command.stderrCap = kStreamCap;
  const auto outcome = children.run(ctx, std::move(command));
  if (!outcome) return Value(Value::Map{{"success", false}, {"output", ""}, {"error", ""}, {"exitCode", 1}});
  // A zero exit code alone is not success: a run that was signalled, timed out or cancelled has
  // failed too.
  const bool ok = outcome->exitCode == 0 && outcome->signal == 0 && !outcome->timedOut && !outcome->cancelled;
  return Value(Value::Map{{"success", ok},
                          {"output", outcome->stdoutText},
                          {"error", outcome->stderrText},
                          {"exitCode", ok ? 0 : outcome->exitCode}});
}

}  // namespace

bool ShellCommandSkill::isAllowed(std::string_view command) const {
  const std::string_view line = platform::trimSpace(command);
  if (line.empty()) return false;
  for (const std::string_view pattern : commandPatterns()) {
    if (line == pattern) return true;
    // The size test comes first so that the index after the pattern stays inside the line.
    if (line.size() > pattern.size() && line.starts_with(pattern) && line[pattern.size()] == ' ') return true;
  }
  return baseCommandSet().contains(firstWord(line));
}

platform::Result<Value> ShellCommandSkill::Run(const platform::Context& ctx, const Value::Map& params) const {
  const std::string command = textParam(params, "command");
  if (command.empty()) return platform::fail("missing 'command' parameter");
  std::vector<std::string> args;
  if (const Value::List* given = listParam(params, "args")) {
    for (const Value& item : *given) {
      // Items that are not text are dropped. If none is left, even python takes the way of a plain
      // line below.
      if (const std::string* s = item.getString()) args.push_back(*s);
    }
  }
  std::string cwd = textParam(params, "cwd");

  // The name must match exactly; "/usr/bin/python3" is treated as a line and has to pass the
  // tests.
  if (!args.empty() && runsScriptFromArgv(command)) {
    args.insert(args.begin(), command);
    return ran(ctx, std::move(args), std::move(cwd), children_);
  }

  std::string line = command;
  // The marks are searched in the quoted arguments too, so echo with the argument a;b is refused
  // although the quotes would keep it one word.
  for (const std::string& arg : args) line += " " + quoteWord(arg);
  if (!isAllowed(line)) return refused(platform::sprintf("command %q is not in the allowed list", line));
  const std::string lower = platform::toLowerUnicode(line);
  for (const std::string_view mark : kCompoundMarks) {
    // The lowered copy also catches "0X1F" and "NOHUP".
    if (line.contains(mark) || lower.contains(mark)) return refused(kCompound);
  }
  // Comes before the bare "&" test so that "sleep 5 &" gets its own reason; "ls a&b" passes here
  // and is refused below.
  if (line.contains(" &") || platform::trimSpace(line).ends_with('&')) {
    return refused("background execution (&) is not allowed");
  }
  // Looks at the untrimmed line, so "ls" with a closing line break is refused here although
  // isAllowed trimmed it and said yes.
  for (const std::string_view mark : kOtherSeparators) {
    if (line.contains(mark)) return refused(kCompound);
  }
  return ran(ctx, platform::process::interpreterArgv(line), std::move(cwd), children_);
}

}  // namespace orbilune::service::skill::tools
