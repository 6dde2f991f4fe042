/*
 * Checks that the workspace root a tool works in comes from the call's context and not from its
 * parameters, and that a root outside the allowed directories is refused. The fixture builds a
 * skill system whose echo row sends back the map it received, so a test can read which root
 * arrived through Execute and through ExecuteTool. Warnings land in a captured log that piles up
 * over a test, so counts are compared with an earlier count or a grand total. The last test calls
 * allowedRoots and rootAllowed directly, without a tool call.
 */
#include "internal/service/skill/call_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/captured_log.h"
#include "internal/service/tests/temp_dir.h"
#include "tests/harness/scoped_env.h"

namespace orbilune::service::skill {
namespace {

namespace fs = std::filesystem;
using platform::Value;

// The built-ins plus "echo", a handler and tool that answer the map they
// got, with the root they were handed as its workspace_root.
class CallRootTest : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so WORKSPACE_ROOT, sandbox and the log are in
  // place when the skill system is made.
  CallRootTest() {
    DispatchTable table = builtinDispatch();
    const ToolRow echo = [](const ToolCall& c) -> ToolResult {
      Params seen = c.params;
      // An empty root leaves the map alone, so a workspace_root that slipped through from the
      // parameters would still show in the answer.
      if (!c.root.empty()) seen["workspace_root"] = Value(c.root.string());
      return Value(std::move(seen));
    };
    // One callable fills both tables, since Execute reaches it through the action's Handler and
    // ExecuteTool through the tool name.
    table.setHandler("echo", echo);
    table.setTool("echo", echo);
    skills = NewSkillSystem(std::move(table),
                            onThisProcess({.logger = log.logger,
                                           .allowedRoots = [this] { return std::vector<fs::path>{sandbox}; }}));
    auto s = std::make_shared<Skill>();
    s->ID = s->Name = "echo";
    s->Enabled.store(true);
    s->Actions = {{.Name = "run", .Handler = "echo"}};
    skills->Register(s);
  }

  // The workspace_root each road handed the echo row; none when absent.
  std::vector<std::optional<std::string>> seenRoots(const platform::Context& ctx, const Params& params) const {
    std::vector<std::optional<std::string>> out;
    // Braced elements are evaluated left to right, so index 0 is Execute's answer and index 1 is
    // ExecuteTool's.
    for (const ToolResult& r : {skills->Execute(ctx, "echo", "run", params), skills->ExecuteTool(ctx, "echo", params)}) {
      EXPECT_TRUE(r) << r.error().message();
      // A failed call was reported by the EXPECT above and then counts as no root, instead of
      // being dereferenced.
      const Value* root = r ? r->find("workspace_root") : nullptr;
      out.push_back(root && root->getString() ? std::optional<std::string>(*root->getString()) : std::nullopt);
    }
    return out;
  }

  // Declaration order matters: defaultWorkspace and sandbox are built from top, so top has to come
  // first.
  testing::TempDir top;
  const orbilune::testing::ScopedEnv defaultWorkspace{"WORKSPACE_ROOT", (top.path() / "ws").string()};
  const fs::path sandbox = top.mkdir("sandbox");
  testing::CapturedLog log;
  std::shared_ptr<SkillSystem> skills;
};

// Runs each case on both roads and expects the same outcome twice. A warning is due only when the
// given value differs from the context's root: giving run-1 again is silent, while / or the number
// 5 is replaced and logged.
TEST_F(CallRootTest, TheContextsRootReplacesTheMapsAndADifferentOneIsLoggedAsDropped) {
  const platform::Context bg = platform::Context::Background();
  // The run-1 directory is never created here; a root below an allowed directory is accepted
  // before it exists.
  const platform::Context rooted = withCallRoot(bg, sandbox / "run-1");
  const std::string root = (sandbox / "run-1").string();
  struct Case {
    const char* name;
    const platform::Context* ctx;
    std::optional<Value> given;
    std::optional<std::string> seen;
    std::optional<std::string> dropped;
  };
  const Case cases[] = {
      {"root, none given", &rooted, std::nullopt, root, std::nullopt},
      {"root, the same given", &rooted, Value(root), root, std::nullopt},
      {"root, / given", &rooted, Value("/"), root, "/"},
      {"root, a climb given", &rooted, Value("../.."), root, "../.."},
      {"root, a number given", &rooted, Value(5.0), root, "5"},
      {"no root, a path given", &bg, Value("/etc"), std::nullopt, "/etc"},
      {"no root, none given", &bg, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases have left their lines in the log, so only those past this count belong to the
    // current one.
    const size_t before = log.withMessage("workspace_root from the parameters dropped").size();
    Params params{{"path", Value("a.txt")}};
    if (c.given) params["workspace_root"] = *c.given;
    const Params asGiven = params;
    EXPECT_EQ(seenRoots(*c.ctx, params), (std::vector<std::optional<std::string>>{c.seen, c.seen}));
    EXPECT_EQ(params, asGiven) << "the caller's map is never changed";
    const auto drops = log.withMessage("workspace_root from the parameters dropped");
    if (!c.dropped) {
      EXPECT_EQ(drops.size(), before);
      continue;
    }
    ASSERT_EQ(drops.size(), before + 2);  // one each for Execute and ExecuteTool
    for (size_t i = before; i < drops.size(); ++i) {
      EXPECT_EQ(drops[i]["level"], "warn");
      EXPECT_EQ(drops[i]["skill"], "echo");
      EXPECT_EQ(drops[i]["dropped"], *c.dropped);
      // Without a context root the warning still carries workspace_root, as an empty string.
      EXPECT_EQ(drops[i]["workspace_root"], c.seen.value_or(""));
    }
  }
}

// A root in no allowed directory (also one that leads out through a link)
// gets each file tool's own answer for a path outside its root, and the
// file outside is never touched; a tool without a root runs without one.
TEST_F(CallRootTest, ARootOutsideTheAllowedDirectoriesGetsEachFileToolsOwnRefusal) {
  const fs::path outside = top.mkdir("outside");
  const fs::path planted = top.write("outside/planted.txt", "PLANTED");
  fs::create_directory_symlink(outside, sandbox / "leads-out");
  const Value writerRefusal(Value::Map{{"success", false}, {"error", "access denied: path outside allowed directory"}});
  const Value editorRefusal(Value::Map{{"success", false}, {"error", "访问被拒绝：路径超出允许目录"}});
  // A plain directory outside, a link that sits inside sandbox but points out, and the filesystem
  // root.
  for (const fs::path& root : {outside, sandbox / "leads-out", fs::path("/")}) {
    SCOPED_TRACE(root.string());
    const platform::Context ctx = withCallRoot(platform::Context::Background(), root);
    const auto reader = skills->Execute(ctx, "file_reader", "read", {{"path", Value("planted.txt")}});
    // An unexpected success turns into the text "read", so the comparison fails without asking a
    // good result for its error.
    EXPECT_EQ(reader ? std::string("read") : reader.error().message(), "file_reader: access denied: path outside workspace");
    const auto readTool = skills->ExecuteTool(ctx, "file_reader", {{"path", Value("planted.txt")}});
    EXPECT_EQ(readTool ? std::string("read") : readTool.error().message(), "access denied: path outside workspace");
    const Params write{{"filename", Value("planted.txt")}, {"content", Value("x")}};
    // The writer reports its refusal as a result with success false, unlike the reader, so a
    // returned error becomes an empty Value here and fails the match.
    EXPECT_EQ(skills->Execute(ctx, "file_writer", "write", write).value_or(Value()), writerRefusal);
    EXPECT_EQ(skills->ExecuteTool(ctx, "file_writer", write).value_or(Value()), writerRefusal);
    const Params edit{{"file_path", Value("planted.txt")}, {"target_content", Value("PLANTED")}};
    EXPECT_EQ(skills->ExecuteTool(ctx, "edit_file", edit).value_or(Value()), editorRefusal);
    EXPECT_EQ(skills->ExecuteTool(ctx, "search_file", {{"search_dir", Value(".")}}).value_or(Value()), editorRefusal);
    EXPECT_EQ(seenRoots(ctx, {}), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  }
  std::ifstream in(planted);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PLANTED");
  // Three roots times eight calls: two to file_reader, two to file_writer, one each to edit_file
  // and search_file, and two to echo. Each call logs once, so adding one above changes the total.
  EXPECT_EQ(log.withMessage("call root lies in no allowed directory").size(), 3u * 8u);
}

// The list holds the WORKSPACE_ROOT directory, then file_writer's base, then the configured
// sandbox; the empty configured path adds no entry.
TEST_F(CallRootTest, TheAllowedDirectoriesAndEverythingBelowThem) {
  const std::vector<fs::path> allowed =
      allowedRoots([this] { return std::vector<fs::path>{sandbox, ""}; }, skills->env());
  ASSERT_EQ(allowed.size(), 3u);
  EXPECT_EQ(allowed[0], top.path() / "ws");
  EXPECT_EQ(allowed[2], sandbox);
  struct Case {
    fs::path root;
    bool allowed;
  };
  // A .. is resolved before comparing, so sandbox/../sandbox/a passes while sandbox/.. does not.
  // Whole path components are matched: sandboxX begins with the same letters as sandbox and is
  // still refused.
  const Case cases[] = {
      {top.path() / "ws", true},
      {top.path() / "ws" / "skill_tests" / "x" / "run", true},
      {allowed[1] / "sub", true},  // file_writer's base
      {sandbox / "not-yet-made", true},
      {sandbox / ".." / "sandbox" / "a", true},
      {sandbox / "..", false},
      {top.path() / "sandboxX", false},
      {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(rootAllowed(c.root, allowed), c.allowed) << c.root;
}

}  // namespace
}  // namespace orbilune::service::skill
