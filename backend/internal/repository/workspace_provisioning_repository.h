#pragma once
// Writes what a workspace owns from its first moment (the workspace, its
// owner's membership, its subscription and its model binding), and with a
// sign-up the account before them, each in one transaction: the first
// insert that fails rolls every row of the attempt back.

#include <memory>

#include "internal/model/subscription.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "internal/model/workspace_member.h"
#include "internal/model/workspace_model_binding.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

// The rows of a new workspace, stamped by the caller. Zero fields take
// their column defaults, in the rows and in these records.
struct WorkspaceProvision {
  model::Workspace workspace;
  model::WorkspaceMember owner;
  model::Subscription subscription;
  model::WorkspaceModelBinding binding;
};

class WorkspaceProvisioningRepository {
 public:
  virtual ~WorkspaceProvisioningRepository() = default;

  // The workspace, the membership, the subscription, the binding, in that order.
  virtual platform::Result<void> CreateWorkspace(const platform::Context& ctx, WorkspaceProvision& rows) = 0;
  // The user first (a taken email fails on its unique index), then the workspace's rows.
  virtual platform::Result<void> CreateAccount(const platform::Context& ctx, model::User& user,
                                               WorkspaceProvision& rows) = 0;
};

std::shared_ptr<WorkspaceProvisioningRepository> NewWorkspaceProvisioningRepository(
    std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
