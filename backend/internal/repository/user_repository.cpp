/*
 * Stores and looks up user rows through one Crud object on the shared database handle. Both
 * lookups answer an empty optional for a missing user and pass their result through inUTC, while
 * the writes hand the record on with its times as the caller set them.
 */
#include "internal/repository/user_repository.h"

#include "internal/model/utc_times.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::User;
using platform::Context;
using platform::Result;

class SqliteUserRepository final : public UserRepository {
 public:
  explicit SqliteUserRepository(std::shared_ptr<platform::orm::Db> db) : crud_(std::move(db)) {}

  Result<void> Create(const Context& ctx, User& user) override { return crud_.createWithDefaults(ctx, user); }

  Result<void> Save(const Context& ctx, const User& user) override {
    return crud_.mapper().save(crud_.db(), ctx, user);
  }

  Result<std::optional<User>> GetByID(const Context& ctx, const std::string& id) override {
    return model::inUTC(crud_.getByID(ctx, id));
  }

  Result<std::optional<User>> GetByEmail(const Context& ctx, const std::string& email) override {
    // findOne reports a missing row as an error; optionalRecord turns that into an empty optional
    // before the times are converted.
    return model::inUTC(
        platform::orm::optionalRecord(crud_.mapper().findOne(crud_.db(), ctx, "WHERE email = ?", {email})));
  }

 private:
  platform::orm::Crud<User> crud_;
};

}  // namespace

std::shared_ptr<UserRepository> NewUserRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteUserRepository>(std::move(db));
}

}  // namespace orbilune::repository
