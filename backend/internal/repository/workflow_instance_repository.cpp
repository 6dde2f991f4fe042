/*
 * Stores workflow instances and guards their status against concurrent writers. Inserts, reads by
 * id and deletes go through the Crud object, the updates are direct statements on its database
 * handle, and the three lists share newestFirst. Update and UpdateIfStatus both go through
 * writeColumns and differ only in the extra status condition. The methods that take just an id and
 * a status stamp updated_at from the injected clock; the ones that take a record store the time it
 * carries.
 */
#include "internal/repository/workflow_instance_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;
namespace orm = platform::orm;

// Encodes a field for a hand-written statement with the codec of its own type, so the declared
// type of the argument decides the stored form.
template <class M>
orm::Value column(const M& v) {
  return orm::Codec<M>::encode(v);
}

class SqliteWorkflowInstanceRepository final : public WorkflowInstanceRepository {
 public:
  SqliteWorkflowInstanceRepository(std::shared_ptr<orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : instances_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, const WorkflowInstance& instance) override {
    WorkflowInstance row = instance;  // the defaults go into the row, not into the caller's record
    return instances_.createWithDefaults(ctx, row);
  }

  Result<WorkflowInstance> GetByID(const Context& ctx, const std::string& id) override {
    return instances_.find(ctx, id);
  }

  Result<std::vector<WorkflowInstance>> ListByWorkflow(const Context& ctx, const std::string& workflowID,
                                                       int limit) override {
    return newestFirst(ctx, "workflow_id", workflowID, limit);
  }

  Result<std::vector<WorkflowInstance>> ListByProject(const Context& ctx, const std::string& projectID,
                                                      int limit) override {
    return newestFirst(ctx, "project_id", projectID, limit);
  }

  Result<std::vector<WorkflowInstance>> ListByStatus(const Context& ctx, const std::string& status,
                                                     int limit) override {
    return newestFirst(ctx, "status", status, limit);
  }

  Result<void> Update(const Context& ctx, const WorkflowInstance& instance) override {
    // With no extra condition the row is matched by id alone, whatever its status. The count is
    // dropped, so an id that matches no row is no error here.
    auto r = writeColumns(ctx, instance, "", {});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<bool> UpdateIfStatus(const Context& ctx, const WorkflowInstance& instance,
                              const std::string& expected) override {
    // One statement, so a status written between a read and this save wins.
    auto r = writeColumns(ctx, instance, " AND status = ?", expected);
    if (!r) return platform::fail(r.error());
    // False means that no row matched, either because the id is gone or because the status has
    // moved on; the caller cannot tell which. If expected is "running" and the row already says
    // "cancelled", nothing is written.
    return *r > 0;
  }

  Result<void> UpdateCurrentNode(const Context& ctx, const WorkflowInstance& instance) override {
    // Leaves the status column alone, so moving to another node cannot undo a status that someone
    // else has written since the record was read.
    auto r = instances_.db().exec(ctx, "UPDATE workflow_instances SET current_node_id = ?, updated_at = ? WHERE id = ?",
                                  {std::string(instance.CurrentNodeID), column(instance.UpdatedAt), instance.ID});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<bool> UpdateStatusIf(const Context& ctx, const std::string& id, const std::string& status,
                              const std::string& expected) override {
    // The declared type matters: it selects the codec that column() uses for the stored text.
    const model::Rfc3339Time now = model::DateTime::nowUTC(*clock_);
    // Check and write are one statement, so of two callers expecting the same old status and
    // setting a different one, only the first changes the row.
    auto r = instances_.db().exec(
        ctx, "UPDATE workflow_instances SET status = ?, updated_at = ? WHERE id = ? AND status = ?",
        {status, column(now), id, expected});
    if (!r) return platform::fail(r.error());
    return *r > 0;
  }

  // The unconditional form: it overwrites whatever status is there, and succeeds even when the id
  // matches no row.
  Result<void> UpdateStatus(const Context& ctx, const std::string& id, const std::string& status) override {
    const model::Rfc3339Time now = model::DateTime::nowUTC(*clock_);
    auto r = instances_.db().exec(ctx, "UPDATE workflow_instances SET status = ?, updated_at = ? WHERE id = ?",
                                  {status, column(now), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return instances_.remove(ctx, id); }

 private:
  // current_node_id is written as plain text here, never NULL, unlike at
  // insert. Answers the number of rows changed.
  Result<int64_t> writeColumns(const Context& ctx, const WorkflowInstance& instance, std::string_view extraWhere,
                               const std::string& extraValue) const {
    // The order must follow the marks in the statement below: eight SET columns, then the id as
    // the ninth. A column added to one has to be added at the same place in the other.
    orm::Params params{instance.Status,          std::string(instance.CurrentNodeID), column(instance.Variables),
                       column(instance.Result),  column(instance.Error),              column(instance.StartedAt),
                       column(instance.CompletedAt), column(instance.UpdatedAt),      instance.ID};
    // Bound only together with its mark, as the tenth value; a value without a mark would not fit
    // the statement.
    if (!extraWhere.empty()) params.push_back(extraValue);
    auto r = instances_.db().exec(
        ctx,
        "UPDATE workflow_instances SET status = ?, current_node_id = ?, variables = ?, result = ?, error = ?, "
        "started_at = ?, completed_at = ?, updated_at = ? WHERE id = ?" + std::string(extraWhere),
        params);
    if (!r) return platform::fail(r.error());
    return *r;
  }

  // A limit of 0 or less means every match, unlike the core repositories' limits.
  Result<std::vector<WorkflowInstance>> newestFirst(const Context& ctx, std::string_view column,
                                                    const std::string& value, int limit) const {
    // A column name cannot be a bound parameter, so it is quoted into the text, and the callers
    // pass fixed names only. The parameter named column hides the encoding helper of that name in
    // here.
    std::string tail = "WHERE " + orm::quoteIdentifier(column) + " = ? ORDER BY created_at DESC";
    if (limit <= 0) return instances_.list(ctx, tail, {value});
    // The limit is the second mark, so it follows the value in the list.
    return instances_.list(ctx, tail + " LIMIT ?", {value, limit});
  }

  orm::Crud<WorkflowInstance> instances_;
  // Read only by UpdateStatusIf and UpdateStatus, which have no record to take a time from.
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<WorkflowInstanceRepository> NewWorkflowInstanceRepository(
    std::shared_ptr<orm::Db> db, std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteWorkflowInstanceRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
