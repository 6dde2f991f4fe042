/*
 * Builds the rows a new workspace starts with and stores them. Building is separate from storing:
 * one step fills a provision in memory, and creation passes it to the provisioning repository in a
 * single call. Sign-up can therefore take the same rows and store them together with its new
 * account.
 */
#include "internal/service/workspace/access/workspace_service.h"

#include "internal/service/workspace/access/billing_service.h"
#include "internal/service/workspace/model/model_binding_service.h"
#include "pkg/platform/text.h"

namespace orbilune::service::workspace::access {

using orbilune::model::DateTime;
using platform::Context;
using platform::Result;

WorkspaceService::WorkspaceService(Options options) : options_(std::move(options)) {}

repository::WorkspaceProvision WorkspaceService::provision(const std::string& name, const std::string& ownerID,
                                                           const DateTime& now) const {
  repository::WorkspaceProvision rows;
  rows.workspace = {.ID = platform::newUUIDv4(),
                    .Name = name,
                    .OwnerID = ownerID,
                    .Plan = "starter",
                    .CreatedAt = now,
                    .UpdatedAt = now};
  // The membership, subscription and binding all take the id generated above, so the workspace row
  // has to be filled first.
  rows.owner = {.WorkspaceID = rows.workspace.ID, .UserID = ownerID, .Role = "owner", .JoinedAt = now};
  rows.subscription = newSubscription(rows.workspace, now);
  rows.binding = options_.bindings->newDefaultWorkspaceModelBinding(rows.workspace.ID, now);
  return rows;
}

Result<std::vector<orbilune::model::Workspace>> WorkspaceService::listForUser(const Context& ctx,
                                                                              const std::string& userID) const {
  return options_.workspaces->ListForUser(ctx, userID);
}

Result<orbilune::model::Workspace> WorkspaceService::create(const Context& ctx, const orbilune::model::User& owner,
                                                            const std::string& name) const {
  // The clock is read once and passed down, so all the rows carry the same instant.
  repository::WorkspaceProvision rows = provision(name, owner.ID, DateTime::nowUTC(*options_.clock));
  if (auto r = options_.provisioning->CreateWorkspace(ctx, rows); !r) return platform::fail(r.error());
  // Moved out only after the store call has finished reading the rows.
  return std::move(rows.workspace);
}

}  // namespace orbilune::service::workspace::access
