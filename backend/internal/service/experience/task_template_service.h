#pragma once
// TaskTemplateService: the four built-in prompt templates every installation
// has, the templates users make, and the API form of a stored template.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/text_time.h"
#include "internal/repository/task_template_repository.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::experience {

using repository::TemplateVariable;

// A template as the API shows it: the variables decoded, the built-in flag
// under its API name.
struct TaskTemplate {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Type;
  std::vector<TemplateVariable> Variables;
  std::string Prompt;
  bool IsBuiltin = false;
  model::DriverTime CreatedAt;
  model::DriverTime UpdatedAt;
};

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
  // Stores a user template under a new id (the given id and built-in flag
  // are not used) and writes that id back into tmpl.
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

// The stored template in its API form (undecodable variables read as none).
TaskTemplate toModelTemplate(const model::TaskTemplate& stored);
std::vector<TaskTemplate> toModelTemplates(const std::vector<model::TaskTemplate>& stored);

}  // namespace orbilune::service::experience
