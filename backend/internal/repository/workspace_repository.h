#pragma once
// Workspaces (table workspaces) and the memberships that admit users to
// them (table workspace_members). Times are stamped by the caller and come
// back in UTC.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/workspace.h"
#include "internal/model/workspace_member.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

class WorkspaceRepository {
 public:
  virtual ~WorkspaceRepository() = default;

  // Zero fields take their column defaults (plan "starter").
  virtual platform::Result<void> Create(const platform::Context& ctx, model::Workspace& workspace) = 0;
  virtual platform::Result<std::optional<model::Workspace>> GetByID(const platform::Context& ctx,
                                                                    const std::string& id) = 0;
  // The whole row, by its id.
  virtual platform::Result<void> Save(const platform::Context& ctx, const model::Workspace& workspace) = 0;
  // The user's workspace created first (ties by id); none when the user is
  // a member of none.
  virtual platform::Result<std::optional<model::Workspace>> FirstForUser(const platform::Context& ctx,
                                                                         const std::string& userID) = 0;
  // Every workspace the user holds a membership of, whatever the role, once
  // each: newest created first (ties: the later insert first).
  virtual platform::Result<std::vector<model::Workspace>> ListForUser(const platform::Context& ctx,
                                                                      const std::string& userID) = 0;
  // The user's workspace changed last (ties: created first, then lowest
  // id); none when the user is a member of none.
  virtual platform::Result<std::optional<model::Workspace>> LatestUpdatedForUser(const platform::Context& ctx,
                                                                                 const std::string& userID) = 0;

  // The workspace and its owner's membership in one transaction; zero
  // fields take their column defaults.
  virtual platform::Result<void> CreateWithOwner(const platform::Context& ctx, model::Workspace& workspace,
                                                 model::WorkspaceMember& owner) = 0;
  // Zero fields take their column defaults (role "owner"); a second row for
  // one pair fails on the key.
  virtual platform::Result<void> AddMember(const platform::Context& ctx, model::WorkspaceMember& member) = 0;
  virtual platform::Result<std::optional<model::WorkspaceMember>> GetMember(const platform::Context& ctx,
                                                                            const std::string& workspaceID,
                                                                            const std::string& userID) = 0;
  // Whether the user holds a membership of the workspace, whatever its role.
  virtual platform::Result<bool> IsMember(const platform::Context& ctx, const std::string& workspaceID,
                                          const std::string& userID) = 0;
};

std::shared_ptr<WorkspaceRepository> NewWorkspaceRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
