#pragma once
// Storage of the experience library (table experience_lib). A missing row
// is no record and no error.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/experience_lib.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::ExperienceLib;

class ExperienceLibRepository {
 public:
  virtual ~ExperienceLibRepository() = default;

  // Fills an empty ID with a new UUID and stamps both times with one reading.
  virtual platform::Result<void> Create(const platform::Context& ctx, ExperienceLib& entry) = 0;
  virtual platform::Result<std::optional<ExperienceLib>> GetByID(const platform::Context& ctx,
                                                                 const std::string& id) = 0;
  // Newest first; filtered on the category when it is not empty and on
  // verified when a value is given.
  virtual platform::Result<std::vector<ExperienceLib>> List(const platform::Context& ctx, const std::string& category,
                                                            std::optional<bool> verified) = 0;
  // Stamps UpdatedAt and overwrites every column but created_at; a missing
  // row is inserted with the record's own created_at.
  virtual platform::Result<void> Update(const platform::Context& ctx, ExperienceLib& entry) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
};

std::shared_ptr<ExperienceLibRepository> NewExperienceLibRepository(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
