/*
 * Declares the storage interface for sandbox files and the factory that makes its implementation,
 * so callers depend on neither the SQL nor the concrete class.
 */
#pragma once
// Files uploaded into a project (table sandbox_files).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/sandbox_file.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::SandboxFile;

class SandboxFileRepository {
 public:
  virtual ~SandboxFileRepository() = default;

  // Takes the file by non-const reference because an empty ID and the CreatedAt time are filled in
  // on the caller's object.
  virtual platform::Result<void> Create(const platform::Context& ctx, SandboxFile& file) = 0;
  // The optional keeps "no such row" apart from a failed query, which is the Result's error.
  virtual platform::Result<std::optional<SandboxFile>> GetByID(const platform::Context& ctx,
                                                               const std::string& id) = 0;
  // Newest first.
  virtual platform::Result<std::vector<SandboxFile>> ListByProject(
      const platform::Context& ctx, const std::string& projectID) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
};

// The clock is passed in so that creation times come from the caller's choice of clock.
std::shared_ptr<SandboxFileRepository> NewSandboxFileRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
