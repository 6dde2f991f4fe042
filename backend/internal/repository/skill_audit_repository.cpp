/*
 * Adds audit rows and reads them back through Crud. Each reader joins its own WHERE clause to the
 * shared ordering and limit, then binds its values in the order of the question marks. Create
 * passes the row on without filling in anything.
 */
#include "internal/repository/skill_audit_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

// Rows of one instant keep the order they were written in, newest first.
constexpr std::string_view kNewestFirst = " ORDER BY timestamp DESC, rowid DESC LIMIT ?";

class SqliteSkillAuditRepository final : public SkillAuditRepository {
 public:
  explicit SqliteSkillAuditRepository(std::shared_ptr<platform::orm::Db> db) : audits_(std::move(db)) {}

  Result<void> Create(const Context& ctx, const SkillAudit& row) override { return audits_.create(ctx, row); }

  Result<std::vector<SkillAudit>> ListBySkill(const Context& ctx, const std::string& skillID,
                                              int64_t limit) override {
    // The text is the same for every call, so it is built once, on the first. The limit fills the
    // question mark that ends kNewestFirst and must therefore be the last value.
    static const std::string tail = "WHERE skill_id = ?" + std::string(kNewestFirst);
    return audits_.list(ctx, tail, {skillID, limit});
  }

  Result<std::vector<SkillAudit>> ListBySkillAndAgent(const Context& ctx, const std::string& skillID,
                                                      const std::string& agentID, int64_t limit) override {
    static const std::string tail = "WHERE skill_id = ? AND agent_id = ?" + std::string(kNewestFirst);
    return audits_.list(ctx, tail, {skillID, agentID, limit});
  }

  Result<std::vector<SkillAudit>> ListSince(const Context& ctx, const model::DriverTime& since,
                                            int64_t limit) override {
    // In SQLite a limit of 0 gives no rows and a negative one removes the bound; the value is
    // passed on unchecked.
    static const std::string tail = "WHERE timestamp >= ?" + std::string(kNewestFirst);
    return audits_.list(ctx, tail, {since.driverText(), limit});
  }

 private:
  platform::orm::Crud<SkillAudit> audits_;
};

}  // namespace

std::shared_ptr<SkillAuditRepository> NewSkillAuditRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteSkillAuditRepository>(std::move(db));
}

}  // namespace orbilune::repository
