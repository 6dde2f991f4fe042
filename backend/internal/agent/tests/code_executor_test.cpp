/*
 * Runs the code executor against scripted model replies and checks what lands on disk, what the
 * result reports and which build tools were called. A test builds a Rig, whose provider returns
 * canned replies in place of a model, calls ExecuteTask, then compares the result with the files
 * in a temporary workspace. Several tests follow names and links that point out of the task folder
 * and look at the directory tree as well as the error. The tool tests put fake python3, go and
 * node programs first on PATH, so these must be in place before the task runs; the fakes record
 * the arguments they get.
 */
#include "internal/agent/code_executor.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal/agent/code_prompt.h"
#include "internal/agent/tests/agent_test_support.h"
#include "internal/service/skill/tools/tests/children_fixture.h"
#include "tests/harness/scripted_provider.h"
#include "internal/service/tests/temp_dir.h"
#include "tests/harness/fake_cli.h"
#include "tests/harness/scoped_env.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::agent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orbilune::testing::ScriptedProvider;
using service::testing::TempDir;

// Binary mode keeps line endings as written, so comparisons are byte for byte. A file that cannot
// be opened reads as an empty string, not as an error.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Folders are listed as well as files, so a result of only "ws" and "ws/task" means the task
// folder was made but nothing was put in it. Sorting is needed because directory iteration has no
// fixed order.
std::vector<std::string> treeOf(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

// One executor with its own workspace and its own list of replies. The workspace "ws" sits one
// level below the temporary root, so a write that climbs out of it still lands where treeOf(root)
// can see it. The constructor does not create "ws"; tests that need it before the task runs create
// it themselves.
struct Rig {
  explicit Rig(std::vector<platform::Result<std::string>> replies,
               CodeExecutorOptions options = {.children = service::skill::tools::processChildren()})
      : provider(std::make_shared<ScriptedProvider>(std::move(replies))),
        executor(NewCodeExecutor((root.path() / "ws").string(), provider, quiet(), options)) {}
  fs::path ws() const { return root.path() / "ws"; }

  // The order of these members matters: the executor's initializer uses root and provider, so both
  // must be built first. Destruction runs backwards, which lets go of the executor before the
  // folder is removed.
  TempDir root;
  std::shared_ptr<ScriptedProvider> provider;
  std::shared_ptr<CodeExecutor> executor;
};

// The description holds a line break and both arguments are non-ASCII, so the golden file also
// fixes how those are carried into the prompt. Any change to the template text needs the golden
// file changed with it.
TEST(CodePrompt, IsTheTemplateWithTheNameAndDescription) {
  EXPECT_EQ(buildCodePrompt("页面", "做一个\n登录页"),
            readText(fs::path(ORBILUNE_AGENT_GOLDEN_DIR) / "code_prompt.txt"));
}

TEST(SanitizeFilename, ReplacesPathAndShellCharactersAndSpaces) {
  EXPECT_EQ(sanitizeFilename("a/b c"), "a_b_c");
  // Neighbouring characters are not merged into one underscore: the six in *?"<>| become six
  // underscores after the z.
  EXPECT_EQ(sanitizeFilename(R"(x\y:z*?"<>|.txt)"), "x_y_z______.txt");
  EXPECT_EQ(sanitizeFilename("页面 设计"), "页面_设计");
  // Two dots contain no character that gets replaced, so the name comes back unchanged.
  // ExecuteTask turns it down later, when it makes the folder.
  EXPECT_EQ(sanitizeFilename(".."), "..");
}

TEST(CodeExecutor, AnHtmlGenerationIsWrittenIntoTheTaskFolder) {
  Rig rig({R"({"action":"generate","language":"html","files":{"index.html":"<!DOCTYPE html><p>hi</p>"},"reasoning":"r"})"});
  const auto r = rig.executor->ExecuteTask(bg(), "a/b c", "做一个页面");
  // The folder takes the cleaned name: the slash and the space of "a/b c" each become an
  // underscore.
  const fs::path dir = rig.ws() / "a_b_c";
  EXPECT_TRUE(r.Success) << r.Error;
  EXPECT_EQ(r.Output, "HTML file ready at: " + dir.string());
  EXPECT_EQ(r.Error, "");
  // Created files are reported with their full path, not with the name the reply used.
  EXPECT_EQ(r.FilesCreated, std::vector<std::string>{(dir / "index.html").string()});
  EXPECT_EQ(readText(dir / "index.html"), "<!DOCTYPE html><p>hi</p>");
  EXPECT_GE(r.DurationMs, 0);

  const auto requests = rig.provider->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Model, "MiniMax-M2.7");
  EXPECT_DOUBLE_EQ(requests[0].Temperature, 0.3);
  EXPECT_EQ(requests[0].MaxTokens, 8000);
  ASSERT_EQ(requests[0].Messages.size(), 1u);
  EXPECT_EQ(requests[0].Messages[0].Role, "user");
  // The prompt gets the task name as it was given; cleaning applies to the folder name alone.
  EXPECT_EQ(requests[0].Messages[0].Content, buildCodePrompt("a/b c", "做一个页面"));
}

TEST(CodeExecutor, FileNamesThatLeaveTheTaskFolderAreRefused) {
  // Three ways out: straight up, up after first going down, and an absolute path. The second
  // resolves to ws/evil.txt, since one ".." undoes "sub" and the other leaves "task".
  for (const char* name : {"../evil.txt", "sub/../../evil.txt", "/tmp/orbilune-absolute-evil.txt"}) {
    Rig rig({std::string(R"({"language":"html","files":{")") + name + R"(":"x"}})"});
    const auto r = rig.executor->ExecuteTask(bg(), "task", "d");
    EXPECT_FALSE(r.Success) << name;
    EXPECT_TRUE(r.Error.starts_with("failed to write code files: ")) << name << ": " << r.Error;
    // The tree is taken from the root above the workspace, so a file written beside "ws" would
    // show up too. It also proves that no "sub" folder is left behind by the refused name.
    EXPECT_EQ(treeOf(rig.root.path()), (std::vector<std::string>{"ws", "ws/task"})) << name;
    EXPECT_FALSE(fs::exists("/tmp/orbilune-absolute-evil.txt"));
  }
  // A folder of two dots would be the workspace's parent.
  Rig rig({R"({"language":"html","files":{"a.html":"x"}})"});
  const auto r = rig.executor->ExecuteTask(bg(), "..", "d");
  EXPECT_TRUE(r.Error.starts_with("failed to create task directory: ")) << r.Error;
  // The folder is settled before the model is asked, so a refused task name costs no request.
  EXPECT_TRUE(rig.provider->requests().empty());
}

TEST(CodeExecutor, ALinkInsideTheTaskFolderDoesNotCarryWritesOut) {
  // The name out/x.html stays inside the folder when read as text. It is the link on disk that
  // leads elsewhere, so checking the name alone would let this write through.
  Rig rig({R"({"language":"html","files":{"out/x.html":"x"}})"});
  TempDir elsewhere;
  fs::create_directories(rig.ws() / "task");
  fs::create_directory_symlink(elsewhere.path(), rig.ws() / "task" / "out");
  const auto r = rig.executor->ExecuteTask(bg(), "task", "d");
  EXPECT_TRUE(r.Error.starts_with("failed to write code files: ")) << r.Error;
  EXPECT_TRUE(elsewhere.entries().empty());
}

// A task folder that is a link, relative or absolute, would carry the
// files, the build and the artifact scan wherever it points: the task
// fails before anything is asked or written.
TEST(CodeExecutor, ATaskFolderThatIsALinkFailsTheTask) {
  for (const bool absolute : {false, true}) {
    Rig rig({R"({"language":"html","files":{"index.html":"x"}})"});
    TempDir elsewhere;
    fs::create_directories(rig.ws());
    // A relative link target is resolved from the folder that holds the link, hence the path is
    // computed from ws() and not from the current directory.
    fs::create_directory_symlink(absolute ? elsewhere.path() : fs::relative(elsewhere.path(), rig.ws()), rig.ws() / "task");
    const auto r = rig.executor->ExecuteTask(bg(), "task", "d");
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Error, "failed to create task directory: " + (rig.ws() / "task").string() + " is a symbolic link");
    EXPECT_TRUE(r.FilesCreated.empty());
    EXPECT_TRUE(elsewhere.entries().empty());
    EXPECT_TRUE(rig.provider->requests().empty());
  }
}

// One model reply and the result it must lead to. The error is compared for failures and the
// output for successes, while the file list is compared in both cases, so a failing case that
// lists no files also asserts that none were reported.
struct ReplyCase {
  const char* name;
  platform::Result<std::string> reply;
  bool success;
  std::string error;                // exact, for failures
  std::vector<std::string> files;   // relative to the task folder
  std::string outputPrefix;         // the output without the folder
};
// GoogleTest finds this overload by argument lookup and prints the case name. Without it a failure
// would show the struct as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class CodeReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CodeReplies, BecomeFilesOrTheRightError) {
  const ReplyCase& tc = GetParam();
  Rig rig({tc.reply});
  const auto r = rig.executor->ExecuteTask(bg(), "t", "d");
  const fs::path dir = rig.ws() / "t";
  EXPECT_EQ(r.Success, tc.success) << r.Error;
  if (!tc.success) {
    EXPECT_EQ(r.Error, tc.error);
  }
  std::vector<std::string> expected;
  for (const auto& f : tc.files) expected.push_back((dir / f).string());
  EXPECT_EQ(r.FilesCreated, expected);
  if (tc.success) {
    EXPECT_EQ(r.Output, tc.outputPrefix + dir.string());
  }
}

// The braces of the style rule look like the start of a JSON object but do not hold valid JSON.
// The page must still be kept whole as index.html.
const char* const kStyledPage = "<!DOCTYPE html>\n<html><head><style>body { margin: 0; }</style></head></html>";

// The cases mark the line between an answer and an error. "ask" with questions and "search"
// succeed without any file, but "ask" without questions fails. The braces in p{} form a valid
// empty JSON object, and that page fails with an empty language and 0 files, unlike the page whose
// style rule has content. The last argument turns the case name into the test name, so names must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeReplies,
    ::testing::Values(
        ReplyCase{"JsonInsideASentence",
                  "Here it is: {\"language\":\"html\",\"files\":{\"index.html\":\"<p>x</p>\"}} Enjoy!", true, "",
                  {"index.html"}, "HTML file ready at: "},
        ReplyCase{"BareHtmlWithStyleBraces", kStyledPage, true, "", {"index.html"}, "HTML file ready at: "},
        ReplyCase{"StyleOfEmptyBraces", "<html><style>p{}</style></html>", false,
                  "code generation failed: invalid LLM response: language=\"\" files=0"},
        ReplyCase{"AskWithQuestions", R"({"action":"ask","questions":["哪个数据库？"],"reasoning":"r"})", true, "", {},
                  "Files created in: "},
        ReplyCase{"SearchDecision", R"({"action":"search","search_query":"q"})", true, "", {}, "Files created in: "},
        ReplyCase{"AskWithoutQuestions", R"({"action":"ask"})", false,
                  "code generation failed: invalid LLM response: language=\"\" files=0"},
        ReplyCase{"FilesWithoutLanguageAreDetectedFromTheFolder",
                  R"({"action":"generate","files":{"page.html":"<p>x</p>"}})", true, "", {"page.html"},
                  "HTML file ready at: "},
        ReplyCase{"LanguageWithoutFiles", R"({"language":"go","files":{}})", false,
                  "code generation failed: invalid LLM response: language=\"go\" files=0"},
        ReplyCase{"PlainText", "hello there", false,
                  "code generation failed: failed to parse LLM response as JSON: invalid character 'h' looking for "
                  "beginning of value"},
        ReplyCase{"VendorFailure", platform::fail("unexpected status 500: down"), false,
                  "code generation failed: unexpected status 500: down"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodeExecutor, WithoutAProviderNothingIsGenerated) {
  TempDir root;
  // A null provider is accepted at construction; the failure appears when a task runs.
  const auto executor =
      NewCodeExecutor(root.str(), nullptr, quiet(), {.children = service::skill::tools::processChildren()});
  const auto r = executor->ExecuteTask(bg(), "t", "d");
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Error, "code generation failed: LLM provider not available");
}

// Fake tools first on this process's PATH: the runner looks programs up there.
class BuildTools : public ::testing::Test {
 protected:
  // Declared first because the two fakes below are created inside this folder.
  TempDir bin;
  // The script drops "-m py_compile" with shift 2 and greps the remaining file names for "def (".
  // A match prints a syntax error and exits 1. The names arrive without a folder, so grep finds
  // the files only when the tool runs inside the task folder.
  orbilune::testing::FakeCli python{bin.path(), "python3",
                                    "shift 2\ngrep -l 'def (' \"$@\" >/dev/null 2>&1 && { echo \"SyntaxError: invalid syntax\" >&2; exit 1; }\n"
                                    "exit 0\n"};
  orbilune::testing::FakeCli go{bin.path(), "go", "echo \"go $*\"\n"};
  // One PATH value serves both fakes, as they live in the same folder. The variable is restored
  // when the fixture is destroyed.
  orbilune::testing::ScopedEnv path{"PATH", python.pathValue()};
};

TEST_F(BuildTools, PythonFilesAreCheckedByNameAndAFailedCheckIsAnErrorOfASuccess) {
  Rig ok({R"j({"language":"python","files":{"b.py":"print(1)","a.py":"x = 1","notes.txt":"n"}})j"});
  const auto good = ok.executor->ExecuteTask(bg(), "py", "d");
  EXPECT_TRUE(good.Success);
  EXPECT_EQ(good.Output, "Python syntax OK, files in: " + (ok.ws() / "py").string());
  EXPECT_EQ(good.Error, "");
  ASSERT_EQ(python.calls().size(), 1u);
  // The reply lists b.py before a.py, yet the arguments are in name order, and notes.txt is left
  // out because it is not a Python file.
  EXPECT_EQ(python.calls()[0].args, (std::vector<std::string>{"-m", "py_compile", "a.py", "b.py"}));

  Rig bad({R"({"language":"python","files":{"main.py":"def (:"}})"});
  const auto broken = bad.executor->ExecuteTask(bg(), "py", "d");
  // A failed check leaves Success true, since the files were written. The tool's message goes to
  // Error and Output stays empty, so callers must look at Error as well.
  EXPECT_TRUE(broken.Success);
  EXPECT_EQ(broken.Output, "");
  EXPECT_EQ(broken.Error, "SyntaxError: invalid syntax\n");
}

TEST_F(BuildTools, GoInitialisesAModuleOnlyWhenTheFolderHasNone) {
  Rig fresh({R"({"language":"go","files":{"main.go":"package main"}})"});
  const auto built = fresh.executor->ExecuteTask(bg(), "g", "d");
  EXPECT_EQ(built.Output, "Go build successful, binary in: " + (fresh.ws() / "g").string());
  Rig withMod({R"({"language":"go","files":{"main.go":"package main","go.mod":"module x"}})"});
  (void)withMod.executor->ExecuteTask(bg(), "g", "d");
  const auto calls = go.calls();
  // The first run makes two calls, "mod init" and "build". The second brings its own go.mod and
  // makes just the build call, giving three. Each Rig has its own workspace, so the shared task
  // name "g" does not let the first run's files affect the second.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"mod", "init", "hello"}));
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"build", "-o", "output"}));
  EXPECT_EQ(calls[2].args, (std::vector<std::string>{"build", "-o", "output"}));
}

TEST(NodeCheck, AHangingNodeIsKilledWithTheTaskOrAtTheBound) {
  TempDir bin;
  const fs::path pidFile = bin.path() / "node.pid";
  // The shell writes its own process id and then uses exec, so sleep takes over that same id.
  // Without exec the id would belong to the shell, and its end would say nothing about the
  // sleeping child.
  orbilune::testing::FakeCli node(bin.path(), "node", "echo \"checked $2\"\necho $$ > '" + pidFile.string() +
                                                          "'\nexec sleep 60\n");
  orbilune::testing::ScopedEnv path("PATH", node.pathValue());
  // Signal 0 delivers nothing and just asks whether the process exists; ESRCH means it does not.
  // An exited child that nobody has waited for still counts as existing, so this also checks that
  // it was reaped. The pid file must hold a number by now, or stoi throws.
  const auto gone = [&] {
    const pid_t pid = std::stoi(readText(pidFile));
    return ::kill(pid, 0) == -1 && errno == ESRCH;
  };
  const std::string reply = R"({"language":"javascript","files":{"app.js":"x"}})";

  // At the bound.
  Rig bounded({reply}, {.toolTimeout = 3s, .children = service::skill::tools::processChildren()});
  const auto timedOut = bounded.executor->ExecuteTask(bg(), "js", "d");
  EXPECT_TRUE(timedOut.Success);
  // What the tool printed before it was killed is kept: "checked app.js" and its line break come
  // first, then the folder line.
  EXPECT_EQ(timedOut.Output, "JavaScript check: checked app.js\n\nFiles in: " + (bounded.ws() / "js").string());
  EXPECT_EQ(timedOut.Error, "node was stopped: no answer within 3s");
  EXPECT_TRUE(gone());
  // Removed so that the wait below cannot mistake the first run's id for the second's.
  fs::remove(pidFile);

  // With the task's context.
  Rig cancelled({reply});
  auto [ctx, cancel] = platform::WithCancel(bg());
  auto run = std::async(std::launch::async, [&, ctx = ctx] { return cancelled.executor->ExecuteTask(ctx, "js", "d"); });
  // Waits up to 3000 times 10 ms, about 30 seconds, so that the cancel hits a running node and not
  // a task that has yet to start it. The file's existence is not enough: the shell creates it
  // before echo fills it.
  for (int i = 0; i < 3000 && (!fs::exists(pidFile) || readText(pidFile).empty()); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(pidFile)) << "node never ran";
  cancel();
  const auto stopped = orbilune::testing::awaitAsync(run, "the cancelled task's answer");
  EXPECT_EQ(stopped.Error, "node was stopped: the task ended");
  EXPECT_TRUE(gone());
}

}  // namespace
}  // namespace orbilune::agent
