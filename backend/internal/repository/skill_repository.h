/*
 * Declares the interface for reading, changing and switching skills in the database, with the
 * factory for its implementation. Errors travel in the Result, and an optional inside it marks a
 * single row that may be absent.
 */
#pragma once
// Stored skill rows (table skills); the in-memory skill registry is separate.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/skill.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::Skill;

class SkillRepository {
 public:
  virtual ~SkillRepository() = default;

  // Writes back to the skill: an empty ID is filled in, and CreatedAt and UpdatedAt are
  // overwritten.
  virtual platform::Result<void> Create(const platform::Context& ctx, Skill& skill) = 0;
  virtual platform::Result<std::optional<Skill>> GetByID(const platform::Context& ctx,
                                                         const std::string& id) = 0;
  // Exact, case-sensitive match.
  virtual platform::Result<std::optional<Skill>> GetByName(const platform::Context& ctx,
                                                           const std::string& name) = 0;
  // Ordered by name.
  virtual platform::Result<std::vector<Skill>> List(const platform::Context& ctx,
                                                    bool enabledOnly) = 0;
  // Sets UpdatedAt on the caller's object and stores the whole skill, not just the fields that
  // changed.
  virtual platform::Result<void> Update(const platform::Context& ctx, Skill& skill) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
  // Like Disable, it also renews the stored update time and succeeds when no row has the id. A
  // Skill object already loaded keeps its old values.
  virtual platform::Result<void> Enable(const platform::Context& ctx, const std::string& id) = 0;
  virtual platform::Result<void> Disable(const platform::Context& ctx, const std::string& id) = 0;
};

// The clock supplies the times that the writing methods stamp.
std::shared_ptr<SkillRepository> NewSkillRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
