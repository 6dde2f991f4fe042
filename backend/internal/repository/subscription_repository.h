#pragma once
// Workspace subscriptions (table subscriptions, one row per workspace).
// Times are stamped by the caller and come back in UTC.

#include <memory>
#include <optional>
#include <string>

#include "internal/model/subscription.h"
#include "internal/model/workspace.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

class SubscriptionRepository {
 public:
  virtual ~SubscriptionRepository() = default;

  // Zero fields take their column defaults; a second row for one workspace
  // fails on its unique index.
  virtual platform::Result<void> Create(const platform::Context& ctx, model::Subscription& subscription) = 0;
  virtual platform::Result<std::optional<model::Subscription>> GetByWorkspace(const platform::Context& ctx,
                                                                              const std::string& workspaceID) = 0;
  // The whole row, by its id.
  virtual platform::Result<void> Save(const platform::Context& ctx, const model::Subscription& subscription) = 0;
  // One transaction: the whole subscription row, then the whole workspace
  // row; a failure of either leaves both as they were.
  virtual platform::Result<void> SaveWithWorkspace(const platform::Context& ctx,
                                                   const model::Subscription& subscription,
                                                   const model::Workspace& workspace) = 0;
};

std::shared_ptr<SubscriptionRepository> NewSubscriptionRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
