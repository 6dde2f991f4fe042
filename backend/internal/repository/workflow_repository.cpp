/*
 * Stores workflows in SQLite and reads them back either as records or straight as JSON text. Both
 * listing forms take their filter from one helper, so they select the same rows for the same
 * arguments. Full writes first check that the configuration can be encoded, and take their times
 * from the record; the status-only write takes its time from the injected clock instead.
 */
#include "internal/repository/workflow_repository.h"

#include "internal/model/text_time.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteWorkflowRepository final : public WorkflowRepository {
 public:
  SqliteWorkflowRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : workflows_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, const Workflow& workflow) override {
    // The encoded text is thrown away; the call is made for its error, which is returned before
    // any SQL runs.
    if (auto config = model::MarshalWorkflowConfig(workflow.Config); !config) return platform::fail(config.error());
    Workflow row = workflow;  // the defaults go into the row, not into the caller's record
    return workflows_.createWithDefaults(ctx, row);
  }

  Result<Workflow> GetByID(const Context& ctx, const std::string& id) override { return workflows_.find(ctx, id); }

  Result<std::vector<Workflow>> List(const Context& ctx, const std::string& category,
                                     const std::string& status) override {
    platform::orm::Params params;
    return workflows_.list(ctx, listTail(category, status, params), params);
  }

  platform::json::RowsJson ListJson(const Context& ctx, const std::string& category, const std::string& status,
                                    std::string into, platform::json::Escaping escaping) override {
    platform::orm::Params params;
    // The tail is built in a statement of its own, so params is already filled when the next call
    // reads it.
    const std::string_view tail = listTail(category, status, params);
    return platform::json::appendRowRecords<Workflow>(workflows_.db(), ctx, tail, params, std::move(into), escaping);
  }

  Result<std::vector<Workflow>> ListByCategory(const Context& ctx, const std::string& category) override {
    // The empty status switches that filter off. An empty category would switch off the other one
    // too and return every workflow.
    return List(ctx, category, "");
  }

  Result<void> Update(const Context& ctx, const Workflow& workflow) override {
    // The same check as in Create: a configuration that does not encode leaves the stored row as
    // it was.
    if (auto config = model::MarshalWorkflowConfig(workflow.Config); !config) return platform::fail(config.error());
    auto r = workflows_.mapper().updateColumns(
        workflows_.db(), ctx, workflow,
        {"name", "description", "category", "version", "status", "config", "updated_at"});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> UpdateStatus(const Context& ctx, const std::string& id, const std::string& status) override {
    // Reading the time through clock_ lets whoever builds the repository decide what "now" is.
    const model::Rfc3339Time now = model::DateTime::nowUTC(*clock_);
    // This statement bypasses the mapper, so the time has to be encoded by hand with the Codec for
    // its type. The three values follow the order of the placeholders: status, time, id.
    auto r = workflows_.db().exec(ctx, "UPDATE workflows SET status = ?, updated_at = ? WHERE id = ?",
                                  {status, platform::orm::Codec<model::Rfc3339Time>::encode(now), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return workflows_.remove(ctx, id); }

 private:
  // The filter of each argument that is not empty, its values put in params.
  static std::string_view listTail(const std::string& category, const std::string& status,
                                   platform::orm::Params& params) {
    // The values must be pushed in the order the placeholders appear below, category before
    // status. With category "etl" and status "active", params becomes {"etl", "active"} and the
    // tail has two placeholders; with status "active" alone, params holds one value and the tail
    // is "WHERE status = ?". The returned views point at string literals, so they outlive the
    // call.
    if (!category.empty()) params.emplace_back(category);
    if (!status.empty()) params.emplace_back(status);
    if (!category.empty() && !status.empty()) return "WHERE category = ? AND status = ?";
    if (!category.empty()) return "WHERE category = ?";
    if (!status.empty()) return "WHERE status = ?";
    // With both arguments empty there is no WHERE clause and params stays empty, which selects the
    // whole table.
    return {};
  }

  platform::orm::Crud<Workflow> workflows_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<WorkflowRepository> NewWorkflowRepository(std::shared_ptr<platform::orm::Db> db,
                                                          std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteWorkflowRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
