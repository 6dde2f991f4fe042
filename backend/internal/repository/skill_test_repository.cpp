/*
 * Keeps test cases and test reports in two tables through two Crud helpers over the same database.
 * New rows go in unchanged. Reads are by skill, and the order in each query decides which row
 * counts as newest.
 */
#include "internal/repository/skill_test_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteSkillTestRepository final : public SkillTestRepository {
 public:
  // Takes the pointer by reference because it is copied twice, once for each helper; moving it
  // into the first would leave the second with null.
  explicit SqliteSkillTestRepository(const std::shared_ptr<platform::orm::Db>& db) : cases_(db), reports_(db) {}

  Result<void> CreateCase(const Context& ctx, const SkillTestCase& row) override { return cases_.create(ctx, row); }

  Result<std::vector<SkillTestCase>> ListCases(const Context& ctx, const std::string& skillID) override {
    // created_at has whole seconds: cases stored in one second keep their
    // order of storing, newest first.
    return cases_.list(ctx, "WHERE skill_id = ? ORDER BY created_at DESC, rowid DESC", {skillID});
  }

  Result<void> CreateReport(const Context& ctx, const SkillTestReport& row) override {
    return reports_.create(ctx, row);
  }

  Result<void> SetReportVersion(const Context& ctx, const std::string& reportID, const std::string& version) override {
    // Just the key and the new version are filled in. The column list given to updateColumns holds
    // the write to "version", so the empty fields of this row do not replace stored ones.
    SkillTestReport row;
    row.ID = reportID;
    row.Version = version;
    auto changed = reports_.mapper().updateColumns(reports_.db(), ctx, row, {"version"});
    // Only an error is passed on; the outcome of a successful call, such as no row matching, is
    // dropped.
    if (!changed) return platform::fail(changed.error());
    return {};
  }

  Result<std::optional<SkillTestReport>> LatestReport(const Context& ctx, const std::string& skillID) override {
    // The order puts the wanted report first. Of two reports with the same generated_at and the
    // ids "a1" and "a2", "a1" is returned, so repeated calls agree.
    return platform::orm::optionalRecord(
        reports_.mapper().findOne(reports_.db(), ctx, "WHERE skill_id = ? ORDER BY generated_at DESC, id ASC", {skillID}));
  }

 private:
  platform::orm::Crud<SkillTestCase> cases_;
  platform::orm::Crud<SkillTestReport> reports_;
};

}  // namespace

std::shared_ptr<SkillTestRepository> NewSkillTestRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteSkillTestRepository>(db);
}

}  // namespace orbilune::repository
