/*
 * Builds one prompt from a user's description, the current tool list and fixed template texts,
 * sends it as a single user message to the chat provider, and hands the reply text to
 * parseLLMOutput. Generate drives these steps and reports each through the console function,
 * ending at the first failure. The tool list is the one member that can change after construction,
 * so buildPrompt and SetBuiltinTools both take toolsMu_ for it.
 */
#include "internal/service/skill/skill_generator.h"

#include <cstdio>

#include "internal/service/skill/generator_reply.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill {
namespace {

// Added for "zh" only. It asks for Chinese in the two description fields, so names and triggers
// still follow the English template. The requirement line already ends in a newline, so the
// leading one here leaves a blank line between them.
constexpr std::string_view kChineseRequest = "\n请用中文描述 description 和 action description。";

// Placed between two --- lines in the prompt. The handler alternatives are plain text and not
// derived from the dispatch table, so a handler renamed there must be renamed here by hand.
constexpr std::string_view kTemplateLines[] = {
    "name: <unique skill name in English, kebab-case>",
    "description: <English description of what this skill does>",
    "triggers:",
    "  - <trigger keyword 1 in English>",
    "  - <trigger keyword 2 in English>",
    "actions:",
    "  - name: <action name in English, camelCase>",
    "    description: <description of what this action does>",
    "    handler: <handler type: code_executor|web_search|file_reader|shell_command|api_caller|db_query>",
    "    parameters:",
    "      - name: <param name>",
    "        type: <string|int|bool|array|object>",
    "        required: <true|false>",
    "        description: <param description>",
};

// The \n inside are the two characters of a JSON escape, as the model
// should write them.
constexpr std::string_view kFilesExample =
    R"([{"filename": "actions/action_name.go", "content": "// Go code for the action handler...\npackage skills\n\nfunc ActionNameHandler(ctx context.Context, params map[string]any) (any, error) {\n    // implementation\n}\n"}])";

// The numbers are part of the text, so inserting a rule means renumbering those after it. Rules 7
// to 10 name tools of generatorBuiltinTools; a list set through SetBuiltinTools should keep those
// names, or the prompt demands tools it does not offer.
constexpr std::string_view kRules[] = {
    "1. The skill name must be unique, kebab-case, and short (e.g. \"weather-broadcast\")",
    "2. Triggers are lowercase English keywords that activate the skill",
    "3. Each action must have a unique name, description, and a valid handler type",
    "4. Code files go in actions/ directory under the skill root",
    "5. Handler functions should have the signature: func(ctx context.Context, params map[string]any) (any, error)",
    "6. Code must be production-quality Go with proper error handling",
    "7. When user requirement involves file operations, use ReadFile/WriteFile/EditFile tools",
    "8. When user requirement involves external APIs, use ApiCall tool",
    "9. When user requirement involves database, use DbQuery tool",
    "10. When user requirement involves data parsing, use DataParse tool",
    "11. Do NOT include any external file I/O or network calls in handler stubs — those will be injected later",
};

}  // namespace

ConsoleLine stdoutConsole() {
  return [](std::string_view line) {
    // The length is passed along because a string_view need not end in a null byte.
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed at once, so progress shows during a long chat request even when standard output is a
    // buffered pipe.
    std::fflush(stdout);
  };
}

const std::vector<std::string>& generatorBuiltinTools() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid; C++ makes this first initialisation safe between threads.
  static const std::vector<std::string> kTools = {
      "ReadFile: 读取文件内容，支持指定文件路径和行范围",
      "WriteFile: 写入内容到文件，支持创建新文件或覆盖现有文件",
      "EditFile: 修改文件内容，支持精确替换、插入和删除操作",
      "SearchFile: 根据关键词或正则表达式搜索文件内容",
      "RunShell: 执行Shell命令，支持安全限定的系统命令",
      "RunGoScript: 执行Go脚本片段，用于临时计算和逻辑处理",
      "CmdBatch: 批量执行多个Shell命令，支持错误中断或继续策略",
      "ApiCall: 调用外部HTTP API，支持GET/POST等方法",
      "DbQuery: 查询SQLite数据库，执行SQL语句",
      "DataParse: 解析JSON/XML/CSV等格式数据",
      "ConditionBranch: 条件分支，根据条件执行不同的工具组合",
      "LoopExecute: 循环执行，按次数或条件重复执行工具组合",
      "DelayExecute: 延迟执行，等待指定时间后继续",
      "AskUser: 询问用户，等待用户输入",
      "NotifyUser: 通知用户，显示消息或警告",
      "LogRecord: 记录日志，将信息写入日志",
      "ErrorHandle: 异常处理，捕获和处理执行错误",
  };
  return kTools;
}

// An empty console function is replaced by standard output, which lets Generate call console_
// without testing it. llm must not be null, since Generate calls through it directly.
SkillGenerator::SkillGenerator(std::shared_ptr<llm::LLMProvider> llm, orbilune::skill::SkillParser parser,
                               std::string defaultModel, std::vector<std::string> builtinTools, ConsoleLine console)
    : llm_(std::move(llm)),
      parser_(parser),
      defaultModel_(std::move(defaultModel)),
      console_(console ? std::move(console) : stdoutConsole()),
      builtinTools_(std::move(builtinTools)) {}

void SkillGenerator::SetBuiltinTools(std::vector<std::string> tools) {
  // A prompt built at the same time sees either the whole old list or the whole new one; prompts
  // already built keep the old one.
  std::lock_guard lock(toolsMu_);
  builtinTools_ = std::move(tools);
}

std::string SkillGenerator::buildPrompt(std::string_view description, std::string_view language) const {
  std::string tools;
  {
    // Held only while the lines are joined, not for the rest of the prompt or the chat request.
    // Newlines go between entries, so "A" and "B" give "A\nB", and an empty list leaves the
    // section between the --- lines empty.
    std::lock_guard lock(toolsMu_);
    for (std::size_t i = 0; i < builtinTools_.size(); ++i) {
      if (i > 0) tools += '\n';
      tools += builtinTools_[i];
    }
  }

  std::string p;
  p += "You are a skill code generator for the OpenClaw framework.\n\n";
  p += "User requirement: ";
  p += description;
  p += '\n';
  if (language == "zh") p += kChineseRequest;
  p += "\n\n";
  p += "## Available Tools (You MUST use these tools to fulfill the user requirement):\n---\n";
  p += tools;
  p += "\n---\n\n";
  p += "Please generate a complete OpenClaw SKILL.md file and all action Go code skeletons.\n\n";
  p += "## SKILL.md format:\n---\n";
  for (const auto line : kTemplateLines) {
    p += line;
    p += '\n';
  }
  p += "---\n\n";
  p += "## FILES format (JSON array):\n";
  p += kFilesExample;
  p += "\n\n";
  p += "Rules:\n";
  for (const auto line : kRules) {
    p += line;
    p += '\n';
  }
  p += '\n';
  p += "Output only the YAML block followed by the FILES JSON array. No extra commentary.";
  return p;
}

platform::Result<GenerateResult> SkillGenerator::Generate(const platform::Context& ctx,
                                                          const GenerateRequest& req) const {
  const std::string prompt = buildPrompt(req.UserDescription, req.Language);
  console_(platform::sprintf("[SkillGenerator] Received description: %q\n", req.UserDescription));
  // Only the console line is cut short; the provider gets the whole prompt. The dots are part of
  // the format and appear after a short text too.
  console_(platform::sprintf("[SkillGenerator] Prompt preview: %.100s...\n", prompt));

  llm::ChatRequest chat;
  chat.Model = defaultModel_;
  chat.Messages = {{"user", prompt}};
  chat.Temperature = kGeneratorTemperature;
  chat.MaxTokens = kGeneratorMaxTokens;
  auto reply = llm_->Chat(ctx, chat);
  // One attempt, no retry. The %w keeps the provider's error as the cause under the added prefix.
  if (!reply) return platform::fail(platform::errorf("llm chat failed: %w", reply.error()));
  console_(platform::sprintf("[SkillGenerator] LLM response preview: %.200s...\n", reply->Content));

  auto result = parseLLMOutput(reply->Content, parser_, console_);
  // Unlike a chat failure, a parse error is returned without a prefix, so the console line is what
  // marks it as coming from the parse step.
  if (!result) {
    console_(platform::sprintf("[SkillGenerator] Parse error: %v\n", result.error()));
    return platform::fail(std::move(result.error()));
  }
  return result;
}

// Takes no console function, so a generator made here reports to standard output.
std::shared_ptr<SkillGenerator> NewSkillGenerator(std::shared_ptr<llm::LLMProvider> llm,
                                                  orbilune::skill::SkillParser parser, std::string defaultModel,
                                                  std::vector<std::string> builtinTools) {
  return std::make_shared<SkillGenerator>(std::move(llm), parser, std::move(defaultModel), std::move(builtinTools));
}

}  // namespace orbilune::service::skill
