/*
 * Keeps the built-in prompt templates in code, copies them into the repository and passes work on
 * user templates through to it. EnsureBuiltIn fills in built-in rows by ID, and BuiltInTemplateIDs
 * takes its list from the same definitions, which Delete consults before it removes a row. Create
 * works on a copy, while the remaining calls forward their arguments unchanged.
 */
#include "internal/service/experience/task_template_service.h"

#include <algorithm>

namespace orbilune::service::experience {

using platform::Context;
using platform::Result;

namespace {

TaskTemplate builtIn(std::string id, std::string name, std::string description, std::string type,
                     std::string prompt, std::vector<TemplateVariable> variables) {
  TaskTemplate t;
  t.ID = std::move(id);
  t.Name = std::move(name);
  t.Description = std::move(description);
  t.Type = std::move(type);
  t.Variables = std::move(variables);
  t.Prompt = std::move(prompt);
  t.IsBuiltIn = true;
  return t;
}

}  // namespace

std::vector<TaskTemplate> TaskTemplateService::BuiltInTemplates() {
  // Each {{name}} in a prompt has a variable of the same name in its list, so rename both
  // together. The ID ties a definition to its stored row: with a new ID, EnsureBuiltIn adds
  // another row and Delete no longer spares the old one.
  return {
      builtIn("builtin-code-review", "代码审查", "对代码进行系统性审查，关注潜在问题和改进点", "code",
              "请审查以下代码：\n{{code}}\n重点关注：{{focus}}",
              {{"code", "待审查的代码", "", true}, {"focus", "重点关注点", "性能和安全性", false}}),
      builtIn("builtin-research", "深度研究", "对某个主题进行深入研究和总结", "research",
              "请对以下主题进行深入研究：\n主题：{{topic}}\n深度：{{depth}}\n\n请提供全面、准确分析报告。",
              {{"topic", "研究主题", "", true}, {"depth", "研究深度", "中等", false}}),
      builtIn("builtin-chat", "聊天助手", "通用对话助手模板", "chat", "{{context}}\n---\n我的问题是：{{question}}",
              {{"question", "问题", "", true}, {"context", "背景上下文", "", false}}),
      builtIn("builtin-bug-fix", "Bug 修复", "分析并修复代码中的 bug", "code",
              "请帮助修复以下 Bug：\n描述：{{description}}\n\n相关代码：\n{{code}}\n\n请提供问题分析和修复方案。",
              {{"description", "Bug 描述", "", true}, {"code", "相关代码", "", false}}),
  };
}

const std::vector<std::string>& BuiltInTemplateIDs() {
  // Built once, on first use, and kept for the life of the program, so the returned reference
  // stays valid.
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    for (const auto& t : TaskTemplateService::BuiltInTemplates()) out.push_back(t.ID);
    return out;
  }();
  return ids;
}

TaskTemplateService::TaskTemplateService(std::shared_ptr<repository::TaskTemplateRepository> repo)
    : repo_(std::move(repo)) {}

std::shared_ptr<TaskTemplateService> NewTaskTemplateService(std::shared_ptr<repository::TaskTemplateRepository> repo) {
  return std::make_shared<TaskTemplateService>(std::move(repo));
}

Result<void> TaskTemplateService::EnsureBuiltIn(const Context& ctx) {
  for (const TaskTemplate& t : BuiltInTemplates()) {
    auto found = repo_->GetByID(ctx, t.ID);
    // After a failed lookup it is unknown whether the row exists, so nothing is written, just as
    // when it was found.
    if (!found || *found) continue;
    TaskTemplate stored = t;
    (void)repo_->Create(ctx, stored);  // a failed write leaves it for the next start
  }
  return {};
}

Result<std::vector<TaskTemplate>> TaskTemplateService::List(const Context& ctx) {
  return repo_->List(ctx);
}

Result<std::optional<TaskTemplate>> TaskTemplateService::GetByID(const Context& ctx, const std::string& id) {
  return repo_->GetByID(ctx, id);
}

Result<void> TaskTemplateService::Create(const Context& ctx, TaskTemplate& tmpl) {
  // A failed store leaves the caller's tmpl untouched.
  TaskTemplate stored = tmpl;
  // An empty ID leaves the choice of a new one to the repository, which puts it into stored.
  stored.ID.clear();
  stored.IsBuiltIn = false;
  stored.CreatedAt = stored.UpdatedAt = model::DriverTime();
  if (auto created = repo_->Create(ctx, stored); !created) return created;
  // Only the ID goes back; the caller's flag and times in tmpl stay as they were.
  tmpl.ID = stored.ID;
  return {};
}

Result<void> TaskTemplateService::Update(const Context& ctx, TaskTemplate& tmpl) {
  return repo_->Update(ctx, tmpl);
}

Result<void> TaskTemplateService::Delete(const Context& ctx, const std::string& id) {
  const auto& builtIns = BuiltInTemplateIDs();
  // Decided by ID and not by the stored IsBuiltIn flag, before the repository is called.
  if (std::find(builtIns.begin(), builtIns.end(), id) != builtIns.end()) return {};
  return repo_->Delete(ctx, id);
}

}  // namespace orbilune::service::experience
