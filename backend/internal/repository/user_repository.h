#pragma once
// The accounts of the workspace API (table users). Times are stamped by the
// caller and come back in UTC.

#include <memory>
#include <optional>
#include <string>

#include "internal/model/user.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

class UserRepository {
 public:
  virtual ~UserRepository() = default;

  // Zero fields take their column defaults; a taken email fails on its unique index.
  virtual platform::Result<void> Create(const platform::Context& ctx, model::User& user) = 0;
  // The whole row, by its id.
  virtual platform::Result<void> Save(const platform::Context& ctx, const model::User& user) = 0;
  virtual platform::Result<std::optional<model::User>> GetByID(const platform::Context& ctx,
                                                               const std::string& id) = 0;
  // email as stored: trimmed and lower-cased by the caller.
  virtual platform::Result<std::optional<model::User>> GetByEmail(const platform::Context& ctx,
                                                                  const std::string& email) = 0;
};

std::shared_ptr<UserRepository> NewUserRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
