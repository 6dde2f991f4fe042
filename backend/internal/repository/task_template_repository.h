#pragma once
// Storage of task templates (table task_templates). A missing row is no
// record and no error.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/task_template.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::TaskTemplate;

class TaskTemplateRepository {
 public:
  virtual ~TaskTemplateRepository() = default;

  // Fills an empty ID with a new UUID and stamps CreatedAt and UpdatedAt.
  virtual platform::Result<void> Create(const platform::Context& ctx, TaskTemplate& tmpl) = 0;
  virtual platform::Result<std::optional<TaskTemplate>> GetByID(const platform::Context& ctx,
                                                                const std::string& id) = 0;
  // Built-in templates first, then newest first by created_at.
  virtual platform::Result<std::vector<TaskTemplate>> List(const platform::Context& ctx) = 0;
  virtual platform::Result<std::vector<TaskTemplate>> ListByType(const platform::Context& ctx,
                                                                 const std::string& type) = 0;
  // Stamps UpdatedAt and overwrites every column but created_at; a missing
  // row is inserted with the record's own created_at.
  virtual platform::Result<void> Update(const platform::Context& ctx, TaskTemplate& tmpl) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
};

std::shared_ptr<TaskTemplateRepository> NewTaskTemplateRepository(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
