/*
 * Interface for creating, reading, changing and deleting projects by id. The writes that take a
 * Project by reference also change it, so the caller's object shows the stored times afterwards.
 */
#pragma once
// Storage of projects (table projects).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/project.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::Project;

class ProjectRepository {
 public:
  virtual ~ProjectRepository() = default;

  // An ID already set is kept; an empty one is filled with a new UUID.
  virtual platform::Result<void> Create(const platform::Context& ctx, Project& project) = 0;
  virtual platform::Result<std::optional<Project>> GetByID(const platform::Context& ctx,
                                                           const std::string& id) = 0;
  // Newest first.
  virtual platform::Result<std::vector<Project>> List(const platform::Context& ctx) = 0;
  // Renews UpdatedAt in the caller's object and leaves its CreatedAt untouched.
  virtual platform::Result<void> Update(const platform::Context& ctx, Project& project) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
};

std::shared_ptr<ProjectRepository> NewProjectRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
