#pragma once
// TaskTemplateService: the four built-in prompt templates every installation
// has and the templates users make.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/task_template.h"
#include "internal/repository/task_template_repository.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::experience {

using model::TaskTemplate;
using model::TemplateVariable;

// The ids of the built-in templates, in their order.
const std::vector<std::string>& BuiltInTemplateIDs();

class TaskTemplateService {
 public:
  explicit TaskTemplateService(std::shared_ptr<repository::TaskTemplateRepository> repo);

  // The four built-in templates, new records on every call.
  static std::vector<TaskTemplate> BuiltInTemplates();

  // Stores each built-in template whose id has no row. A stored one is
  // never refreshed; lookup and store failures skip that template, so this
  // never fails.
  platform::Result<void> EnsureBuiltIn(const platform::Context& ctx);

  // Built-in templates first, then newest first.
  platform::Result<std::vector<TaskTemplate>> List(const platform::Context& ctx);
  platform::Result<std::optional<TaskTemplate>> GetByID(const platform::Context& ctx, const std::string& id);
  // Stores a user template under a new id (the given id, built-in flag and
  // times are not used) and writes that id back into tmpl.
  platform::Result<void> Create(const platform::Context& ctx, TaskTemplate& tmpl);
  // Saves the whole template as read and changed; keeps its created_at and
  // writes the new updated_at back into tmpl.
  platform::Result<void> Update(const platform::Context& ctx, TaskTemplate& tmpl);
  // A built-in id is left alone without an error.
  platform::Result<void> Delete(const platform::Context& ctx, const std::string& id);

 private:
  std::shared_ptr<repository::TaskTemplateRepository> repo_;
};

std::shared_ptr<TaskTemplateService> NewTaskTemplateService(std::shared_ptr<repository::TaskTemplateRepository> repo);

}  // namespace orbilune::service::experience
