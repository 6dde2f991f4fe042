#pragma once
// Storage of workflows (table workflows, which the workflow file migration
// makes). Ids, times and statuses come from the caller; a missing row is
// "record not found".

#include <memory>
#include <string>
#include <vector>

#include "internal/model/workflow.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/row_json.h"

namespace orbilune::repository {

using model::Workflow;

class WorkflowRepository {
 public:
  virtual ~WorkflowRepository() = default;

  // Zero fields store their column's default; the record itself is not changed.
  // A configuration that does not encode fails and writes nothing.
  virtual platform::Result<void> Create(const platform::Context& ctx, const Workflow& workflow) = 0;
  virtual platform::Result<Workflow> GetByID(const platform::Context& ctx, const std::string& id) = 0;
  // Filters on each argument that is not empty; no order.
  virtual platform::Result<std::vector<Workflow>> List(const platform::Context& ctx, const std::string& category,
                                                       const std::string& status) = 0;
  // List's records as the JSON array appendRecords writes for them (with
  // escaping), appended to into and written straight from the rows.
  virtual platform::json::RowsJson ListJson(const platform::Context& ctx, const std::string& category,
                                            const std::string& status, std::string into,
                                            platform::json::Escaping escaping) = 0;
  virtual platform::Result<std::vector<Workflow>> ListByCategory(const platform::Context& ctx,
                                                                 const std::string& category) = 0;
  // Writes name, description, category, version, status, config and updated_at.
  virtual platform::Result<void> Update(const platform::Context& ctx, const Workflow& workflow) = 0;
  // Stamps updated_at with the current time.
  virtual platform::Result<void> UpdateStatus(const platform::Context& ctx, const std::string& id,
                                              const std::string& status) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
};

std::shared_ptr<WorkflowRepository> NewWorkflowRepository(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
