/*
 * Assembles the two prompts of the planning step from fixed Chinese text and the caller's values.
 * Each fixed block ends with the heading of the value appended next, so the order of the appends
 * is part of the wording. Both prompts end by asking for the JSON, whose shape they spell out. The
 * returned strings are complete user messages and nothing is kept between calls.
 */
#include "internal/collaboration/think_prompts.h"

#include "pkg/platform/format.h"

namespace orbilune::collaboration {
namespace {

// Stands in for the agent list when the caller names none.
constexpr std::string_view kStandardAgents = "任意标准 Agent（coordinator、backend、frontend、qa、document）";

constexpr std::string_view kDecomposeHead =
    "你是一个任务分解专家。你需要智能判断任务复杂度，决定是否需要分解。\n"
    "\n"
    "## 【复杂度判断 - 最重要】\n"
    "**请先判断任务复杂度，再决定分解策略：**\n"
    "\n"
    "### 简单任务（直接实现，不强制分解）：\n"
    "- 单个文件生成（如：HTML页面、简单脚本、配置文件）\n"
    "- 用户明确说\"不需要任何修饰\"、\"最简单的\"\n"
    "- 纯文本显示、无需逻辑\n"
    "- 只需生成 1 个文件即可完成\n"
    "\n"
    "### 复杂任务（必须分解）：\n"
    "- 需要多文件协同\n"
    "- 包含业务逻辑、算法\n"
    "- 需要数据库、API 集成\n"
    "- 需要用户交互\n"
    "- 用户明确要求多步骤\n"
    "\n"
    "## 【分解规则】\n"
    "1. **简单任务**：返回 1-2 个任务即可\n"
    "   - 任务1：生成目标文件（如 index.html）\n"
    "   - 验证：使用\"output-schema\" 类型，检查文件包含必要内容\n"
    "   \n"
    "2. **复杂任务**：分解成 2-4 个任务\n"
    "   - 设计任务（可选）\n"
    "   - 核心实现\n"
    "   - 测试验证\n"
    "   \n"
    "3. **验证类型选择**：\n"
    "   - \"output-schema\"：检查输出文件/结构存在且包含关键字（推荐，简单可靠）\n"
    "   - \"llm-judge\"：让 LLM 判断输出质量\n"
    "   - \"test-run\"：**慎用**，需要实际运行测试，Windows 环境通常不可用\n"
    "   - \"manual\"：需要人工确认（暂不支持，自动改为 pass）\n"
    "\n"
    "## 可用 Agent 类型\n";

// Opens with a line break pair because it follows the agent list or the skills text, neither of
// which ends its own line. Decompose parses the reply into a TaskDag, so the key names here must
// stay in step with that parsing.
constexpr std::string_view kDecomposeFormat =
    "\n"
    "\n"
    "## 输出格式（仅 JSON，不要 markdown）：\n"
    "{\n"
    "  \"tasks\": [\n"
    "    {\n"
    "      \"id\": \"task-1\",\n"
    "      \"name\": \"简短任务名称\",\n"
    "      \"description\": \"详细的执行描述\",\n"
    "      \"agent_type\": \"frontend | backend | qa | coordinator\",\n"
    "      \"dependencies\": [],\n"
    "      \"estimated_duration_ms\": 300000,\n"
    "      \"verification\": {\n"
    "        \"type\": \"output-schema | llm-judge\",\n"
    "        \"criteria\": \"检查文件包含XXX内容\"\n"
    "      },\n"
    "      \"output_artifacts\": [\n"
    "        \"文件名.扩展名\"\n"
    "      ]\n"
    "    }\n"
    "  ],\n"
    "  \"parallel_groups\": [\n"
    "    [\n"
    "      \"task-1\",\n"
    "      \"task-2\"\n"
    "    ]\n"
    "  ],\n"
    "  \"global_context\": {},\n"
    "  \"intent\": \"用户意图简述\"\n"
    "}\n"
    "\n"
    "## 用户请求\n";

// The actions offered here must be ones that carriesPlan in the think layer accepts, or Rethink
// rejects the reply. The format asks for an adjusted task and no graph, which leads to the
// one-task graph there.
constexpr std::string_view kRethinkTask =
    "## 你的任务\n"
    "**重点：简化验证策略，不要增加复杂度！**\n"
    "\n"
    "1. 如果失败是因为验证类型（如 test-run）不可用：\n"
    "   - 改为\"output-schema\" 类型，只检查文件包含关键字\n"
    "   - 或改为\"llm-judge\" 类型\n"
    "   \n"
    "2. 如果失败是因为任务太复杂：\n"
    "   - 简化任务目标\n"
    "   - 减少输出文件数量\n"
    "   - 移除不必要的子任务\n"
    "\n"
    "3. **禁止**：\n"
    "   - 不要添加 test-run 验证（通常不可用）\n"
    "   - 不要增加任务数量\n"
    "   - 不要引入新的依赖\n"
    "\n"
    "## 输出格式（仅 JSON）：\n"
    "{\n"
    "  \"analysis\": \"失败原因分析\",\n"
    "  \"action\": \"adjust-task | simplify\",\n"
    "  \"adjusted_task\": {\n"
    "    \"id\": \"task-1\",\n"
    "    \"name\": \"简化后的任务名\",\n"
    "    \"description\": \"简化后的描述\",\n"
    "    \"agent_type\": \"frontend | backend | qa\",\n"
    "    \"verification\": {\n"
    "      \"type\": \"output-schema | llm-judge\",\n"
    "      \"criteria\": \"检查文件包含XXX\"\n"
    "    },\n"
    "    \"output_artifacts\": [\n"
    "      \"简化后的文件列表\"\n"
    "    ]\n"
    "  },\n"
    "  \"reasoning\": \"为什么这样调整\"\n"
    "}\n"
    "\n"
    "## 原始任务定义\n";

// Two names "a" and "b" give "a, b"; an empty list gives the standard text, so the heading above
// is never left without content.
std::string agentList(const std::vector<std::string>& agents) {
  if (agents.empty()) return std::string(kStandardAgents);
  std::string out;
  for (const auto& a : agents) {
    if (!out.empty()) out += ", ";
    out += a;
  }
  return out;
}

}  // namespace

std::string buildDecomposePrompt(std::string_view userInput, const std::vector<std::string>& agents,
                                 std::string_view skills) {
  std::string p(kDecomposeHead);
  p += agentList(agents);
  // Empty skills drop the whole section, heading included.
  if (!skills.empty()) {
    p += "\n\n## 可用技能（先搜索，使用已有技能而非生成新技能）\n";
    p += skills;
  }
  p += kDecomposeFormat;
  // User text is appended, not passed through a format string, so a percent sign in it stays
  // literal.
  p += userInput;
  p += "\n\n## 输出 JSON：";
  return p;
}

std::string buildRethinkPrompt(const TaskDefinition& def, std::string_view failureReason,
                               std::string_view verificationHint, int retryCount) {
  std::string p = "## 上下文\n";
  // Only this sentence is formatted. The failure reason and hint below are free text and are
  // appended as they are.
  p += platform::sprintf("任务 \"%s\" 在重试 %d 次后失败。\n\n", def.Name, retryCount);
  p += "## 失败原因\n";
  p += failureReason;
  p += "\n\n## 验证提示\n";
  p += verificationHint;
  p += "\n\n";
  p += kRethinkTask;
  // The original definition goes in as JSON so the model can adjust it field by field under the
  // same kind of keys.
  p += toJson(def);
  p += "\n\n## 输出 JSON：";
  return p;
}

}  // namespace orbilune::collaboration
