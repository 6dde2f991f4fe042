/*
 * Follows a command through the shell skill: the allow list first, then the checks for compound
 * and background syntax, then the start of a child process. Refusals answer a map with success
 * false, while a missing command is an error value. The later tests cover the environment children
 * receive, which must lack the model keys, for the shell skill and the code executor alike. Some
 * of them read it from real children running env, others from a recording runner that starts
 * nothing and keeps each command for inspection.
 */
#include "internal/service/skill/tools/shell_command_skill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/service/skill/tools/child_environment.h"
#include "internal/service/skill/tools/code_executor_skill.h"
#include "internal/service/skill/tools/shell_allow_list.h"
#include "internal/service/skill/tools/tests/command_fixture.h"
#include "internal/service/skill/tools/tests/children_fixture.h"
#include "internal/service/skill/tools/tests/tool_test_support.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using testing::FakeBin;
using testing::ScopedEnv;
using testing::TempDir;
using testing::textAt;

constexpr const char* kCompound = "compound commands and subshells are not allowed";
constexpr const char* kBackground = "background execution (&) is not allowed";

TEST(ShellCommand, TheTablesHoldTheirCommandsOnceEachInOrder) {
  const auto base = baseCommands();
  const auto patterns = commandPatterns();
  // The exact sizes make an accidental change visible, so adding or removing a command means
  // updating these numbers. Comparing with a set's size finds duplicates, and the first and last
  // entries pin the order.
  EXPECT_EQ(base.size(), 141u);
  EXPECT_EQ(patterns.size(), 370u);
  EXPECT_EQ(std::set<std::string_view>(base.begin(), base.end()).size(), base.size());
  EXPECT_EQ(std::set<std::string_view>(patterns.begin(), patterns.end()).size(), patterns.size());
  EXPECT_EQ(base.front(), "ls");
  EXPECT_EQ(base.back(), "aria2c");
  EXPECT_EQ(patterns.front(), "git status");
  EXPECT_EQ(patterns.back(), "tmux kill-session");
}

TEST(ShellCommand, TheAllowListAdmitsByPatternOrFirstWord) {
  struct Case {
    const char* command;
    bool allowed;
  };
  // Only the start of the line is judged here, with exact case. The first word ends at whitespace,
  // a tab included, so "dir&whoami" is a single unknown word. A known name that merely begins the
  // word is not enough: "kubectlx get" fails although "kubectl" passes. A path such as "/bin/ls"
  // is not matched by its last part.
  const Case cases[] = {
      {" git status", true},       {"ls", true},
      {"LS", false},               {"ls\t-la", true},
      {"kubectl", true},           {"kubectl get pods", true},
      {"kubectlx", false},         {"kubectlx get", false},
      {"sudo rm -rf /", true},     {"terraform apply", true},
      {"dir&whoami", false},       {"bash run.sh", false},
      {"", false},                 {"   ", false},
      {"go run .", true},          {"docker-compose -f a.yml up", true},
      {"mkfs.ext4 /dev/sda", true}, {"/bin/ls", false},
  };
  const ShellCommandSkill shell(processChildren());
  for (const auto& c : cases) EXPECT_EQ(shell.isAllowed(c.command), c.allowed) << '"' << c.command << '"';
}

TEST(ShellCommand, RefusalsAnswerTheReasonWithoutRunningAnything) {
  struct Case {
    const char* command;
    std::string reason;
  };
  // The allow list is asked first, which decides the reason given. In "ls; id" the first word is
  // "ls;", which is not listed; in "ls -la; id" it is "ls", so the semicolon is found by the later
  // check. "0X1" and "NOHUP" show that this check ignores case. A single "&" after a space is
  // reported as background execution, but "a&whoami" as compound.
  const Case cases[] = {
      {"LS", "command \"LS\" is not in the allowed list"},
      {"kubectlx", "command \"kubectlx\" is not in the allowed list"},
      {"dir&whoami", "command \"dir&whoami\" is not in the allowed list"},
      {"ls && x", kCompound},
      {"ls 0X1", kCompound},
      {"ls -la; id", kCompound},
      {"ls; id", "command \"ls; id\" is not in the allowed list"},
      {"ls | wc", kCompound},
      {"echo `id`", kCompound},
      {"echo $(id)", kCompound},
      {"ls > out", kCompound},
      {"echo NOHUP", kCompound},
      {"ls &", kBackground},
      {"ls & pwd", kBackground},
      {"ls &  ", kBackground},
      {"echo a&whoami", kCompound},
      {"ls\nwhoami", kCompound},
      {"ls\rwhoami", kCompound},
      {"cat < /etc/passwd", kCompound},
  };
  const ShellCommandSkill shell(processChildren());
  for (const auto& c : cases) {
    auto got = shell.Run(bg(), {{"command", c.command}});
    ASSERT_TRUE(got) << c.command;
    EXPECT_EQ(textAt(*got, "error"), c.reason) << c.command;
    // Compares the whole map: nothing ran, so there is no exitCode key.
    EXPECT_EQ(*got, Value(Value::Map{{"success", false}, {"output", ""}, {"error", c.reason}})) << c.command;
  }
  // An absent command, an empty one and one that is not a string are all missing, and come back as
  // an error value, not as an answer.
  for (const Value::Map& params : {Value::Map{}, Value::Map{{"command", ""}}, Value::Map{{"command", 3.0}}}) {
    auto missing = shell.Run(bg(), params);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "missing 'command' parameter");
  }
}

TEST(ShellCommand, RunsTheLineAsGivenAndReportsTheRealExitCode) {
  TempDir dir;
  const ShellCommandSkill shell(processChildren());
  auto ok = shell.Run(bg(), {{"command", "  echo hi  "}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, Value(Value::Map{{"success", true}, {"output", "hi\n"}, {"error", ""}, {"exitCode", 0}}));

  // The directory goes in as the working directory: its path may hold a text
  // the line checks refuse (say "0x").
  auto failed = shell.Run(bg(), {{"command", "ls missing"}, {"cwd", dir.str()}});
  ASSERT_TRUE(failed);
  EXPECT_EQ(at(*failed, "success"), Value(false));
  // ls itself exits with 2 for a missing operand, so this shows that the child's own code is
  // passed on and not flattened to 1.
  EXPECT_EQ(at(*failed, "exitCode"), Value(2));
  EXPECT_EQ(at(*failed, "output"), Value(""));
  // The wording of ls depends on system and locale, so only its presence is checked.
  EXPECT_NE(textAt(*failed, "error"), "");

  auto inDir = shell.Run(bg(), {{"command", "pwd"}, {"cwd", dir.str()}});
  ASSERT_TRUE(inDir);
  EXPECT_EQ(at(*inDir, "output"), Value(std::filesystem::canonical(dir.path()).string() + "\n"));
}

TEST(ShellCommand, EachStreamIsCappedAtSixteenMebibytes) {
  // 17000000 bytes is just over the cap of 16 << 20, which is 16777216. The surplus is dropped and
  // the command still counts as successful.
  auto got = ShellCommandSkill(processChildren()).Run(bg(), {{"command", "head -c 17000000 /dev/zero"}});
  ASSERT_TRUE(got);
  EXPECT_EQ(at(*got, "success"), Value(true));
  EXPECT_EQ(textAt(*got, "output").size(), std::size_t{16} << 20);
}

// Other programs get their args quoted onto the line, and every test
// applies to the whole line; python and node take them as their argv, so
// the interpreter line never sees them.
TEST(ShellCommand, ArgsAreQuotedForTheLineOrHandedToAKnownInterpreterAsItsArgv) {
  TempDir dir;
  const FakeBin bin;
  const auto node = bin.add("node", "pwd\n");
  const ShellCommandSkill shell(processChildren());

  // Quoting keeps the double space and the apostrophe intact. The number 7.0 leaves no trace in
  // the output: an argument that is not a string is left out.
  auto quoted = shell.Run(bg(), {{"command", "echo"}, {"args", Value(Value::List{"a  b", 7.0, "it's"})}});
  ASSERT_TRUE(quoted);
  EXPECT_EQ(at(*quoted, "output"), Value("a  b it's\n"));

  // Quoting does not exempt an argument: the checks see the text of the finished line, and the
  // semicolon inside the quotes is still refused.
  auto chained = shell.Run(bg(), {{"command", "echo"}, {"args", Value(Value::List{"x; id"})}});
  ASSERT_TRUE(chained);
  EXPECT_EQ(at(*chained, "error"), Value(kCompound));
  auto program = shell.Run(bg(), {{"command", "bash"}, {"args", Value(Value::List{"/s/build.sh"})}});
  ASSERT_TRUE(program);
  EXPECT_EQ(at(*program, "error"), Value("command \"bash '/s/build.sh'\" is not in the allowed list"));

  // The same kind of text that was refused above reaches node unchanged, since no shell parses an
  // argv.
  const Value::List args{"/s/run.js", "x; id", "$(id)", "a&b"};
  auto direct = shell.Run(bg(), {{"command", "node"}, {"args", Value(args)}, {"cwd", dir.str()}});
  ASSERT_TRUE(direct);
  EXPECT_EQ(*direct, Value(Value::Map{{"success", true}, {"output", dir.str() + "\n"}, {"error", ""}, {"exitCode", 0}}));
  // Exactly one call is required before calls()[0] is read.
  ASSERT_EQ(node.calls().size(), 1u);
  EXPECT_EQ(node.calls()[0].args, (std::vector<std::string>{"/s/run.js", "x; id", "$(id)", "a&b"}));
}

TEST(ChildEnvironment, NamesASettingGivesAsAVariable) {
  struct Case {
    const char* setting;
    std::optional<std::string> name;
  };
  // The whole setting must be a reference, either $NAME or ${NAME} with its closing brace and a
  // name that is not empty. Text before the dollar sign makes it an ordinary value, as does the
  // lack of one.
  const Case cases[] = {
      {"$MY_KEY", "MY_KEY"}, {"${MY_KEY}", "MY_KEY"}, {"${MY_KEY", std::nullopt}, {"${}", std::nullopt},
      {"$", std::nullopt},   {"sk-123", std::nullopt}, {"", std::nullopt},       {"x$KEY", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(variableNamedBy(c.setting), c.name) << c.setting;
}

// Neither the shell's children nor the code executor's see the model keys
// and the agent token, the fixed ones or those the llm settings name;
// everything else passes.
TEST(ChildEnvironment, ChildrenNeverSeeTheModelKeys) {
  // The array keeps the variables set until the test ends, so both children below are started
  // while they exist.
  const ScopedEnv keys[] = {{"ORBILUNE_LLM_API_KEY", "k-orbilune"},  {"ANTHROPIC_AUTH_TOKEN", "k-token"},
                            {"ANTHROPIC_API_KEY", "k-anthropic"},    {"ORBILUNE_EXTERNAL_AGENT_TOKEN", "k-agent"},
                            {"NAMED_KEY", "k-named"},                {"NAMED_BASE", "https://base"},
                            {"PASSES_THROUGH", "yes"}};
  // One name is written with braces and one without; the base address is removed just like the
  // key.
  const ChildEnvironment named = childrenNaming("${NAMED_KEY}", "$NAMED_BASE");
  TempDir work;
  auto shell = ShellCommandSkill(named).Run(bg(), {{"command", "env"}});
  auto code = CodeExecutorSkill(work.str(), 0, named).Execute(bg(), {{"code", "env"}, {"language", "sh"}});
  for (const auto* got : {&shell, &code}) {
    ASSERT_TRUE(*got);
    const std::string env = textAt(**got, "output");
    // Shows that the environment really arrived. Without this, an empty output would satisfy the
    // searches for secrets below.
    EXPECT_NE(env.find("PASSES_THROUGH=yes"), std::string::npos);
    // Searches for the values, not the variable names, so a secret passed on under another name
    // would be found as well.
    for (const char* secret : {"k-orbilune", "k-token", "k-anthropic", "k-agent", "k-named", "https://base"}) {
      EXPECT_EQ(env.find(secret), std::string::npos) << secret;
    }
  }
}

// The shell and code tools hand their runner the argv and the whole
// environment a real child would get: the Env's variables less the model
// keys and the variable the live settings name.
TEST(ChildEnvironment, AToolHandsItsRunnerTheArgvAndTheScrubbedEnvironment) {
  auto env = std::make_shared<platform::FakeEnv>();
  env->setVariables({{"PATH", "/opt/tools/bin"},
                     {"ORBILUNE_LLM_API_KEY", "k-orbilune"},
                     {"ANTHROPIC_AUTH_TOKEN", "k-token"},
                     {"ANTHROPIC_API_KEY", "k-anthropic"},
                     {"ORBILUNE_EXTERNAL_AGENT_TOKEN", "k-agent"},
                     {"NAMED_KEY", "k-named"},
                     {"PASSES_THROUGH", "yes"}});
  // Each command gets this fixed outcome without being started, so neither python3 nor /srv/task
  // has to exist.
  const auto runner =
      std::make_shared<RecordingRunner>(platform::process::Outcome{.exitCode = 0, .stdoutText = "ran\n"});
  const ChildEnvironment children(env, runner, liveNaming("${NAMED_KEY}", ""));
  TempDir work;

  const ShellCommandSkill shell(children);
  const auto line = shell.Run(bg(), {{"command", "ls -la"}, {"cwd", "/srv/task"}});
  const auto script = shell.Run(bg(), {{"command", "python3"}, {"args", Value::List{"run.py", "a b"}}});
  const auto code = CodeExecutorSkill(work.str(), 0, children).Execute(bg(), {{"code", "echo hi"}, {"language", "sh"}});
  for (const auto* got : {&line, &script}) {
    ASSERT_TRUE(*got);
    EXPECT_EQ(**got, Value(Value::Map{{"success", true}, {"output", "ran\n"}, {"error", ""}, {"exitCode", 0}}));
  }
  ASSERT_TRUE(code);
  EXPECT_EQ(textAt(*code, "output"), "ran\n");

  const auto commands = runner->commands();
  ASSERT_EQ(commands.size(), 3u);
  // A plain command goes through /bin/sh -c as one line, while python3 with args becomes the argv
  // itself, with "a b" kept as one argument.
  EXPECT_EQ(commands[0].argv, (std::vector<std::string>{"/bin/sh", "-c", "ls -la"}));
  EXPECT_EQ(commands[0].cwd, "/srv/task");
  EXPECT_EQ(commands[1].argv, (std::vector<std::string>{"python3", "run.py", "a b"}));
  ASSERT_EQ(commands[2].argv.size(), 2u);
  EXPECT_EQ(commands[2].argv[0], "/bin/sh");
  EXPECT_EQ(std::filesystem::path(commands[2].argv[1]).extension(), ".sh");
  // The code executor writes the script to a file in its work directory and hands over the
  // absolute path. Only the beginning and the extension are checked, as the part between them is
  // not fixed.
  EXPECT_TRUE(commands[2].argv[1].starts_with(std::filesystem::absolute(work.path()).string() + "/run-"))
      << commands[2].argv[1];
  // The maps must be equal, so a surviving key fails the test, and so does a lost PATH or an added
  // variable.
  const std::map<std::string, std::string> scrubbed{{"PATH", "/opt/tools/bin"}, {"PASSES_THROUGH", "yes"}};
  for (const auto& command : commands) EXPECT_EQ(command.env, scrubbed);
}

// Without an Env and a runner a child starts nowhere, not on this process.
TEST(ChildEnvironment, NoneGivenStartsNothing) {
  const auto got = ShellCommandSkill(ChildEnvironment()).Run(bg(), {{"command", "ls"}});
  ASSERT_TRUE(got);
  // "ls" passes the line checks, so this is the answer to a failed start: exit code 1 and an empty
  // error text, still a map and not an error value.
  EXPECT_EQ(*got, Value(Value::Map{{"success", false}, {"output", ""}, {"error", ""}, {"exitCode", 1}}));
  // requireChildren rejects the same empty environment with an exception, for owners that cannot
  // work without one.
  EXPECT_THROW(requireChildren(ChildEnvironment(), "Owner"), std::invalid_argument);
}

}  // namespace
}  // namespace orbilune::service::skill::tools
