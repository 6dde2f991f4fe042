#pragma once
// The workspaces' usage events (table usage_events), appended and summed.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "internal/model/usage_event.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

class UsageEventRepository {
 public:
  virtual ~UsageEventRepository() = default;

  // Zero fields take their column defaults.
  virtual platform::Result<void> Create(const platform::Context& ctx, model::UsageEvent& event) = 0;
  // The summed quantity per event type of the workspace's events created in
  // [from, to), compared as the fixed-width stored text.
  virtual platform::Result<std::map<std::string, int64_t>> QuantitiesByType(const platform::Context& ctx,
                                                                           const std::string& workspaceID,
                                                                           const model::DateTime& from,
                                                                           const model::DateTime& to) = 0;
};

std::shared_ptr<UsageEventRepository> NewUsageEventRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
