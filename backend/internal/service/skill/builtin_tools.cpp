#include "internal/service/skill/builtin_tools.h"

#include "internal/service/skill/skill_folder_handlers.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tools/api_caller_skill.h"
#include "internal/service/skill/tools/cmd_batch_tool.h"
#include "internal/service/skill/tools/code_executor_skill.h"
#include "internal/service/skill/tools/condition_branch_tool.h"
#include "internal/service/skill/tools/data_parse_tool.h"
#include "internal/service/skill/tools/db_query_tool.h"
#include "internal/service/skill/tools/delay_execute_tool.h"
#include "internal/service/skill/tools/edit_file_tool.h"
#include "internal/service/skill/tools/error_handle_tool.h"
#include "internal/service/skill/tools/file_reader_skill.h"
#include "internal/service/skill/tools/file_writer_skill.h"
#include "internal/service/skill/tools/log_record_tool.h"
#include "internal/service/skill/tools/loop_execute_tool.h"
#include "internal/service/skill/tools/run_go_script_tool.h"
#include "internal/service/skill/tools/search_file_tool.h"
#include "internal/service/skill/tools/shell_command_skill.h"
#include "internal/service/skill/tools/skill_searcher.h"
#include "internal/service/skill/tools/tool_result.h"
#include "internal/service/skill/tools/user_interaction_tools.h"
#include "internal/service/skill/tools/web_search_skill.h"
#include "internal/service/skill/tools/workspace_root.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill {
namespace {

// Wrappers the rows share, or that need more than one line.

// The market's fixed versioned search address from the system's endpoints,
// never the configuration's.
tools::SkillSearcher searcher(const ToolCall& c) {
  return tools::NewSkillSearcher(c.env.endpoints().url(platform::Endpoint::ClawHubSearch), c.children);
}

// The system's one DbQueryTool (call.dbQuery, never none here): Execute.
ToolResult queryDb(const ToolCall& c) { return c.dbQuery->Execute(c.ctx, c.params); }

// Steps through call.self's ExecuteTool, or with no step executor when self
// is none (the loop reports that itself). No lock is held while a tool
// runs, so a step may enter ExecuteTool again (a loop inside a loop).
ToolResult loop(const ToolCall& c) {
  if (!c.self) return tools::LoopExecuteTool().Execute(c.ctx, c.params);
  const std::shared_ptr<SkillSystem> self = c.self;
  return tools::LoopExecuteTool([self](const platform::Context& ctx, const std::string& tool, const Params& params) {
           return self->ExecuteTool(ctx, tool, params);
         })
      .Execute(c.ctx, c.params);
}

RootRefusal failsWith(std::string_view text) {
  return [text]() -> ToolResult { return platform::fail(std::string(text)); };
}
RootRefusal answersFailure(std::string_view text) {
  return [text]() -> ToolResult { return tools::failureResult(std::string(text)); };
}

// Runs that two fields of a row share, or that read better by name.
ToolResult readFile(const ToolCall& c) { return tools::FileReaderSkill(c.env).Read(c.ctx, c.root, c.params); }
// Below orbilune_files in the temporary directory unless the call has a root.
ToolResult writeFile(const ToolCall& c) {
  return tools::FileWriterSkill(c.env).Execute(c.ctx, c.root, c.params);
}
// shell_command's Run also serves the SKILL.md script handler, which passes
// `args` (a list of texts) and `cwd` besides `command`: python and node run
// from that argv without an interpreter line; any other program has every
// test of Run applied to the whole line its args make.
ToolResult runCommand(const ToolCall& c) { return tools::NewShellCommandSkill(c.children).Run(c.ctx, c.params); }
ToolResult executeCode(const ToolCall& c) { return tools::CodeExecutorSkill(c.children).Execute(c.ctx, c.params); }
ToolResult callApi(const ToolCall& c) { return tools::APICallerSkill().Execute(c.ctx, c.params); }
ToolResult searchSkills(const ToolCall& c) { return searcher(c).Search(c.ctx, c.params); }
ToolResult searchWeb(const ToolCall& c) {
  return tools::WebSearchSkill(c.env.endpoints().url(platform::Endpoint::WebSearch)).Search(c.ctx, c.params);
}

// A "list" action's fixed answer.
ToolRow answers(std::initializer_list<std::string_view> items) {
  const platform::Value list = textList(items);
  return [list](const ToolCall&) -> ToolResult { return list; };
}

std::vector<BuiltinTool> makeTable() {
  return {
      {.name = "file_reader",
       .description = "读取本地文件系统的文件内容",
       .triggers = {"读取文件", "cat", "read file", "show file", "文件内容"},
       // ExecuteTool never lists a directory: file_reader always reads.
       .actions = {{"read", readFile},
                   {"list_dir",
                    [](const ToolCall& c) { return tools::FileReaderSkill(c.env).ListDir(c.ctx, c.root, c.params); }}},
       .rootRefusal = failsWith(tools::kReaderOutsideRoot)},
      {.name = "code_executor",
       .description = "执行代码片段（支持 Python/JavaScript/Go 等）",
       .triggers = {"执行代码", "run code", "运行代码", "execute code"},
       // An empty workDir and timeout 0.
       .actions = {{"execute", executeCode},
                   {"validate",
                    [](const ToolCall& c) { return tools::CodeExecutorSkill(c.children).Validate(c.ctx, c.params); }},
                   {"list_languages", answers({"python", "javascript", "go", "bash", "typescript", "rust", "java",
                                               "ruby", "html", "css", "sql"})}}},
      {.name = "web_search",
       .description = "搜索互联网（基于 DuckDuckGo）",
       .triggers = {"搜索", "search", "查找", "look up", "google"},
       .actions = {{"search", searchWeb}}},
      {.name = "shell_command",
       .description = "执行安全的 Shell 命令（ls/cat/grep 等）",
       .triggers = {"执行命令", "run command", "shell", "终端"},
       .actions = {{"run", runCommand}}},
      {.name = "file_writer",
       .description = "写入文件到本地文件系统",
       .triggers = {"写文件", "write file", "创建文件", "save file"},
       .actions = {{"write", writeFile}, {"list", answers({"write", "append", "mkdir"})}},
       .rootRefusal = answersFailure(tools::kWriterOutsideRoot)},
      {.name = "api_caller",
       .description = "发起 HTTP 请求调用外部 API",
       .triggers = {"调用API", "call api", "http请求", "fetch url"},
       // As NewAPICallerSkill builds it (30-second client).
       .actions = {{"call", callApi}, {"list", answers({"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"})}}},
      {.name = "skill_searcher",
       .description = "搜索并查找可用的skills（基于clawhub）",
       .triggers = {"查找skill", "search skill", "找skill", "search for skill"},
       .actions = {{"search", searchSkills},
                   {"list", [](const ToolCall& c) { return searcher(c).List(c.ctx, c.params); }}}},
      // No further confinement directory: each call keeps to its own root.
      {.name = "edit_file",
       .description = "修改文件指定内容，支持替换、插入、删除",
       .triggers = {"修改文件", "edit file", "替换文件内容", "replace content"},
       .actions = {{"execute",
                    [](const ToolCall& c) { return tools::EditFileTool(c.env).Execute(c.ctx, c.root, c.params); }}},
       .anyAction = true,
       .rootRefusal = answersFailure(tools::kEditorOutsideRoot)},
      {.name = "search_file",
       .description = "根据关键词/正则搜索文件",
       .triggers = {"搜索文件", "search file", "查找文件", "find file"},
       .actions = {{"execute",
                    [](const ToolCall& c) { return tools::SearchFileTool(c.env).Execute(c.ctx, c.root, c.params); }}},
       .anyAction = true,
       .rootRefusal = answersFailure(tools::kEditorOutsideRoot)},
      {.name = "data_parse",
       .description = "解析JSON/XML/CSV等格式数据",
       .triggers = {"解析数据", "parse data", "解析JSON", "parse JSON"},
       .actions = {{"execute", [](const ToolCall& c) { return tools::DataParseTool().Execute(c.ctx, c.params); }}},
       .anyAction = true},
      {.name = "condition_branch",
       .description = "根据条件判断执行不同分支",
       .triggers = {"条件判断", "if else", "条件分支"},
       .actions = {{"execute",
                    [](const ToolCall& c) { return tools::ConditionBranchTool().Execute(c.ctx, c.params); }}},
       .anyAction = true},
      {.name = "loop_execute",
       .description = "循环执行工具组合",
       .triggers = {"循环", "loop", "重复执行"},
       .actions = {{"execute",
                    [](const ToolCall& c) -> ToolResult {
                      if (!c.self) return platform::fail("loop_execute requires SkillSystem to be properly initialized");
                      return loop(c);
                    }}},
       .anyAction = true,
       .tool = loop},
      {.name = "delay_execute",
       .description = "延迟执行工具",
       .triggers = {"延迟", "delay", "等待"},
       .actions = {{"execute",
                    [](const ToolCall& c) { return tools::DelayExecuteTool(c.env.steady()).Execute(c.ctx, c.params); }}},
       .anyAction = true},
      // No ask callback in this server: the default value answers at once.
      {.name = "ask_user",
       .description = "询问用户输入",
       .triggers = {"询问用户", "ask user", "用户输入"},
       .actions = {{"execute", [](const ToolCall& c) { return tools::AskUserTool().Execute(c.ctx, c.params); }}},
       .anyAction = true},
      // No notify callback: the message counts as sent.
      {.name = "notify_user",
       .description = "通知用户",
       .triggers = {"通知用户", "notify user", "提示用户"},
       .actions = {{"execute",
                    [](const ToolCall& c) { return tools::NotifyUserTool({}, c.env.wall()).Execute(c.ctx, c.params); }}},
       .anyAction = true},
      {.name = "log_record",
       .description = "记录日志",
       .triggers = {"记录日志", "log", "写日志"},
       .actions = {{"execute", [](const ToolCall& c) { return tools::LogRecordTool(c.env).Execute(c.ctx, c.params); }}},
       .anyAction = true},
      // No notifier: the decision alone.
      {.name = "error_handle",
       .description = "异常处理",
       .triggers = {"异常处理", "error handle", "处理错误"},
       .actions = {{"execute", [](const ToolCall& c) { return tools::ErrorHandleTool().Execute(c.ctx, c.params); }}},
       .anyAction = true},
      {.name = "run_go_script",
       .description = "执行Go脚本",
       .triggers = {"执行Go脚本", "run go script"},
       .actions = {{"execute", [](const ToolCall& c) { return tools::RunGoScriptTool().Execute(c.ctx, c.params); }}},
       .anyAction = true},
      // Over a shell tool from NewShellCommandSkill.
      {.name = "cmd_batch",
       .description = "批量执行命令",
       .triggers = {"批量命令", "batch command", "cmd batch"},
       .actions = {{"execute",
                    [](const ToolCall& c) {
                      return tools::NewCmdBatchTool(tools::NewShellCommandSkill(c.children)).Execute(c.ctx, c.params);
                    }}},
       .anyAction = true},
      {.name = "db_query",
       .description = "查询SQLite数据库",
       .triggers = {"数据库查询", "db query", "查询数据库"},
       .actions = {{"execute",
                    [](const ToolCall& c) -> ToolResult {
                      if (!c.dbQuery) return platform::fail("db_query tool not initialized, call SetDbQueryTool first");
                      return queryDb(c);
                    }}},
       .anyAction = true,
       .tool = [](const ToolCall& c) -> ToolResult {
         if (!c.dbQuery) return platform::fail("db_query tool not initialized");
         return queryDb(c);
       }},
      {.name = "openclaw_script", .actions = {{"execute", executeOpenClawScript}}, .anyAction = true},
      {.name = "openclaw_markdown", .actions = {{"execute", getOpenClawMarkdown}}, .anyAction = true},
  };
}

}  // namespace

const std::vector<BuiltinTool>& builtinTools() {
  static const std::vector<BuiltinTool> kTools = makeTable();
  return kTools;
}

DispatchTable builtinDispatch() {
  DispatchTable table;
  for (const BuiltinTool& row : builtinTools()) {
    table.setHandler(std::string(row.name), [&row](const ToolCall& c) -> ToolResult {
      if (row.anyAction) return row.actions.front().run(c);
      for (const ToolAction& action : row.actions) {
        if (action.name == c.action) return action.run(c);
      }
      return platform::fail(platform::errorf("unknown %s action: %s", row.name, c.action));
    });
    // The SKILL.md handlers have no skill record and no ExecuteTool row.
    if (row.description.empty()) continue;
    table.setTool(std::string(row.name), row.tool ? row.tool : row.actions.front().run);
    if (row.rootRefusal) table.setRootRefusal(std::string(row.name), row.rootRefusal);
  }
  return table;
}

void SkillSystem::registerBuiltinSkills() {
  for (const BuiltinTool& b : builtinTools()) {
    if (b.description.empty()) continue;
    auto skill = std::make_shared<Skill>();
    skill->ID = std::string(b.name);
    skill->Name = std::string(b.name);
    skill->Description = std::string(b.description);
    skill->Enabled.store(true);
    for (const ToolAction& action : b.actions) {
      skill->Actions.push_back(SkillAction{.Name = std::string(action.name), .Handler = std::string(b.name)});
    }
    for (std::string_view trigger : b.triggers) skill->Triggers.emplace_back(trigger);
    Register(std::move(skill));
  }
}

// Defined beside the table so the system's own module never includes it.
std::shared_ptr<SkillSystem> NewSkillSystem(SkillSystemOptions options) {
  return NewSkillSystem(builtinDispatch(), std::move(options));
}

}  // namespace orbilune::service::skill
