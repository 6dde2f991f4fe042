#pragma once
// Experience items and daily summaries (tables experience_items and
// experience_summaries). Times are "YYYY-MM-DD HH:MM:SS" texts in UTC.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/experience_item.h"
#include "internal/model/experience_summary.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

class ExperienceRepository {
 public:
  virtual ~ExperienceRepository() = default;

  // A Frequency of 0 is stored, and written back, as 1.
  virtual platform::Result<void> Create(const platform::Context& ctx,
                                        model::ExperienceItem& item) = 0;
  virtual platform::Result<std::optional<model::ExperienceItem>> GetByID(
      const platform::Context& ctx, const std::string& id) = 0;
  // Every type when itemType is empty. limit < 0 means no cap.
  virtual platform::Result<std::vector<model::ExperienceItem>> ListByType(
      const platform::Context& ctx, const std::string& itemType, int limit) = 0;
  // Literal substring match on content, ASCII case-insensitive.
  virtual platform::Result<std::vector<model::ExperienceItem>> Search(const platform::Context& ctx,
                                                                      const std::string& query,
                                                                      int limit) = 0;
  virtual platform::Result<void> Update(const platform::Context& ctx,
                                        model::ExperienceItem& item) = 0;
  virtual platform::Result<void> IncrementFrequency(const platform::Context& ctx,
                                                    const std::string& id) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;

  virtual platform::Result<void> CreateSummary(const platform::Context& ctx,
                                               model::ExperienceSummary& summary) = 0;
  virtual platform::Result<std::optional<model::ExperienceSummary>> GetSummaryByDate(
      const platform::Context& ctx, const std::string& date) = 0;
  // Newest date first.
  virtual platform::Result<std::vector<model::ExperienceSummary>> ListSummaries(
      const platform::Context& ctx, int limit) = 0;
};

std::shared_ptr<ExperienceRepository> NewExperienceRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
