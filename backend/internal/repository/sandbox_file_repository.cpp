#include "internal/repository/sandbox_file_repository.h"

#include "internal/repository/record_mappers.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteSandboxFileRepository final : public SandboxFileRepository {
 public:
  explicit SqliteSandboxFileRepository(std::shared_ptr<platform::orm::Db> db)
      : db_(std::move(db)) {}

  Result<void> Create(const Context& ctx, SandboxFile& file) override {
    if (file.ID.empty()) file.ID = platform::newUUIDv4();
    file.CreatedAt = model::DateTime::nowUTC();
    return sandboxFileMapper().insert(*db_, ctx, file);
  }

  Result<std::optional<SandboxFile>> GetByID(const Context& ctx, const std::string& id) override {
    return optionalRecord(sandboxFileMapper().findOne(*db_, ctx, "WHERE id = ?", {id}));
  }

  Result<std::vector<SandboxFile>> ListByProject(const Context& ctx,
                                                 const std::string& projectID) override {
    return sandboxFileMapper().findMany(
        *db_, ctx, "WHERE project_id = ? ORDER BY created_at DESC", {projectID});
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    if (auto r = sandboxFileMapper().remove(*db_, ctx, {id}); !r) return platform::fail(r.error());
    return {};
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
};

}  // namespace

std::shared_ptr<SandboxFileRepository> NewSandboxFileRepository(
    std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteSandboxFileRepository>(std::move(db));
}

}  // namespace orbilune::repository
