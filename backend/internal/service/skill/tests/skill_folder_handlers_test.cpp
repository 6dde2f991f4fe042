/*
 * Runs the openclaw_script and openclaw_markdown handlers through SkillSystem::Execute and checks
 * what reaches the shell tool or comes back from SKILL.md. Most script cases use a fixture whose
 * shell tool records its parameters, so command, arguments and working directory can be compared
 * without starting a program; one test goes through the real tool. The markdown cases write skill
 * folders to a temporary directory, which also serves as, or contains, the configured skills
 * directory. Results and errors are compared in full, as the wording belongs to what is being
 * checked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/skill/tests/skill_test_support.h"
#include "internal/service/skill/tools/tests/command_fixture.h"
#include "internal/service/tests/temp_dir.h"

namespace orbilune::service::skill {
namespace {

using platform::Value;

// The marker for a success differs from the expected messages, so an unexpected success shows up
// as a readable mismatch.
std::string errorOf(const ToolResult& r) { return r ? std::string("<no error>") : r.error().message(); }

// A system whose shell tool records what it was asked to run.
struct ScriptFixture {
  // Stays empty until the shell tool is called, which lets a test prove that a refusal happened
  // before the shell was reached.
  std::optional<Params> shellCall;
  std::optional<platform::Error> shellFails;
  std::shared_ptr<SkillSystem> system;

  explicit ScriptFixture(std::filesystem::path skillsDirectory = {}) {
    DispatchTable table = builtinDispatch();
    // The tool must be set before the table is moved into the system. It captures this and writes
    // into the fixture, so a fixture must stay where it was built: a copy or a move would leave
    // the tool recording into the old object.
    table.setTool("shell_command", [this](const ToolCall& c) -> ToolResult {
      shellCall = c.params;
      // The call is recorded first, so the parameters can be inspected even when the tool is told
      // to fail.
      if (shellFails) return platform::fail(*shellFails);
      return Value(Value::Map{{"success", true}});
    });
    system = NewSkillSystem(std::move(table), onThisProcess({.skillsDirectory = std::move(skillsDirectory)}));
    auto skill = std::make_shared<Skill>();
    skill->ID = "tools";
    skill->Enabled.store(true);
    skill->Actions = {{.Name = "build", .Handler = "openclaw_script"},
                      {.Name = "execute", .Handler = "openclaw_markdown"}};
    system->Register(std::move(skill));
  }

  ToolResult run(Params params) { return system->Execute(bg(), "tools", "build", params); }
};

Value texts(std::vector<std::string> items) {
  Value::List l(items.begin(), items.end());
  return Value(std::move(l));
}

// With a known type the command is the program and the script path becomes the first argument;
// otherwise the script itself is the command and only the given arguments follow. The path ends in
// .ts in each case, so the type parameter decides and not the extension. Types match by case,
// which is why PY counts as unknown.
TEST(OpenClawScript, TypeChoosesTheProgramAndTheScriptLeadsItsArguments) {
  struct Case {
    const char* type;  // nullptr: absent
    std::string command;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"ts", "node", {"/skills/t/scripts/run.ts", "a", "b"}},   {"js", "node", {"/skills/t/scripts/run.ts", "a", "b"}},
      {"py", "python", {"/skills/t/scripts/run.ts", "a", "b"}}, {"sh", "bash", {"/skills/t/scripts/run.ts", "a", "b"}},
      {"bash", "bash", {"/skills/t/scripts/run.ts", "a", "b"}}, {"PY", "/skills/t/scripts/run.ts", {"a", "b"}},
      {nullptr, "/skills/t/scripts/run.ts", {"a", "b"}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps a call recorded earlier from satisfying the check below.
    ScriptFixture f;
    // Of the four arguments only the two texts are passed on: 7.0 and true are dropped, which
    // leaves a and b.
    Params params{{"script_path", "/skills/t/scripts/run.ts"}, {"args", Value(Value::List{"a", 7.0, true, "b"})}};
    // A null type leaves the key out altogether, so the last case tests an absent parameter and
    // not an empty one.
    if (c.type) params["type"] = c.type;
    auto result = f.run(params);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, Value(Value::Map{{"success", true}}));
    ASSERT_TRUE(f.shellCall) << (c.type ? c.type : "no type");
    EXPECT_EQ(f.shellCall->at("command"), Value(c.command)) << (c.type ? c.type : "no type");
    EXPECT_EQ(f.shellCall->at("args"), texts(c.args)) << (c.type ? c.type : "no type");
    EXPECT_EQ(f.shellCall->at("cwd"), Value("/skills/t/scripts"));
  }
}

// A working_dir that is not text is ignored like an absent one. The script's parent folder is used
// then, with "." for a bare file name, since an empty path names no folder, and "/" for a script
// at the root.
TEST(OpenClawScript, WorkingDirectoryIsGivenOrTheScriptsOwn) {
  struct Case {
    Params params;
    const char* cwd;
  };
  const Case cases[] = {
      {{{"script_path", "scripts/run.py"}, {"working_dir", "/work/here"}}, "/work/here"},
      {{{"script_path", "scripts/run.py"}}, "scripts"},
      {{{"script_path", "run.py"}, {"working_dir", 3.0}}, "."},
      {{{"script_path", "/run.py"}}, "/"},
  };
  for (const auto& c : cases) {
    ScriptFixture f;
    ASSERT_TRUE(f.run(c.params));
    EXPECT_EQ(f.shellCall->at("cwd"), Value(c.cwd)) << c.cwd;
  }
}

TEST(OpenClawScript, RefusalsAndShellFailures) {
  ScriptFixture f;
  EXPECT_EQ(errorOf(f.run({})), "openclaw_script: script_path is required");
  // A number counts as a missing path; it is not turned into text.
  EXPECT_EQ(errorOf(f.run({{"script_path", 12.0}})), "openclaw_script: script_path is required");
  EXPECT_FALSE(f.shellCall);

  const platform::Error refused("command \"bash\" is not in the allowed list");
  f.shellFails = refused;
  auto failed = f.run({{"script_path", "/s/build.sh"}, {"type", "sh"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "openclaw_script: script execution failed: command \"bash\" is not in the allowed list");
  // The handler's prefix wraps the shell's error without replacing it, so callers can still
  // recognise the original cause.
  EXPECT_TRUE(platform::is(failed.error(), refused));
}

// The real shell tool behind the handler: node runs the script from its
// argv, so arguments reach it untouched, in the script's folder; a shell
// script stays refused, and so does a script that is its own program.
TEST(OpenClawScript, ATypeScriptScriptRunsThroughNodeInItsFolder) {
  testing::TempDir dir;
  const auto script = dir.write("t/scripts/run.ts",
                                "console.log(process.argv.slice(2).join('|') + ' ' + process.cwd());\n");
  // Declared outside the if so that the substitute node lives until the end of the test, beyond
  // both runs below.
  std::optional<tools::testing::FakeBin> bin;
  if (tools::testing::onPath("node").empty()) {
    bin.emplace();
    // The shift drops the script path and IFS joins the remaining arguments with a bar, which
    // gives the same output as the script has under a real node, where slice(2) skips the program
    // and the script.
    bin->add("node", "shift; IFS='|'; echo \"$*\" \"$(pwd)\"\n");
  }
  const auto system = NewSkillSystem(onThisProcess());
  auto skill = std::make_shared<Skill>();
  skill->ID = "t";
  skill->Enabled.store(true);
  skill->Actions = {{.Name = "run", .Handler = "openclaw_script"}};
  system->Register(std::move(skill));
  auto run = [&](Params p) { return system->Execute(bg(), "t", "run", p); };

  auto ran = run({{"script_path", script.string()}, {"type", "ts"}, {"args", Value(Value::List{"a b", 3.0, "c;d"})}});
  ASSERT_TRUE(ran) << ran.error().message();
  // The number 3.0 is dropped, while the blank and the semicolon survive inside their arguments. A
  // real node reports its folder with links resolved, so the temporary directory's own path must
  // contain none for this to match.
  EXPECT_EQ(*ran, Value(Value::Map{{"success", true},
                                   {"output", "a b|c;d " + (dir.path() / "t" / "scripts").string() + "\n"},
                                   {"error", ""},
                                   {"exitCode", 0}}));
  auto elsewhere = run({{"script_path", script.string()}, {"type", "js"}, {"working_dir", dir.str()}});
  ASSERT_TRUE(elsewhere);
  // No arguments were given, so the joined part is empty and the output starts with the separating
  // blank.
  EXPECT_EQ(*elsewhere->find("output"), Value(" " + dir.str() + "\n"));

  dir.write("t/scripts/build.sh", "echo built\n");
  const std::string sh = (dir.path() / "t/scripts/build.sh").string();
  auto shell = run({{"script_path", sh}, {"type", "sh"}});
  // The real tool reports a command outside its list in the error field of a successful result, so
  // the handler has no failure to wrap here.
  ASSERT_TRUE(shell);
  EXPECT_EQ(*shell->find("error"), Value("command \"bash '" + sh + "'\" is not in the allowed list"));
  auto own = run({{"script_path", sh}, {"args", Value(Value::List{"x"})}});
  ASSERT_TRUE(own);
  EXPECT_EQ(*own->find("error"), Value("command \"" + sh + " 'x'\" is not in the allowed list"));
}

TEST(OpenClawMarkdown, TheFolderWinsOverAGivenBodyAndIsReadOnEveryCall) {
  testing::TempDir dir;
  dir.write("pdf/SKILL.md", "---\nname: pdf\ndescription: Converts PDF\n---\n\nUse pdftotext.\n");
  ScriptFixture f(dir.path());
  // The body parameter is set on purpose to show that it is ignored once a folder is given.
  const Params params{{"skill_dir", (dir.path() / "pdf").string()}, {"body", "stale body"}};
  auto got = f.system->Execute(bg(), "tools", "execute", params);
  ASSERT_TRUE(got) << got.error().message();
  // The text after the front matter is trimmed at both ends, so the blank line and the final
  // newline are gone.
  EXPECT_EQ(*got, Value(Value::Map{{"skill_dir", (dir.path() / "pdf").string()},
                                   {"body", "Use pdftotext."},
                                   {"name", "pdf"},
                                   {"description", "Converts PDF"}}));

  dir.write("pdf/SKILL.md", "---\nname: pdf\ndescription: Converts PDF\n---\nNew steps.");
  // The same parameters now return the rewritten text, so a body kept from the first call would
  // fail here.
  got = f.system->Execute(bg(), "tools", "execute", params);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got->find("body"), Value("New steps."));
}

TEST(OpenClawMarkdown, BodyAloneAndTheRefusals) {
  testing::TempDir dir;
  dir.write("broken/SKILL.md", "no front matter");
  ScriptFixture f(dir.path());
  auto exec = [&](Params p) { return f.system->Execute(bg(), "tools", "execute", p); };

  auto bodyOnly = exec({{"body", "Just do it."}});
  ASSERT_TRUE(bodyOnly);
  // Without a folder there is no front matter to read, so the result holds the body and no name,
  // description or skill_dir.
  EXPECT_EQ(*bodyOnly, Value(Value::Map{{"body", "Just do it."}}));
  EXPECT_EQ(errorOf(exec({})), "openclaw_markdown: either skill_dir or body is required");
  const std::string missing = (dir.path() / "none").string();
  EXPECT_EQ(errorOf(exec({{"skill_dir", missing}})), "openclaw_markdown: failed to read SKILL.md: not found");
  // This folder lies inside the skills directory and its file can be read, so the parse error is
  // passed on in detail.
  EXPECT_EQ(errorOf(exec({{"skill_dir", (dir.path() / "broken").string()}})),
            "openclaw_markdown: failed to parse SKILL.md: SKILL.md must start with YAML frontmatter (---)");
}

// SKILL.md is read only from folders in the skills directory, by handle,
// a regular file of at most 1 MiB; every refusal reads the same, whether
// or not the path outside exists.
TEST(OpenClawMarkdown, OnlyFoldersInTheSkillsDirectoryAreReadAndEveryRefusalReadsAlike) {
  testing::TempDir dir;
  const std::string front = "---\nname: pdf\ndescription: Converts PDF\n---\n";
  const auto skills = dir.mkdir("skills");
  dir.write("skills/pdf/SKILL.md", front + "Inside.");
  dir.write("skills/pdf/notes.md", front + "Notes.");
  dir.write("outside/SKILL.md", front + "Outside.");
  // Both links sit inside the skills directory; what counts is where they lead, so linked is
  // refused and alias is read.
  std::filesystem::create_directory_symlink(dir.path() / "outside", skills / "linked");
  std::filesystem::create_directory_symlink(skills / "pdf", skills / "alias");
  dir.mkdir("skills/dev");
  // This file never ends, so reading it until the end would not finish.
  std::filesystem::create_symlink("/dev/zero", skills / "dev" / "SKILL.md");
  dir.mkdir("skills/fifo");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo((skills / "fifo" / "SKILL.md").c_str(), 0600), 0);
  // The two sizes lie either side of the limit: front matter and filler make 1 MiB plus one byte
  // here and exactly 1 MiB in the next file.
  dir.write("skills/big/SKILL.md", front + std::string((1u << 20) - front.size() + 1, 'x'));
  dir.write("skills/full/SKILL.md", front + std::string((1u << 20) - front.size(), 'x'));

  ScriptFixture f(skills);
  // Folds error text and body into one string, so accepted and refused folders can share a table.
  auto bodyOf = [&](const std::string& skillDir) -> std::string {
    auto got = f.system->Execute(bg(), "tools", "execute", {{"skill_dir", skillDir}});
    if (!got) return got.error().message();
    const Value* body = got->find("body");
    return body && body->getString() ? *body->getString() : "<no body>";
  };
  const std::string refused = "openclaw_markdown: failed to read SKILL.md: not found";
  // The two names with a trailing zero byte matter because a C string ends there: appending
  // /SKILL.md and opening the result would reach notes.md, which has valid front matter, or the
  // pdf folder itself. The paths with dots and the plain outside path lead to a SKILL.md that does
  // exist, yet they must read the same as the missing one.
  const struct {
    std::string skillDir;
    std::string want;
  } cases[] = {
      {(skills / "pdf").string(), "Inside."},
      {(skills / "alias").string(), "Inside."},
      {(skills / "pdf" / ".." / ".." / "outside").string(), refused},
      {(skills / "../outside").string(), refused},
      {(dir.path() / "outside").string(), refused},
      {(dir.path() / "missing").string(), refused},
      {(skills / "linked").string(), refused},
      {(skills / "pdf" / "notes.md").string() + std::string(1, '\0'), refused},
      {(skills / "pdf").string() + std::string(1, '\0'), refused},
      {"/dev/zero", refused},
      {"/dev", refused},
      {(skills / "dev").string(), refused},
      {(skills / "fifo").string(), refused},
      {(skills / "big").string(), refused},
  };
  for (const auto& c : cases) EXPECT_EQ(bodyOf(c.skillDir), c.want) << c.skillDir;
  EXPECT_EQ(bodyOf((skills / "full").string()).size(), (1u << 20) - front.size());

  // Without a skills directory no folder is read.
  ScriptFixture none;
  // The folder is the one that gave its body above, so only the absent skills directory can
  // explain the refusal.
  auto got = none.system->Execute(bg(), "tools", "execute", {{"skill_dir", (skills / "pdf").string()}});
  EXPECT_EQ(errorOf(got), refused);
}

}  // namespace
}  // namespace orbilune::service::skill
