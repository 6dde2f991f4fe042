/*
 * Stores workspaces and their memberships in SQLite, through one Crud member for each table over a
 * shared database handle. The lookups for a user select workspaces through the membership table,
 * and they differ in their sort order and in whether they return one record or all. Records read
 * back have their times turned to UTC on the way out.
 */
#include "internal/repository/workspace_repository.h"

#include "internal/model/utc_times.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::Workspace;
using model::WorkspaceMember;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

class SqliteWorkspaceRepository final : public WorkspaceRepository {
 public:
  // The handle is copied into both members; moving it into the first would leave the second with
  // an empty pointer.
  explicit SqliteWorkspaceRepository(std::shared_ptr<orm::Db> db) : workspaces_(db), members_(db) {}

  Result<void> Create(const Context& ctx, Workspace& workspace) override {
    return workspaces_.createWithDefaults(ctx, workspace);
  }

  Result<std::optional<Workspace>> GetByID(const Context& ctx, const std::string& id) override {
    return model::inUTC(workspaces_.getByID(ctx, id));
  }

  Result<void> Save(const Context& ctx, const Workspace& workspace) override {
    return workspaces_.mapper().save(workspaces_.db(), ctx, workspace);
  }

  Result<std::optional<Workspace>> FirstForUser(const Context& ctx, const std::string& userID) override {
    // The IN subquery filters workspaces without joining, so a workspace cannot appear twice. The
    // id as last sort key makes the choice the same on every call when creation times are equal.
    return model::inUTC(orm::optionalRecord(workspaces_.mapper().findOne(
        workspaces_.db(), ctx,
        "WHERE id IN (SELECT workspace_id FROM workspace_members WHERE user_id = ?) "
        "ORDER BY created_at ASC, id ASC",
        {userID})));
  }

  Result<std::vector<Workspace>> ListForUser(const Context& ctx, const std::string& userID) override {
    auto found = workspaces_.mapper().findMany(workspaces_.db(), ctx,
                                               "WHERE id IN (SELECT workspace_id FROM workspace_members "
                                               "WHERE user_id = ?) ORDER BY created_at DESC, rowid DESC",
                                               {userID});
    // The error is passed on first, because found may be dereferenced only when it holds a list.
    if (!found) return platform::fail(found.error());
    return model::inUTC(std::move(*found));
  }

  Result<std::optional<Workspace>> LatestUpdatedForUser(const Context& ctx, const std::string& userID) override {
    // The latest updated_at wins, and the older workspace wins a tie. If A and B were both updated
    // at 12:00, A created on Monday and B on Tuesday, A is returned; a workspace updated at 12:01
    // would beat both.
    return model::inUTC(orm::optionalRecord(workspaces_.mapper().findOne(
        workspaces_.db(), ctx,
        "WHERE id IN (SELECT workspace_id FROM workspace_members WHERE user_id = ?) "
        "ORDER BY updated_at DESC, created_at ASC, id ASC",
        {userID})));
  }

  Result<void> CreateWithOwner(const Context& ctx, Workspace& workspace, WorkspaceMember& owner) override {
    auto tx = workspaces_.db().begin(ctx);
    if (!tx) return platform::fail(tx.error());
    // Both inserts run on the same tx, although the second uses the mapper of the other member. An
    // early return from either one skips the commit, so a workspace is not left without its owner.
    if (auto r = workspaces_.mapper().insertWithDefaults(*tx, ctx, workspace); !r) return r;
    if (auto r = members_.mapper().insertWithDefaults(*tx, ctx, owner); !r) return r;
    return tx->commit();
  }

  Result<void> AddMember(const Context& ctx, WorkspaceMember& member) override {
    return members_.createWithDefaults(ctx, member);
  }

  Result<std::optional<WorkspaceMember>> GetMember(const Context& ctx, const std::string& workspaceID,
                                                   const std::string& userID) override {
    // Both columns are needed to name one membership, and the pair is unique, so no order is
    // given.
    return model::inUTC(orm::optionalRecord(members_.mapper().findOne(
        members_.db(), ctx, "WHERE workspace_id = ? AND user_id = ?", {workspaceID, userID})));
  }

  Result<bool> IsMember(const Context& ctx, const std::string& workspaceID, const std::string& userID) override {
    // Counting answers the question without reading a membership record. A failed query comes back
    // as an error and not as false, so callers can tell "not a member" from "could not check".
    auto n = orm::countRows(members_.db(), ctx,
                            "SELECT COUNT(*) FROM workspace_members WHERE workspace_id = ? AND user_id = ?",
                            {workspaceID, userID});
    if (!n) return platform::fail(n.error());
    return *n > 0;
  }

 private:
  orm::Crud<Workspace> workspaces_;
  orm::Crud<WorkspaceMember> members_;
};

}  // namespace

std::shared_ptr<WorkspaceRepository> NewWorkspaceRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteWorkspaceRepository>(std::move(db));
}

}  // namespace orbilune::repository
