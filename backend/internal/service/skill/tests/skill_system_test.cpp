#include "internal/service/skill/skill_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "internal/service/skill/builtin_tools.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/skill/tests/skill_test_support.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::service::skill {
namespace {

using platform::Value;

// The id is copied into ID before it is moved into Name; the other way round would leave ID empty.
// Enabled is set because Execute refuses a disabled skill.
std::shared_ptr<Skill> customSkill(std::string id, std::vector<SkillAction> actions,
                                   std::vector<std::string> triggers = {}) {
  auto s = std::make_shared<Skill>();
  s->ID = id;
  s->Name = std::move(id);
  s->Enabled.store(true);
  s->Actions = std::move(actions);
  s->Triggers = std::move(triggers);
  return s;
}

// A success becomes a marker text that equals none of the expected messages, so the comparison
// fails cleanly instead of reading an error that is not there.
std::string errorOf(const ToolResult& r) { return r ? std::string("<no error>") : r.error().message(); }

// A system wired without an Env or a way to start children is refused when
// it is built, not at the first tool that needs one.
TEST(SkillSystemParts, WithoutAnEnvOrChildrenNoneIsBuilt) {
  // The four builds cover neither part, children without an Env, an Env without children, and
  // both.
  const auto env = platform::processEnv();
  EXPECT_THROW(NewSkillSystem({}), std::invalid_argument);
  EXPECT_THROW(NewSkillSystem({.children = tools::ChildEnvironment(env, platform::process::systemRunner())}),
               std::invalid_argument);
  EXPECT_THROW(NewSkillSystem({.env = env}), std::invalid_argument);
  EXPECT_NO_THROW(NewSkillSystem(onThisProcess()));
}

TEST(SkillCatalogue, TwentyEnabledBuiltinsWhoseIdNameAndHandlersAgree) {
  const auto system = NewSkillSystem(onThisProcess());
  const auto skills = system->List();
  ASSERT_EQ(skills.size(), 20u);
  // A set drops duplicates, so matching 20 names below against 20 listed skills also shows that no
  // id occurs twice.
  std::set<std::string> ids;
  for (const auto& s : skills) {
    ids.insert(s->ID);
    EXPECT_EQ(s->Name, s->ID);
    EXPECT_TRUE(s->Enabled.load()) << s->ID;
    EXPECT_TRUE(s->Metadata.empty()) << s->ID;
    EXPECT_FALSE(s->Actions.empty()) << s->ID;
    for (const auto& a : s->Actions) {
      EXPECT_EQ(a.Handler, s->ID);
      EXPECT_TRUE(a.Config.empty());
    }
  }
  EXPECT_EQ(
      ids, (std::set<std::string>{"file_reader",      "code_executor",  "web_search",    "shell_command", "file_writer",
                                  "api_caller",       "skill_searcher", "edit_file",     "search_file",   "data_parse",
                                  "condition_branch", "loop_execute",   "delay_execute", "ask_user",      "notify_user",
                                  "log_record",       "error_handle",   "run_go_script", "cmd_batch",     "db_query"}));
  EXPECT_EQ(system->GetBuiltinSkills().size(), 20u);

  const auto code = system->Get("code_executor");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->Description, "执行代码片段（支持 Python/JavaScript/Go 等）");
  ASSERT_EQ(code->Actions.size(), 3u);
  // Read by position, so the order of a skill's actions is part of what is checked.
  EXPECT_EQ(code->Actions[2].Name, "list_languages");
  EXPECT_EQ(code->Triggers, (std::vector<std::string>{"执行代码", "run code", "运行代码", "execute code"}));
  EXPECT_EQ(system->Get("skill_searcher")->Description, "搜索并查找可用的skills（基于clawhub）");
  EXPECT_EQ(system->Get("web_search")->Triggers,
            (std::vector<std::string>{"搜索", "search", "查找", "look up", "google"}));
}

TEST(SkillSystemExecute, LookupRefusalsCarryNoHandlerPrefix) {
  const auto system = NewSkillSystem(onThisProcess());
  // This has to succeed, or the second case below would get past the lookup and into the real
  // handler.
  ASSERT_TRUE(system->Disable("web_search"));
  struct Case {
    const char* skill;
    const char* action;
    const char* error;
  };
  // One case for each lookup step, in the order the steps run. "Read" against the skill's "read"
  // shows that action names are matched with their case.
  const Case cases[] = {
      {"x", "read", "skill \"x\" not found"},
      {"web_search", "search", "skill \"web_search\" is disabled"},
      {"file_reader", "Read", "action \"Read\" not found on skill \"file_reader\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf(system->Execute(bg(), c.skill, c.action, {})), c.error) << c.skill;
    EXPECT_EQ(errorOf(system->ExecuteSkillAction(bg(), c.skill, c.action, {})), c.error) << c.skill;
  }
}

TEST(SkillSystemExecute, DisabledSkillStillRunsThroughExecuteTool) {
  DispatchTable table = builtinDispatch();
  // setTool replaces what ExecuteTool reaches. The replacement echoes the query, so the answer
  // proves it ran and received the parameters.
  table.setTool("web_search", [](const ToolCall& c) -> ToolResult {
    return Value(Value::Map{{"query", c.params.at("query")}});
  });
  const auto system = NewSkillSystem(std::move(table), onThisProcess());
  ASSERT_TRUE(system->Disable("web_search"));
  EXPECT_EQ(errorOf(system->Execute(bg(), "web_search", "search", {{"query", "q"}})),
            "skill \"web_search\" is disabled");
  auto ran = system->ExecuteTool(bg(), "web_search", {{"query", "q"}});
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_EQ(*ran, Value(Value::Map{{"query", "q"}}));
}

TEST(SkillSystemExecute, HandlersWithSeveralOperationsRefuseOtherActionNames) {
  const auto system = NewSkillSystem(onThisProcess());
  struct Case {
    const char* handler;
    const char* action;
  };
  // Each name is one that its handler does not know, though it may be valid elsewhere: "list"
  // belongs to file_writer but not to file_reader.
  const Case cases[] = {{"file_reader", "list"},      {"file_writer", "read"}, {"code_executor", "run"},
                        {"shell_command", "execute"}, {"api_caller", "get"},   {"skill_searcher", "find"},
                        {"web_search", "list"}};
  for (const auto& c : cases) {
    // The same id is used each round, so each Register replaces the skill of the round before.
    system->Register(customSkill("custom", {{.Name = c.action, .Handler = c.handler}}));
    // The name appears twice because dispatch adds a prefix to the handler's own message, as in
    // "file_reader: unknown file_reader action: list".
    EXPECT_EQ(errorOf(system->Execute(bg(), "custom", c.action, {})),
              std::string(c.handler) + ": unknown " + c.handler + " action: " + c.action);
  }
}

TEST(SkillSystemExecute, ListActionsAnswerFixedListsThemselves) {
  const auto system = NewSkillSystem(onThisProcess());
  auto texts = [](std::vector<const char*> items) {
    Value::List l;
    for (const char* i : items) l.emplace_back(i);
    return Value(std::move(l));
  };
  struct Case {
    const char* skill;
    const char* action;
    Value want;
  };
  // Lists compare element by element, so the order of the entries counts too.
  const Case cases[] = {
      {"file_writer", "list", texts({"write", "append", "mkdir"})},
      {"api_caller", "list", texts({"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"})},
      {"code_executor", "list_languages",
       texts({"python", "javascript", "go", "bash", "typescript", "rust", "java", "ruby", "html", "css", "sql"})},
  };
  for (const auto& c : cases) {
    auto got = system->Execute(bg(), c.skill, c.action, {});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.want) << c.skill;
  }
}

TEST(SkillSystemExecute, DispatchErrorsNameTheHandlerAndKeepTheCause) {
  DispatchTable table = builtinDispatch();
  const platform::Error cause("disk on fire");
  // Fails with a known Error object, so the test can look for that object and not just for its
  // text.
  table.setHandler("data_parse", [cause](const ToolCall&) -> ToolResult { return platform::fail(cause); });
  const auto system = NewSkillSystem(std::move(table), onThisProcess());
  // Registering a skill with an unknown handler is accepted; the mistake shows when the action is
  // executed.
  system->Register(
      customSkill("custom", {{.Name = "go", .Handler = "nope"}, {.Name = "parse", .Handler = "data_parse"}}));

  EXPECT_EQ(errorOf(system->Execute(bg(), "custom", "go", {})), "nope: unknown handler: nope");
  auto failed = system->Execute(bg(), "custom", "parse", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "data_parse: disk on fire");
  // The prefix must wrap the cause and not replace it, so callers can still test for the original
  // error.
  EXPECT_TRUE(platform::is(failed.error(), cause));
  // Handlers that ignore the action run for whatever name the skill gave it.
  system->Register(customSkill("other", {{.Name = "anything", .Handler = "data_parse"}}));
  EXPECT_EQ(errorOf(system->Execute(bg(), "other", "anything", {})), "data_parse: disk on fire");
}

TEST(SkillSystemExecuteTool, NamesOutsideTheToolTableAreUnknown) {
  const auto system = NewSkillSystem(onThisProcess());
  // openclaw_markdown can serve as a skill's handler and is still no tool name, and File_Reader
  // shows that the lookup minds case.
  for (const char* name : {"openclaw_script", "openclaw_markdown", "File_Reader", "pdf"}) {
    EXPECT_EQ(errorOf(system->ExecuteTool(bg(), name, {})), std::string("unknown tool: ") + name);
  }
}

TEST(SkillSystemDbQuery, WithoutTheToolExecuteAndExecuteToolSayDifferentThings) {
  const auto system = NewSkillSystem(onThisProcess());
  // Through Execute the message has the handler prefix and says which call is needed first;
  // through ExecuteTool it is the bare statement.
  EXPECT_EQ(errorOf(system->Execute(bg(), "db_query", "execute", {{"sql", "select 1"}})),
            "db_query: db_query tool not initialized, call SetDbQueryTool first");
  EXPECT_EQ(errorOf(system->ExecuteTool(bg(), "db_query", {{"sql", "select 1"}})), "db_query tool not initialized");
}

TEST(SkillSystemLoop, WithoutSelfTheLoopHandlerRefuses) {
  // Held by no shared_ptr, the system has no self to run loop steps through.
  SkillSystem held(builtinDispatch(), onThisProcess());
  // Built directly and not through NewSkillSystem, so the built-ins are registered here. Lookup
  // then finds loop_execute, and the refusal comes from its handler.
  held.registerBuiltinSkills();
  SkillSystem* system = &held;
  EXPECT_EQ(errorOf(system->Execute(bg(), "loop_execute", "execute", {})),
            "loop_execute: loop_execute requires SkillSystem to be properly initialized");
}

TEST(SkillSystemLoop, RowsSeeTheSystemAsSelf) {
  DispatchTable table = builtinDispatch();
  std::shared_ptr<SkillSystem> seen;
  table.setHandler("loop_execute", [&](const ToolCall& c) -> ToolResult {
    seen = c.self;
    return Value();
  });
  const auto system = NewSkillSystem(std::move(table), onThisProcess());
  ASSERT_TRUE(system->Execute(bg(), "loop_execute", "execute", {}));
  // Compares pointers: the handler must get this very system, since loop steps are run through it.
  EXPECT_EQ(seen, system);
}

TEST(SkillSystemRegistry, RegisterReplacesAndUnregisterRemoves) {
  const auto system = NewSkillSystem(onThisProcess());
  // Reuses a built-in id, so the count stays at 20 and the new actions take the place of the old
  // ones.
  system->Register(customSkill("file_reader", {{.Name = "execute", .Handler = "openclaw_markdown"}}));
  EXPECT_EQ(system->List().size(), 20u);
  EXPECT_EQ(system->Get("file_reader")->Actions.at(0).Handler, "openclaw_markdown");
  system->Unregister("file_reader");
  // Removing an unknown id does nothing, which leaves 20 - 1 = 19 below.
  system->Unregister("never-there");
  EXPECT_EQ(system->Get("file_reader"), nullptr);
  EXPECT_EQ(system->List().size(), 19u);
}

TEST(SkillSystemRegistry, EnableAndDisableTellWhetherTheIdIsKnownAndShowThroughHeldRecords) {
  const auto system = NewSkillSystem(onThisProcess());
  // Holds the record across the calls to show that the flag is changed on the shared record and
  // not on a replacement.
  const auto held = system->Get("log_record");
  EXPECT_FALSE(system->Enable("nope"));
  EXPECT_FALSE(system->Disable("nope"));
  EXPECT_TRUE(system->Enable("log_record"));  // already enabled: still true
  EXPECT_TRUE(system->Disable("log_record"));
  EXPECT_FALSE(held->Enabled.load());
  EXPECT_TRUE(system->Disable("log_record"));
  EXPECT_TRUE(system->Enable("log_record"));
  EXPECT_TRUE(held->Enabled.load());
}

TEST(SkillSystemRegistry, HealthyUntilTheLastSkillGoes) {
  const auto system = NewSkillSystem(onThisProcess());
  // Health is asked before each removal, so the last true answer is given with a single skill
  // left. The loop needs a list that Unregister does not alter.
  for (const auto& s : system->List()) {
    EXPECT_TRUE(system->Health());
    system->Unregister(s->ID);
  }
  EXPECT_FALSE(system->Health());
}

TEST(SkillSystemTriggers, MatchLowerCasesBothSidesWithUnicodeRules) {
  const auto system = NewSkillSystem(onThisProcess());
  system->Register(customSkill("accents", {}, {"ÉCOLE", "ΣΟΦΙΑ"}));
  // An empty trigger is contained in any text, even an empty one.
  system->Register(customSkill("anything", {}, {""}));
  struct Case {
    const char* skill;
    const char* text;
    bool want;
  };
  // A trigger may stand anywhere in the text. É is lowered to é but never to e, so "une école"
  // matches and "une ecole" does not; an unknown skill simply does not match.
  const Case cases[] = {
      {"web_search", "Please GOOGLE the weather", true},
      {"web_search", "帮我搜索一下天气", true},
      {"web_search", "nothing to see", false},
      {"accents", "une école", true},
      {"accents", "la σοφια antique", true},
      {"accents", "une ecole", false},
      {"anything", "", true},
      {"missing", "google", false},
  };
  for (const auto& c : cases) EXPECT_EQ(system->MatchesTrigger(c.skill, c.text), c.want) << c.skill << ": " << c.text;
  // The empty trigger would match "x", so the false below can come from the disabled flag alone.
  ASSERT_TRUE(system->Disable("anything"));
  EXPECT_FALSE(system->MatchesTrigger("anything", "x"));
}

// A loop through ExecuteTool whose step is itself a tool run through the
// system (as loop_execute's steps are): while the step runs, a Register on
// another thread must finish, and the step waits for that to happen.
TEST(SkillSystemConcurrency, ToolsRunUnlockedSoANestedStepDoesNotHoldUpRegister) {
  DispatchTable table = builtinDispatch();
  std::promise<void> registered;
  // Shared, because both the running step and the join at the end look at it.
  auto registeredSeen = registered.get_future().share();
  table.setTool("delay_execute", [registeredSeen](const ToolCall&) -> ToolResult {
    // If a lock were held during tools, Register could not finish while this waits. The time limit
    // turns that deadlock into a false in the answer.
    const bool done = registeredSeen.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    return Value(Value::Map{{"register_finished_during_step", done}});
  });
  std::promise<void> stepStarted;
  table.setTool("loop_execute", [&stepStarted](const ToolCall& c) -> ToolResult {
    stepStarted.set_value();
    // The nested call goes back into the same system, as a real loop step does. The replaced delay
    // tool ignores delay_seconds and waits for the Register instead.
    return c.self->ExecuteTool(c.ctx, "delay_execute", {{"delay_seconds", 2.0}});
  });
  const auto system = NewSkillSystem(std::move(table), onThisProcess());

  auto loopRun = std::async(std::launch::async, [&] { return system->ExecuteTool(bg(), "loop_execute", {}); });
  // The writer starts after this point, so its Register is sure to meet a tool that is still
  // running.
  orbilune::testing::stopOnHang(orbilune::testing::arrives(stepStarted.get_future(), "the loop's first step"));
  std::thread writer([&] {
    system->Register(customSkill("late", {{.Name = "x", .Handler = "log_record"}}));
    registered.set_value();
  });
  auto result = orbilune::testing::awaitAsync(loopRun, "the loop's answer");
  // The predicate polls without waiting; the writer is joined once its Register is known to have
  // returned.
  orbilune::testing::joinWhen(writer, [&] { return registeredSeen.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              "the Register call beside the running step");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, Value(Value::Map{{"register_finished_during_step", true}}));
  EXPECT_TRUE(system->Get("late"));
}

}  // namespace
}  // namespace orbilune::service::skill
