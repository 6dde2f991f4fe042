/*
 * Keeps sandbox file rows in SQLite by handing the SQL work to the generic Crud helper, while the
 * class itself supplies the id, the creation time and the listing order. Callers reach it through
 * the factory at the end and see just the abstract interface.
 */
#include "internal/repository/sandbox_file_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteSandboxFileRepository final : public SandboxFileRepository {
 public:
  SqliteSandboxFileRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : files_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, SandboxFile& file) override {
    // An id set by the caller is kept. The parameter is a reference, so the caller can read the
    // new id and time from its own object afterwards.
    if (file.ID.empty()) file.ID = platform::newUUIDv4();
    // Overwrites whatever time the caller had set, before the insert so that the stored row
    // carries it.
    file.CreatedAt = model::DateTime::nowUTC(*clock_);
    return files_.create(ctx, file);
  }

  Result<std::optional<SandboxFile>> GetByID(const Context& ctx, const std::string& id) override {
    return files_.getByID(ctx, id);
  }

  Result<std::vector<SandboxFile>> ListByProject(const Context& ctx, const std::string& projectID) override {
    return files_.list(ctx, "WHERE project_id = ? ORDER BY created_at DESC", {projectID});
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return files_.remove(ctx, id); }

 private:
  platform::orm::Crud<SandboxFile> files_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<SandboxFileRepository> NewSandboxFileRepository(std::shared_ptr<platform::orm::Db> db,
                                                                std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteSandboxFileRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
