#pragma once
// The caller's workspaces: the list, and the creation of a workspace with
// everything it owns from its first moment (the creator's owner membership,
// a subscription by the new-subscription rule and the default model
// binding), written in one transaction at one instant. A sign-up provisions
// its first workspace the same way.

#include <memory>
#include <string>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "internal/repository/workspace_provisioning_repository.h"
#include "internal/repository/workspace_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::workspace::model {
class ModelBindingService;
}

namespace orbilune::service::workspace::access {

class WorkspaceService {
 public:
  struct Options {
    std::shared_ptr<repository::WorkspaceRepository> workspaces;
    std::shared_ptr<repository::WorkspaceProvisioningRepository> provisioning;
    // Makes the default binding a new workspace starts with.
    std::shared_ptr<const workspace::model::ModelBindingService> bindings;
    std::shared_ptr<const platform::WallClock> clock;
  };
  explicit WorkspaceService(Options options);

  // The rows of a new workspace named name (as given) owned by ownerID, all
  // stamped `now`: plan "starter", the owner membership, the subscription
  // and the default binding. Nothing is stored.
  repository::WorkspaceProvision provision(const std::string& name, const std::string& ownerID,
                                           const orbilune::model::DateTime& now) const;

  // Every workspace the user is a member of, newest first.
  platform::Result<std::vector<orbilune::model::Workspace>> listForUser(const platform::Context& ctx,
                                                                        const std::string& userID) const;

  // Provisions and stores a workspace of the owner's; the workspace as
  // stored. The first insert that fails rolls the whole attempt back and is
  // the error.
  platform::Result<orbilune::model::Workspace> create(const platform::Context& ctx, const orbilune::model::User& owner,
                                                      const std::string& name) const;

 private:
  Options options_;
};

}  // namespace orbilune::service::workspace::access
