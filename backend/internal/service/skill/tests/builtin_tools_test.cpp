// One call of each landed built-in tool through the registry: the rows
// reach the tool, and its answers come back as the tool gave them.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <future>
#include <string>

#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/skill/tests/skill_test_support.h"
#include "internal/service/skill/tools/db_query_tool.h"
#include "internal/service/skill/tools/tool_result.h"
#include "internal/service/tests/temp_dir.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/env.h"
#include "pkg/platform/orm/db.h"
#include "tests/harness/fake_cli.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/scoped_env.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::service::skill {
namespace {

using platform::Value;

TEST(BuiltinTools, RunGoScriptAnswersThroughExecuteAndExecuteTool) {
  const auto system = NewSkillSystem(onThisProcess());
  // The unary plus turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one braced list.
  for (auto run : {+[](const SkillSystem&s, const Params&p) { return s.Execute(bg(), "run_go_script", "execute", p); },
                   +[](const SkillSystem&s, const Params&p) { return s.ExecuteTool(bg(), "run_go_script", p); }}) {
    const auto ok = run(*system, {{"script", "1 + 2"}});
    ASSERT_TRUE(ok) << ok.error().message();
    // The script's whole-number sum comes back as a floating-point value, so it is compared with
    // 3.0.
    EXPECT_EQ(*ok->find("result"), Value(3.0));
  }
  const auto missing = system->Execute(bg(), "run_go_script", "execute", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "run_go_script: 缺少script参数");
  // The error carries more than its text: the tool's answer map travels inside it, and as<> finds
  // it again behind the tool name put in front of the message.
  const auto* answer = platform::as<tools::ResultWithError>(missing.error());
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(*answer->result.find("success"), Value(false));
}

TEST(BuiltinTools, LoopStepsRunTheFlowToolsThroughTheSystem) {
  const auto system = NewSkillSystem(onThisProcess());
  // One step for each flow tool and a last one that names no tool. Two steps have no params at
  // all, which shows that the tools' defaults are enough to run them.
  const Value steps = Value::List{
      Value::Map{{"tool_name", "condition_branch"},
                 {"params", Value::Map{{"condition", "x == 1"}, {"input_data", Value::Map{{"x", int64_t{1}}}}}}},
      Value::Map{{"tool_name", "error_handle"}, {"params", Value::Map{{"error_msg", "bad"}, {"error_type", "ignore"}}}},
      Value::Map{{"tool_name", "ask_user"}, {"params", Value::Map{{"question", "q"}, {"default_value", "d"}}}},
      Value::Map{{"tool_name", "notify_user"}, {"params", Value::Map{{"content", "hi"}}}},
      Value::Map{{"tool_name", "delay_execute"}},
      Value::Map{{"tool_name", "loop_execute"}},
      Value::Map{{"tool_name", "no_such_tool"}},
  };
  const auto got = system->Execute(bg(), "loop_execute", "execute", {{"steps", steps}});
  ASSERT_TRUE(got) << got.error().message();
  // Iterations are counted from 1 but steps from 0, so the seventh step is reported as step 6. It
  // is also the only error: the tools before it all answered.
  EXPECT_EQ(*got->find("errors"), Value(Value::List{"iteration 1, step 6 (no_such_tool): unknown tool: no_such_tool"}));
  const Value records = *got->find("results")->asList()->front().find("steps");
  // The unknown tool still gets a record, so the records line up with the steps by index.
  ASSERT_EQ(records.asList()->size(), 7u);
  // Hands back a copy of the step's result. It dereferences what find returns, so it may only be
  // used for steps that have a result.
  const auto resultOf = [&](size_t i) { return *(*records.asList())[i].find("result"); };
  EXPECT_EQ(*resultOf(0).find("branch_taken"), Value("true"));
  EXPECT_EQ(*resultOf(1).find("action"), Value("error_ignored"));
  // No one is there to answer, so ask_user returns the default value it was given.
  EXPECT_EQ(*resultOf(2).find("user_input"), Value("d"));
  EXPECT_EQ(*resultOf(3).find("sent"), Value(true));
  EXPECT_EQ(*resultOf(4).find("delayed"), Value(true));
  // A loop inside a loop with neither steps nor a count still makes one iteration.
  EXPECT_EQ(*resultOf(5).find("iterations"), Value(int64_t{1}));

  // A single = is not a comparison the tool can read, unlike the == of the first step above.
  const auto unreadable = system->Execute(bg(), "condition_branch", "execute", {{"condition", "a = 1"}});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "condition_branch: 无法解析条件: a = 1");
  const auto* answer = platform::as<tools::ResultWithError>(unreadable.error());
  ASSERT_NE(answer, nullptr);
  // The map holds the tool's own message; the "condition_branch: " prefix is only on the error
  // around it.
  EXPECT_EQ(answer->result, Value(Value::Map{{"error", "无法解析条件: a = 1"}}));
}

// A loop run through ExecuteTool whose step is a 2 s delay: a Register made
// while the delay runs finishes before the delay does. The probe around the
// real delay row only reports when the step starts and ends.
TEST(BuiltinTools, ALoopStepThatWaitsDoesNotHoldUpRegister) {
  DispatchTable table = builtinDispatch();
  // Copied out before setTool replaces the row; the probe would otherwise have no way to reach the
  // real delay.
  const ToolRow realDelay = *table.tool("delay_execute");
  // A promise can be fulfilled once only, so the probe must run once: a second call would throw
  // from set_value.
  std::promise<void> started;
  // Atomic because this thread writes it while the loop's thread reads it. The plain bool below is
  // read only after the loop's answer has been collected, which orders it after the write.
  std::atomic<bool> registered{false};
  bool registeredBeforeTheDelayEnded = false;
  table.setTool("delay_execute", [&](const ToolCall& c) -> ToolResult {
    started.set_value();
    auto waited = realDelay(c);
    // Read after the real delay has returned. If Register had to wait for the loop, the flag would
    // still be false at this point.
    registeredBeforeTheDelayEnded = registered.load();
    return waited;
  });
  const auto system = NewSkillSystem(std::move(table), onThisProcess());
  const Value steps =
      Value::List{Value::Map{{"tool_name", "delay_execute"}, {"params", Value::Map{{"delay_seconds", int64_t{2}}}}}};
  // std::launch::async makes sure of a thread of its own; a deferred call would not start until
  // its answer was asked for, and the wait for the step's start would never end.
  auto loop = std::async(std::launch::async, [&] {
    return system->ExecuteTool(bg(), "loop_execute", {{"steps", steps}});
  });
  // Register must not be called before the step is running, or it could finish early without ever
  // overlapping the delay.
  orbilune::testing::stopOnHang(orbilune::testing::arrives(started.get_future(), "the delayed step's start"));
  auto late = std::make_shared<Skill>();
  late->ID = "late";
  system->Register(late);
  // Set only once Register has returned, as this is the moment the probe asks about.
  registered = true;

  const auto got = orbilune::testing::awaitAsync(loop, "the loop's answer");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got->find("total_steps"), Value(int64_t{1}));
  EXPECT_TRUE(registeredBeforeTheDelayEnded);
  EXPECT_TRUE(system->Get("late"));
}

// The four file tools through Execute and ExecuteTool, each keeping to the
// root its call carries: a write, a read back, an edit, a search, a listing.
TEST(BuiltinTools, FileToolsWorkInsideTheCallsRootAndRefuseWhatLiesOutside) {
  testing::TempDir tmp;
  // Made canonical because the tools answer with full paths that are compared as strings, and a
  // temporary directory may be reached through a symlink.
  const std::string root = std::filesystem::canonical(tmp.path()).string() + "/ws";
  const std::string file = root + "/notes/a.md";
  // The whole temporary directory is allowed, not just ws, so the refusals further down come from
  // the call's root and not from this list.
  const auto system =
      NewSkillSystem(onThisProcess({.allowedRoots = [&] { return std::vector<std::filesystem::path>{tmp.path()}; }}));
  const platform::Context ctx = withCallRoot(bg(), root);

  // Nothing has created ws or notes yet, so the write also has to make the directories. The
  // relative name is resolved against the call's root, as the path in the answer shows.
  const auto wrote =
      system->Execute(ctx, "file_writer", "write", Params({{"filename", "notes/a.md"}, {"content", "one\ntwo\n"}}));
  ASSERT_TRUE(wrote) << wrote.error().message();
  EXPECT_EQ(*wrote->find("path"), Value(file));
  const auto read = system->ExecuteTool(ctx, "file_reader", Params({{"path", "notes/a.md"}, {"dir", "."}}));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read->find("content"), Value("one\ntwo\n"));
  const auto edited =
      system->Execute(ctx, "edit_file", "execute",
                      Params({{"file_path", "notes/a.md"}, {"target_content", "two"}, {"replace_content", "2"}}));
  ASSERT_TRUE(edited) << edited.error().message();
  EXPECT_EQ(*edited->find("lines_modified"), Value(int64_t{1}));
  const auto found = system->ExecuteTool(ctx, "search_file", Params({{"search_dir", "."}, {"keyword", "2"}}));
  ASSERT_TRUE(found) << found.error().message();
  // The search looks for the "2" the edit has just put in, so it also proves that the edit reached
  // the disk.
  EXPECT_EQ(*found->find("total_count"), Value(int64_t{1}));
  EXPECT_EQ(*found->find("matches")->asList()->front().find("file_path"), Value(file));
  const auto listed = system->Execute(ctx, "file_reader", "list_dir", Params({{"dir", "notes"}}));
  ASSERT_TRUE(listed) << listed.error().message();
  // The size follows from the edit: "one\n" is 4 bytes and "2\n" is 2, so 6 in place of the 8
  // first written.
  EXPECT_EQ(*listed->find("entries"),
            Value(Value::List{Value::Map{{"name", "a.md"}, {"is_dir", false}, {"size", int64_t{6}}}}));

  const auto outside = tmp.write("outside.txt", "keep");
  // file_reader refuses with a failed result, while the writer, the edit and the search succeed
  // and put the refusal in the answer's "error" field. A caller has to look in both places.
  const auto readOut = system->Execute(ctx, "file_reader", "read", Params({{"path", "../outside.txt"}}));
  ASSERT_FALSE(readOut);
  EXPECT_EQ(readOut.error().message(), "file_reader: access denied: path outside workspace");
  const auto writeOut =
      system->Execute(ctx, "file_writer", "write", Params({{"filename", "../outside.txt"}, {"content", "x"}}));
  ASSERT_TRUE(writeOut);
  EXPECT_EQ(*writeOut->find("error"), Value("access denied: path outside allowed directory"));
  // An absolute path this time; the two calls before it tried to climb out with "..".
  const auto editOut =
      system->ExecuteTool(ctx, "edit_file", Params({{"file_path", outside.string()}, {"target_content", "keep"}}));
  ASSERT_TRUE(editOut);
  EXPECT_EQ(*editOut->find("error"), Value("访问被拒绝：路径超出允许目录"));
  const auto searchOut = system->Execute(ctx, "search_file", "execute", Params({{"search_dir", ".."}}));
  ASSERT_TRUE(searchOut);
  EXPECT_EQ(*searchOut->find("error"), Value("访问被拒绝：路径超出允许目录"));
}

// A workspace_root in the parameters never picks the root: each file tool
// works in the call's, where planted.txt says ROOT, not in the one named.
TEST(BuiltinTools, AWorkspaceRootParameterChoosesNoFileToolsRoot) {
  testing::TempDir tmp;
  const std::filesystem::path top = std::filesystem::canonical(tmp.path());
  const std::filesystem::path root = top / "ws";
  const std::filesystem::path named = top / "named";
  tmp.write("named/planted.txt", "PLANTED");
  // Allows the directory above both ws and named, so a tool that did follow the parameter would
  // not be stopped by the allowed roots, and the test would notice.
  const auto system =
      NewSkillSystem(onThisProcess({.allowedRoots = [&] { return std::vector<std::filesystem::path>{top}; }}));
  const platform::Context ctx = withCallRoot(bg(), root);
  struct Case {
    const char* tool;
    const char* action;
    Params params;
    const char* key;
    Value want;
  };
  // Each expected value can only come from the call's root: the text ROOT is read or replaced
  // there, the written path lies there, and a search for PLANTED finds nothing there.
  const Case cases[] = {
      {"file_reader", "read", {{"path", "planted.txt"}}, "content", Value("ROOT")},
      {"file_writer", "write", {{"filename", "planted.txt"}, {"content", "NEW"}}, "path",
       Value((root / "planted.txt").string())},
      {"edit_file", "execute", {{"file_path", "planted.txt"}, {"target_content", "ROOT"}, {"replace_content", "E"}},
       "success", Value(true)},
      {"search_file", "execute", {{"search_dir", "."}, {"keyword", "PLANTED"}}, "total_count", Value(int64_t{0})},
  };
  for (const Case& c : cases) {
    // The other directory by its full path, the file system's root, and a relative step up from
    // the call's root.
    for (const Value& given : {Value(named.string()), Value("/"), Value("..")}) {
      SCOPED_TRACE(std::string(c.tool) + " given " + platform::formatV(given));
      Params params = c.params;
      params["workspace_root"] = given;
      for (bool viaTool : {false, true}) {
        // Written anew before each call because the writer and the edit change the file; the next
        // call would otherwise find NEW or E instead of ROOT.
        tmp.write("ws/planted.txt", "ROOT");
        const auto got =
            viaTool ? system->ExecuteTool(ctx, c.tool, params) : system->Execute(ctx, c.tool, c.action, params);
        ASSERT_TRUE(got) << got.error().message();
        const Value* seen = got->find(c.key);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(*seen, c.want);
      }
    }
  }
  // The file in the named directory is still as it was planted, so none of the calls wrote there.
  std::ifstream in(named / "planted.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PLANTED");
}

// The code, shell and batch rows reach their tools through both entries,
// and the batch's map travels with its error value.
TEST(BuiltinTools, CommandToolsAnswerThroughExecuteAndExecuteTool) {
  const auto system = NewSkillSystem(onThisProcess());
  const Params code{{"code", "echo ran\nexit 3\n"}, {"language", "sh"}};
  // Both calls are made while the list is built, before the loop body looks at either answer.
  for (const auto& got : {system->Execute(bg(), "code_executor", "execute", code),
                          system->ExecuteTool(bg(), "code_executor", code)}) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got->find("output"), Value("ran\n"));
    // A script that exits with 3 is an answer and not a failure: the result is good, and the code
    // and the output printed before the exit are in the map.
    EXPECT_EQ(*got->find("exit_code"), Value(3));
  }
  const auto valid = system->Execute(bg(), "code_executor", "validate", {{"code", "x"}, {"language", "python3"}});
  ASSERT_TRUE(valid);
  EXPECT_EQ(*valid->find("valid"), Value(true));
  // validate fails with an error when the code is missing; a bad argument is reported differently
  // from a bad exit.
  const auto noCode = system->Execute(bg(), "code_executor", "validate", {});
  ASSERT_FALSE(noCode);
  EXPECT_EQ(noCode.error().message(), "code_executor: missing 'code' parameter");

  testing::TempDir dir;
  const Params pwd{{"command", "pwd"}, {"cwd", dir.str()}};
  for (const auto& got : {system->Execute(bg(), "shell_command", "run", pwd),
                          system->ExecuteTool(bg(), "shell_command", pwd)}) {
    ASSERT_TRUE(got) << got.error().message();
    // The whole map is compared, so a key added to or dropped from the answer fails here. The
    // newline is the one pwd prints; the tool leaves it in.
    EXPECT_EQ(*got, Value(Value::Map{{"success", true}, {"output", dir.str() + "\n"}, {"error", ""}, {"exitCode", 0}}));
  }
  // The & would join a second command to the echo. The refusal is a normal answer with its "error"
  // field set.
  const auto refused = system->ExecuteTool(bg(), "shell_command", {{"command", "echo a&whoami"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused->find("error"), Value("compound commands and subshells are not allowed"));

  const Params commands{{"commands", Value(Value::List{"echo a", "LS", "echo c"})}, {"working_dir", dir.str()}};
  for (const auto& got : {system->Execute(bg(), "cmd_batch", "execute", commands),
                          system->ExecuteTool(bg(), "cmd_batch", commands)}) {
    ASSERT_TRUE(got) << got.error().message();
    // The batch ends at its first failing command: LS is index 1, counted from 0, so there are two
    // results and "echo c" is not run.
    EXPECT_EQ(*got->find("stopped_at"), Value(1));
    EXPECT_EQ(got->find("results")->asList()->size(), 2u);
  }
  const auto empty = system->Execute(bg(), "cmd_batch", "execute", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "cmd_batch: 缺少commands参数");
  const auto* answer = platform::as<tools::ResultWithError>(empty.error());
  ASSERT_NE(answer, nullptr);
  // The map's text is longer than the error's, so the two are checked separately.
  EXPECT_EQ(answer->result, Value(Value::Map{{"error", "缺少commands参数或命令列表为空"}}));
}

// The refusal needs no network: the address check comes before any request.
TEST(BuiltinTools, ApiCallerCallsAndListsThroughTheSystem) {
  const auto system = NewSkillSystem(onThisProcess());
  const Value blocked(Value::Map{{"success", false}, {"error", "access to private/local networks is blocked"}});
  // The loopback address in its IPv4 form through one entry and in its IPv6 form through the
  // other; both must give the same answer.
  for (const auto& got : {system->Execute(bg(), "api_caller", "call", {{"url", "http://127.0.0.1:1/"}}),
                          system->ExecuteTool(bg(), "api_caller", {{"url", "http://[::1]/"}})}) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, blocked);
  }
  // A missing url is a failed result, whereas the blocked address above was a successful call with
  // success set to false.
  const auto missing = system->Execute(bg(), "api_caller", "call", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "api_caller: missing 'url' parameter");
}

TEST(BuiltinTools, DataParseAndDbQueryAnswerThroughTheSystem) {
  const auto system = NewSkillSystem(onThisProcess());
  // The first line is taken as the header, so two lines of text make one row.
  const auto csv = system->Execute(bg(), "data_parse", "execute", {{"data", "name, age\nBob, 30"}});
  ASSERT_TRUE(csv) << csv.error().message();
  EXPECT_EQ(*csv->find("row_count"), Value(int64_t{1}));
  // data_parse reports its missing parameter inside a successful answer, unlike api_caller and
  // db_query's neighbours that fail outright.
  const auto missing = system->ExecuteTool(bg(), "data_parse", {});
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing->find("error"), Value("缺少data参数"));

  const testing::TempDir dir;
  auto db = platform::orm::Db::open((dir.path() / "q.db").string());
  ASSERT_TRUE(db) << db.error().message();
  ASSERT_TRUE((*db)->exec(bg(), "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('hi')"));
  // The tool is given the database's path and not the open connection, so the table has to be
  // written before the query runs.
  const auto tool = tools::NewDbQueryTool((*db)->path());
  ASSERT_TRUE(tool) << tool.error().message();
  // db_query needs a database, so its tool is handed in with the system's other dependencies, and
  // a second system is built for it.
  const auto withDb = NewSkillSystem(onThisProcess({.dbQuery = *tool}));
  const Value::Map select{{"query_type", "select"}, {"table", "notes"}};
  // The query names only the table; each row comes back as a map from column name to value.
  const Value rows(Value::List{Value::Map{{"body", "hi"}}});
  for (const auto& got : {withDb->Execute(bg(), "db_query", "execute", select), withDb->ExecuteTool(bg(), "db_query", select)}) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got->find("rows"), rows);
  }
}

// The rows build their tools on the system's Env, here one pointing the
// market and the page at the test's fake.
TEST(BuiltinTools, SearchToolsReachTheMarketThePageAndTheCliThroughTheSystem) {
  orbilune::testing::FakeHttpServer fake;
  auto env = std::make_shared<platform::FakeEnv>();
  // The fake Env gets the real clocks, so time passes normally for the HTTP calls; only the two
  // endpoint variables differ from a usual run.
  env->setWall(platform::systemClock()).setSteady(platform::steadyClock());
  // The two addresses are built differently: the market's includes the /v1 prefix, while the
  // search page's is the bare host and the tool adds /html/ itself.
  env->setVariables({{platform::endpointVariable(platform::Endpoint::ClawHubSearch), fake.baseUrl() + "/v1"},
                     {platform::endpointVariable(platform::Endpoint::WebSearch), fake.baseUrl()}});
  fake.route("GET", "/v1/skills/search", orbilune::testing::jsonReply(200, R"({"data":[{"id":"s1","name":"pdf"}]})"));
  orbilune::testing::FakeReply page;
  // The smallest page with one hit: a title link and a snippet, told apart by their class names.
  page.body = R"(<a class="result__a" href="https://e.com">E</a><a class="result__snippet" href="#">s</a>)";
  fake.route("GET", "/html/", page);
  testing::TempDir dir;
  const orbilune::testing::FakeCli cli(dir.path(), "clawhub", "echo pdf-tools");
  // Held in an optional so that the old PATH can be put back in the middle of the test, as soon as
  // the last call that needs the fake command is done.
  std::optional<orbilune::testing::ScopedEnv> path(std::in_place, "PATH", cli.pathValue());

  const auto system = NewSkillSystem(onThisProcess({.env = env}));
  const Params skillQuery{{"query", "pdf"}, {"limit", 2.0}};
  for (const auto& got : {system->Execute(bg(), "skill_searcher", "search", skillQuery),
                          system->ExecuteTool(bg(), "skill_searcher", skillQuery)}) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got->find("source"), Value("clawhub_api"));
    EXPECT_EQ(*got->find("count"), Value(int64_t{1}));
  }
  // The limit was given as 2.0, as JSON numbers often arrive, and has to reach the market as a
  // plain 2.
  EXPECT_EQ(fake.requests().front().query, "q=pdf&limit=2");
  // Listing goes through the clawhub command instead of the market's HTTP address, so this call
  // must come before the PATH is restored.
  const auto listed = system->Execute(bg(), "skill_searcher", "list", {});
  path.reset();
  ASSERT_TRUE(listed) << listed.error().message();
  // The newline that echo prints is gone from the answer, where shell_command keeps it.
  EXPECT_EQ(*listed, Value(Value::Map{{"success", true}, {"skills", "pdf-tools"}}));

  // Title and link come from the first anchor of the page and the snippet from the second, joined
  // into one hit.
  const Value hits = Value::List{Value::Map{{"title", "E"}, {"link", "https://e.com"}, {"snippet", "s"}}};
  for (const auto& got : {system->Execute(bg(), "web_search", "search", {{"query", "e"}}),
                          system->ExecuteTool(bg(), "web_search", {{"query", "e"}})}) {
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got->find("results"), hits);
  }

  // Both search tools check for the query first and fail with an error that names the tool,
  // through the same entry that answered above.
  const auto noQuery = system->Execute(bg(), "web_search", "search", {});
  ASSERT_FALSE(noQuery);
  EXPECT_EQ(noQuery.error().message(), "web_search: missing 'query' parameter");
  const auto noSkillQuery = system->Execute(bg(), "skill_searcher", "search", {});
  ASSERT_FALSE(noSkillQuery);
  EXPECT_EQ(noSkillQuery.error().message(), "skill_searcher: missing 'query' parameter");
}

}  // namespace
}  // namespace orbilune::service::skill
