// The twenty built-in skills every SkillSystem starts with. In each record
// the id, the name and every action's handler are the same word.

#include <string_view>
#include <vector>

#include "internal/service/skill/skill_system.h"

namespace orbilune::service::skill {
namespace {

// One row of the table below. The pointer and view fields refer to string literals, which live as
// long as the program; a row filled from a temporary string would be left dangling.
struct BuiltinSkill {
  const char* id;
  const char* description;
  std::vector<std::string_view> actions;
  std::vector<std::string_view> triggers;
};

// The table is built once, on the first call, and handed out by reference to the function's
// static, so the reference stays valid for later callers.
const std::vector<BuiltinSkill>& builtinSkills() {
  static const std::vector<BuiltinSkill> kSkills = {
      {"file_reader",
       "读取本地文件系统的文件内容",
       {"read", "list_dir"},
       {"读取文件", "cat", "read file", "show file", "文件内容"}},
      {"code_executor",
       "执行代码片段（支持 Python/JavaScript/Go 等）",
       {"execute", "validate", "list_languages"},
       {"执行代码", "run code", "运行代码", "execute code"}},
      {"web_search", "搜索互联网（基于 DuckDuckGo）", {"search"}, {"搜索", "search", "查找", "look up", "google"}},
      {"shell_command",
       "执行安全的 Shell 命令（ls/cat/grep 等）",
       {"run"},
       {"执行命令", "run command", "shell", "终端"}},
      {"file_writer", "写入文件到本地文件系统", {"write", "list"}, {"写文件", "write file", "创建文件", "save file"}},
      {"api_caller", "发起 HTTP 请求调用外部 API", {"call", "list"}, {"调用API", "call api", "http请求", "fetch url"}},
      {"skill_searcher",
       "搜索并查找可用的skills（基于clawhub）",
       {"search", "list"},
       {"查找skill", "search skill", "找skill", "search for skill"}},
      {"edit_file",
       "修改文件指定内容，支持替换、插入、删除",
       {"execute"},
       {"修改文件", "edit file", "替换文件内容", "replace content"}},
      {"search_file", "根据关键词/正则搜索文件", {"execute"}, {"搜索文件", "search file", "查找文件", "find file"}},
      {"data_parse", "解析JSON/XML/CSV等格式数据", {"execute"}, {"解析数据", "parse data", "解析JSON", "parse JSON"}},
      {"condition_branch", "根据条件判断执行不同分支", {"execute"}, {"条件判断", "if else", "条件分支"}},
      {"loop_execute", "循环执行工具组合", {"execute"}, {"循环", "loop", "重复执行"}},
      {"delay_execute", "延迟执行工具", {"execute"}, {"延迟", "delay", "等待"}},
      {"ask_user", "询问用户输入", {"execute"}, {"询问用户", "ask user", "用户输入"}},
      {"notify_user", "通知用户", {"execute"}, {"通知用户", "notify user", "提示用户"}},
      {"log_record", "记录日志", {"execute"}, {"记录日志", "log", "写日志"}},
      {"error_handle", "异常处理", {"execute"}, {"异常处理", "error handle", "处理错误"}},
      {"run_go_script", "执行Go脚本", {"execute"}, {"执行Go脚本", "run go script"}},
      {"cmd_batch", "批量执行命令", {"execute"}, {"批量命令", "batch command", "cmd batch"}},
      {"db_query", "查询SQLite数据库", {"execute"}, {"数据库查询", "db query", "查询数据库"}},
  };
  return kSkills;
}

}  // namespace

void SkillSystem::registerBuiltinSkills() {
  for (const BuiltinSkill& b : builtinSkills()) {
    auto skill = std::make_shared<Skill>();
    // One word serves as ID, Name and, below, as each action's Handler. It has to equal the name
    // of a handler row in the builtin_dispatch files, so renaming it here means renaming it there
    // too.
    skill->ID = b.id;
    skill->Name = b.id;
    skill->Description = b.description;
    skill->Enabled.store(true);
    for (std::string_view action : b.actions) {
      // file_reader, for example, gets two actions, read and list_dir, both with Handler
      // "file_reader"; its handler row then tells them apart by action name. A new action for such
      // a tool also needs a branch in that row, or it ends in the "unknown ... action" failure.
      skill->Actions.push_back(SkillAction{.Name = std::string(action), .Handler = b.id});
    }
    for (std::string_view trigger : b.triggers) skill->Triggers.emplace_back(trigger);
    // Comes last because the pointer is moved away: skill is empty after this call, so every field
    // has to be filled before it.
    Register(std::move(skill));
  }
}

}  // namespace orbilune::service::skill
