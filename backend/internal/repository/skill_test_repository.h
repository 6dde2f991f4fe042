#pragma once
// Storage of skill test cases and test reports (tables skill_test_cases and
// skill_test_reports). Cases and reports are only added; a report's version
// is the one column that changes later.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/skill_test_case.h"
#include "internal/model/skill_test_report.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::SkillTestCase;
using model::SkillTestReport;

class SkillTestRepository {
 public:
  virtual ~SkillTestRepository() = default;

  // Each row is stored as it is: the caller sets ids and times.
  virtual platform::Result<void> CreateCase(const platform::Context& ctx, const SkillTestCase& row) = 0;
  // Every case of the skill, newest created_at first.
  virtual platform::Result<std::vector<SkillTestCase>> ListCases(const platform::Context& ctx,
                                                                 const std::string& skillID) = 0;
  virtual platform::Result<void> CreateReport(const platform::Context& ctx, const SkillTestReport& row) = 0;
  // A missing report is no error.
  virtual platform::Result<void> SetReportVersion(const platform::Context& ctx, const std::string& reportID,
                                                  const std::string& version) = 0;
  // The report with the greatest generated_at (the smaller id of a tie), or none.
  virtual platform::Result<std::optional<SkillTestReport>> LatestReport(const platform::Context& ctx,
                                                                        const std::string& skillID) = 0;
};

std::shared_ptr<SkillTestRepository> NewSkillTestRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
