#pragma once
// A small store of named texts (table key_values).

#include <memory>
#include <string>

#include "internal/model/key_value.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::KeyValueModel;

class KeyValueRepository {
 public:
  virtual ~KeyValueRepository() = default;

  // A missing key fails with the "record not found" error.
  virtual platform::Result<std::string> Get(const platform::Context& ctx,
                                            const std::string& key) = 0;
  virtual platform::Result<void> Set(const platform::Context& ctx, const std::string& key,
                                     const std::string& value) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& key) = 0;
};

std::shared_ptr<KeyValueRepository> NewKeyValueRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
