/*
 * Joins a fixed Chinese instruction text and one task's name and description into the prompt for a
 * code request. The text asks for bare JSON whose keys correspond to the fields of CodeGeneration,
 * shows one answered and one asking example, and stops right after the label for the name, so the
 * caller's texts complete its last section.
 */
#include "internal/agent/code_prompt.h"

namespace orbilune::agent {

std::string buildCodePrompt(std::string_view name, std::string_view description) {
  std::string out =
      "你是一个智能代码助手。你需要根据任务描述，智能决定如何完成。\n"
      "\n"
      "## 你的决策流程：\n"
      "1. **判断任务类型**：\n"
      "   - 简单页面/文件生成 → 直接生成代码\n"
      "   - 需要调试/搜索 → 先搜索资料\n"
      "   - 复杂项目 → 分解步骤\n"
      "\n"
      "2. **选择执行方式**：\n"
      "   - 如果可以完成 → 返回代码\n"
      "   - 如果需要更多信息 → 返回问题\n"
      "\n"
      "## 【关键】输出格式（必须是有效 JSON，不要 markdown）：\n"
      "{\n"
      "  \"action\": \"generate | search | ask\",\n"
      "  \"language\": \"html | python | javascript | go | typescript\",\n"
      "  \"files\": {\"文件名\": \"文件内容\"},\n"
      "  \"search_query\": \"如果需要搜索，返回搜索关键词\",\n"
      "  \"questions\": [\"如果需要更多信息，返回问题列表\"],\n"
      "  \"reasoning\": \"你的决策理由（简短）\"\n"
      "}\n"
      "\n"
      "## 决策规则：\n"
      "- \"generate\"：可以直接生成代码时使用\n"
      "- \"search\"：需要先搜索资料时使用\n"
      "- \"ask\"：需要用户澄清需求时使用\n"
      "\n"
      "## 示例：\n"
      "输入：做一个显示\"你好世界\"的网页\n"
      "输出：{\"action\": \"generate\", \"language\": \"html\", \"files\": {\"index.html\": "
      "\"<!DOCTYPE html><html><body>你好世界</body></html>\"}, \"reasoning\": \"简单页面，直接生成\"}\n"
      "\n"
      "输入：帮我写一个完整的用户系统\n"
      "输出：{\"action\": \"ask\", \"questions\": [\"需要支持哪些功能？注册/登录/权限？\", \"使用什么数据库？\"], "
      "\"reasoning\": \"需求太复杂，需要澄清\"}\n"
      "\n"
      "## 任务：\n"
      "名称：";
  // Both texts go in as given, line breaks included; an empty one leaves its label with nothing
  // after it.
  out.append(name);
  out += "\n描述：";
  out.append(description);
  out += "\n";
  return out;
}

}  // namespace orbilune::agent
