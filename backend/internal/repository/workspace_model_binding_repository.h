#pragma once
// The workspaces' model bindings (table workspace_model_bindings, at most
// one row per workspace). The key is stored as the caller hands it: sealed.

#include <memory>
#include <optional>
#include <string>

#include "internal/model/workspace_model_binding.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

class WorkspaceModelBindingRepository {
 public:
  virtual ~WorkspaceModelBindingRepository() = default;

  // Zero fields take their column defaults; a second row for one workspace
  // fails on its unique index.
  virtual platform::Result<void> Create(const platform::Context& ctx, model::WorkspaceModelBinding& binding) = 0;
  virtual platform::Result<std::optional<model::WorkspaceModelBinding>> GetByWorkspace(
      const platform::Context& ctx, const std::string& workspaceID) = 0;
  // The whole row, by its id.
  virtual platform::Result<void> Save(const platform::Context& ctx, const model::WorkspaceModelBinding& binding) = 0;
};

std::shared_ptr<WorkspaceModelBindingRepository> NewWorkspaceModelBindingRepository(
    std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
